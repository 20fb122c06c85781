#include "window/form1.h"

#include <QCloseEvent>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "playback/playback_control.h"
#include "wave/effects.h"
#include "window/twips.h"
#include "window/wave_file_list.h"
#include "window/window_icon.h"

namespace {

constexpr int SpeedMinimum = 20, SpeedMaximum = 200, SpeedAtStart = 40;
constexpr int VolumeMinimum = 20, VolumeMaximum = 100, VolumeAtStart = 100;

// Each list item keeps the file name's bytes on disk here: the shown text may be a re-encoding.
constexpr int FileNameRole = Qt::UserRole;

std::string FileName(const QListWidgetItem* item) {
  return item->data(FileNameRole).toByteArray().toStdString();
}

template <class Widget, class... Args>
Widget* Place(QWidget* container, const QString& name, const QRect& geometry, Args&&... args) {
  auto* widget = new Widget(std::forward<Args>(args)..., container);  // owned by its container
  widget->setObjectName(name);
  widget->setGeometry(geometry);
  return widget;
}

// A bar that moves by 1 for an arrow, a trough click and a key (Right and Up step up), takes the
// focus, and reports a dragged thumb only on release. Its position is set before anything listens.
QScrollBar* ConfigureBar(QScrollBar* bar, int minimum, int maximum, int atStart) {
  bar->setRange(minimum, maximum);
  bar->setValue(atStart);
  bar->setSingleStep(1);
  bar->setPageStep(1);
  bar->setTracking(false);
  bar->setInvertedControls(false);
  bar->setFocusPolicy(Qt::StrongFocus);
  return bar;
}

std::int16_t BarPosition(const QScrollBar* bar) { return static_cast<std::int16_t>(bar->value()); }

}  // namespace

Form1::Form1(QWidget* parent)
    : QWidget(parent),
      File1(Place<QListWidget>(this, "File1", TwipsRect(120, 120, 1455, 2235))),
      Frame1(Place<QFrame>(this, "Frame1", TwipsRect(1680, 120, 2655, 2295))),
      Command3(
          Place<WrappingButton>(Frame1, "Command3", TwipsRect(240, 240, 615, 615), "Add noise")),
      Command2(
          Place<WrappingButton>(Frame1, "Command2", TwipsRect(1080, 240, 615, 615), "Add echo")),
      Command1(Place<WrappingButton>(Frame1, "Command1", TwipsRect(1920, 240, 615, 615), "Stop")),
      Label1(Place<QLabel>(Frame1, "Label1", TwipsRect(240, 960, 1815, 255), "Speed")),
      HScroll1(ConfigureBar(
          Place<QScrollBar>(Frame1, "HScroll1", TwipsRect(240, 1200, 2295, 255), Qt::Horizontal),
          SpeedMinimum, SpeedMaximum, SpeedAtStart)),
      Label2(Place<QLabel>(Frame1, "Label2", TwipsRect(240, 1560, 1815, 255), "Volume")),
      HScroll2(ConfigureBar(
          Place<QScrollBar>(Frame1, "HScroll2", TwipsRect(240, 1800, 2295, 255), Qt::Horizontal),
          VolumeMinimum, VolumeMaximum, VolumeAtStart)),
      busy_(*this),
      work_({.selectionDone = [this] { Frame1->setEnabled(true); },
             .busy = [this](bool busy) { busy_.Busy(busy); },
             .progress = [this](double share) { busy_.Progress(share); }}) {
  setObjectName("Form1");
  setWindowTitle("PlaySound");
  setWindowIcon(WindowIcon());
  resize(TwipsSize(4470, 2565));
  Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Frame1->setEnabled(false);
  // For screen readers: the list has no caption of its own; each label names the bar below it.
  File1->setAccessibleName("Wave files");
  Label1->setBuddy(HScroll1);
  Label2->setBuddy(HScroll2);

  setTabOrder(File1, HScroll1);
  setTabOrder(HScroll1, Command1);
  setTabOrder(Command1, Command3);
  setTabOrder(Command3, HScroll2);
  setTabOrder(HScroll2, Command2);
  File1->setFocus();

  FillFileList();
  ConnectEvents();
  // ChangeSpeed reads the bar's position back from the window itself.
  SetSpeedReader([bar = HScroll1] { return BarPosition(bar); });
}

Form1::~Form1() { SetSpeedReader(nullptr); }

void Form1::FillFileList() {
  // The working folder may have been deleted before the start: the list stays empty, the program
  // runs on.
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) {
    std::cerr << "waveloop: cannot find the working folder (" << error.message()
              << "): no wave files listed\n";
  } else {
    for (const WaveFileEntry& entry : ListWaveFiles(folder)) {
      auto* item = new QListWidgetItem(entry.displayName, File1);  // owned by the list
      item->setData(FileNameRole, QByteArray::fromStdString(entry.name));
    }
  }
  // With no current row, the first Down key selects the first file (not the second).
  File1->setCurrentIndex(QModelIndex());
}

void Form1::SelectFile(const std::string& name) {
  for (int row = 0; row < File1->count(); ++row) {
    QListWidgetItem* item = File1->item(row);
    if (FileName(item) == name) return File1->setCurrentItem(item);
  }
}

void Form1::ConnectEvents() {
  // The selection changes once per click or key on another entry; re-clicking the selected one does
  // not change it.
  connect(File1, &QListWidget::itemSelectionChanged, this, &Form1::File1_Click);
  connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
  connect(HScroll1, &QScrollBar::valueChanged, this, &Form1::HScroll1_Change);
  connect(HScroll2, &QScrollBar::valueChanged, this, &Form1::HScroll2_Change);
}

bool Form1::WaitForWork(std::optional<std::chrono::milliseconds> bound) {
  return work_.WaitUntilDone(bound);
}

void Form1::File1_Click() {
  const QList<QListWidgetItem*> selected = File1->selectedItems();
  if (selected.isEmpty()) return;  // a selection emptied by Ctrl+click names no file
  work_.Select(FileName(selected.front()));
}

void Form1::Command1_Click() { work_.Stop(); }

void Form1::Command2_Click() { work_.Edit(AddEcho); }

void Form1::Command3_Click() { work_.Edit(AddNoise); }

void Form1::HScroll1_Change() { work_.ChangeSpeed(); }

void Form1::HScroll2_Change() {
  work_.Edit([percent = static_cast<float>(BarPosition(HScroll2))] { ChangeVolume(percent); });
}

// Ends the sound and every work in progress; the close goes on.
void Form1::Form_QueryUnload(bool& /*Cancel: left unset, the close goes on*/, UnloadMode /*mode*/) {
  work_.Close();
}

void Form1::closeEvent(QCloseEvent* event) {
  bool cancel = false;
  Form_QueryUnload(cancel, event->spontaneous() ? UnloadMode::UserClose : UnloadMode::ProgramClose);
  event->setAccepted(!cancel);
}
