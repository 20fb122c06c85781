#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "playback/sound_device.h"
#include "window/form1.h"

int main(int argc, char** argv) {
  int status = 0;
  {
    QApplication application(argc, argv);
    Form1 form;
    form.show();
    status = QApplication::exec();
  }
  // A hung sound server can hold the device's closing for as long as it stays hung: the program
  // still ends, without the destructors that would wait for it.
  if (!ShutDownSound(std::chrono::milliseconds(500))) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
