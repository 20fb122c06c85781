#include "window/file_drag_and_drop.h"

#include <dirent.h>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "window/playable_wave.h"
#include "window/wave_file_list.h"

namespace {

// What a drop would open: a folder to list, and in it the file to select (empty for a folder).
struct DropTarget {
  std::filesystem::path folder;
  std::string file;
};

bool ReadableFolder(const std::filesystem::path& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(opendir(folder.c_str()), closedir);
  return entries != nullptr;
}

// What the dragged data would open, when it is one local folder that can be read or one local
// wave file (a name the list shows, a header the player plays) in such a folder.
std::optional<DropTarget> Openable(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
  const std::filesystem::path path =
      QFile::encodeName(urls.front().toLocalFile()).toStdString();  // the name's bytes on disk
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error) return std::nullopt;
  if (std::filesystem::is_directory(status))
    return ReadableFolder(path) ? std::optional(DropTarget{path, {}}) : std::nullopt;
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  if (!std::filesystem::is_regular_file(status) || !HasWaveName(path.filename().native()) ||
      !ReadableFolder(folder) || PlaysAsWave(path) != true)
    return std::nullopt;
  return DropTarget{folder, path.filename().native()};
}

// The drop is taken as a copy (or a link): never as a move, which would have the source delete
// the file.
bool TakeAsCopy(QDropEvent* event) {
  if (event->possibleActions() & Qt::CopyAction)
    event->setDropAction(Qt::CopyAction);
  else if (event->possibleActions() & Qt::LinkAction)
    event->setDropAction(Qt::LinkAction);
  else
    return false;
  event->accept();
  return true;
}

}  // namespace

FileDragAndDrop::FileDragAndDrop(Form1& form, FollowedFolder& folder)
    : form_(form), folder_(folder) {
  form_.setAcceptDrops(true);
  form_.installEventFilter(this);
  form_.File1->viewport()->installEventFilter(this);
}

bool FileDragAndDrop::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &form_) return DragIn(event);
  if (watched == form_.File1->viewport()) return DragOut(event);
  return false;
}

bool FileDragAndDrop::DragIn(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      if (!Openable(drag->mimeData()) || !TakeAsCopy(drag)) drag->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const auto target = Openable(drop->mimeData());
      if (!target || !TakeAsCopy(drop)) {
        drop->ignore();
        return true;
      }
      // Opened once the drop is over: the source waits for its end, not for the load.
      QTimer::singleShot(0, this, [this, target = *target] {
        if (const auto failure = folder_.ListFolder(target.folder)) {
          std::cerr << "waveloop: " << *failure << '\n';
          return;
        }
        form_.SelectFile(target.file);
      });
      return true;
    }
    default:
      return false;
  }
}

bool FileDragAndDrop::DragOut(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      const auto* press = static_cast<QMouseEvent*>(event);
      const QListWidgetItem* row = form_.File1->itemAt(press->position().toPoint());
      // Each row keeps its file name's bytes on disk under Qt::UserRole.
      pressedName_ = press->button() == Qt::LeftButton && row != nullptr
                         ? row->data(Qt::UserRole).toByteArray().toStdString()
                         : std::string();
      pressedAt_ = press->position().toPoint();
      return false;  // the press selects the row as before
    }
    case QEvent::MouseMove: {
      const auto* move = static_cast<QMouseEvent*>(event);
      if (pressedName_.empty() || !(move->buttons() & Qt::LeftButton) ||
          (move->position().toPoint() - pressedAt_).manhattanLength() <
              QApplication::startDragDistance())
        return false;
      std::error_code error;
      const std::filesystem::path file = std::filesystem::current_path(error) / pressedName_;
      pressedName_.clear();
      if (error) return false;
      auto* data = new QMimeData;  // owned by the drag
      data->setUrls(
          {QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(file.native())))});
      auto* drag = new QDrag(form_.File1);  // owned by the list
      drag->setMimeData(data);
      drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
      return true;
    }
    case QEvent::MouseButtonRelease:
      pressedName_.clear();
      return false;
    default:
      return false;
  }
}
