#include "window/save_copy.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "wave/wave_buffer.h"

namespace {

const QString Title = "Save a copy";

QString Decoded(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// "<name> edited.wav" beside the original, its ".wav" (any letter case) left out of the name.
QString Proposal(const std::filesystem::path& original) {
  QString name = Decoded(original.filename());
  if (name.endsWith(".wav", Qt::CaseInsensitive)) name.chop(4);
  return Decoded(original.parent_path()) + '/' + name + " edited.wav";
}

// Writes `bytes` to `path` through a temporary file renamed into place; the reason on failure,
// with the temporary file removed.
QString WriteWhole(const QString& path, std::span<const std::uint8_t> bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  const auto size = static_cast<qint64>(bytes.size());
  if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return reason;
  }
  if (!file.commit()) return file.errorString();
  return {};
}

}  // namespace

SaveCopy::SaveCopy(Form1& form) : form_(form), action_(new QAction("Save a copy...", form.File1)) {
  action_->setShortcut(QKeySequence::Save);
  action_->setShortcutContext(Qt::WindowShortcut);
  form_.File1->addAction(action_);
  form_.File1->setContextMenuPolicy(Qt::ActionsContextMenu);
  QObject::connect(action_, &QAction::triggered, &form_, [this] { Save(); });
  // The proposal's name and folder are those of the file selected last by the user.
  QObject::connect(form_.File1, &QListWidget::itemSelectionChanged, &form_, [this] {
    const QList<QListWidgetItem*> selected = form_.File1->selectedItems();
    std::error_code error;
    const auto folder = std::filesystem::current_path(error);
    if (!selected.isEmpty() && !error)
      original_ = folder / selected.front()->data(Qt::UserRole).toByteArray().toStdString();
  });
}

void SaveCopy::Save() {
  if (WaveBuffer->empty() || original_.empty()) {
    QMessageBox::information(&form_, Title, "Nothing to save: select a wave file first.");
    return;
  }
  const QString path = QFileDialog::getSaveFileName(&form_, Title, Proposal(original_),
                                                    "Wave files (*.wav);;All files (*)");
  if (path.isEmpty()) return;  // cancelled
  const QString reason = WriteWhole(path, WaveBuffer->bytes());
  if (reason.isEmpty()) return;
  std::cerr << "waveloop: cannot save a copy as '" << path.toStdString()
            << "': " << reason.toStdString() << '\n';
  QMessageBox::warning(&form_, Title,
                       QString("The copy could not be saved as \"%1\":\n%2").arg(path, reason));
}
