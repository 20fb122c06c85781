#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "playback/sound_device.h"
#include "playback/stream_names.h"
#include "window/close_on_signal.h"
#include "window/command_line.h"
#include "window/file_drag_and_drop.h"
#include "window/followed_folder.h"
#include "window/form1.h"
#include "window/keep_graphics_drivers.h"
#include "window/save_copy.h"

int main(int argc, char** argv) {
  // Before the application object: --help and --version must work without any display.
  const auto request = ReadCommandLine(argc, argv);
  if (const int* exitStatus = std::get_if<int>(&request)) return *exitStatus;

  NameProgramSound();  // changes the environment: before any thread starts
  int status = 0;
  {
    // The desktop entry's id: the Wayland app id and the X11 window class.
    QGuiApplication::setDesktopFileName(WAVELOOP_APP_ID);
    QCoreApplication::setApplicationName(WAVELOOP_APP_ID);
    QApplication application(argc, argv);
    Form1 form;
    const CloseOnSignal closeOnSignal(form);
    // What a window kept open needs beyond the layout: the list follows its folder, files come
    // in and go out by drag and drop, and the edited sound can be saved.
    FollowedFolder followedFolder(*form.File1);
    FileDragAndDrop dragAndDrop(form, followedFolder);
    const SaveCopy saveCopy(form);
    form.show();
    form.SelectFile(std::get<StartRequest>(request).select);
    status = QApplication::exec();
    // A close abandons any load at once; an effect in progress is not waited for long.
    if (!form.WaitForWork(std::chrono::milliseconds(300))) {
      std::fflush(nullptr);
      std::_Exit(status);
    }
    KeepGraphicsDriversLoaded();  // the application object's end would unload them
  }
  // A hung sound server can hold the device's closing for as long as it stays hung: the program
  // still ends, without the destructors that would wait for it.
  if (!ShutDownSound(std::chrono::milliseconds(500))) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
