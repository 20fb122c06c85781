// The program as a native Wayland client under a real compositor (weston, headless), and its
// identity on both window systems: the desktop entry's id as Wayland app id and X11 class.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <csignal>

#include "child_process.h"
#include "listening.h"
#include "private_compositor.h"
#include "private_servers.h"
#include "program_test.h"
#include "running_program.h"

using namespace std::chrono_literals;
using namespace listening;

namespace {

// The servers and a recorder come from the base; the program is started by hand, as RunningProgram
// would make it an X client.
class Wayland : public ProgramTest {};

TEST_F(Wayland, MapsItsWindowPlaysTheFileGivenAndEndsOnSigterm) {
  ASSERT_TRUE(folder_.isValid());
  ASSERT_TRUE(WriteTone(folder_.filePath("tone-1000Hz.wav"), 1000));
  PrivateCompositor compositor;
  ASSERT_TRUE(compositor.ready()) << compositor.failure().toStdString();
  // An X server too (x_): with both, the program must still choose Wayland.
  ASSERT_NO_FATAL_FAILURE(StartServers());
  // The program plays at once: in real time from the start.
  ASSERT_NO_FATAL_FAILURE(StartRecorder(/*restartSink=*/true));

  QTemporaryDir home;
  ChildProcess::Options options;
  options.environment = IsolatedEnvironment(home.filePath("home"));
  options.environment.insert("WAYLAND_DISPLAY", compositor.socket());
  options.environment.insert("DISPLAY", x_.display());
  options.environment.insert("PULSE_SERVER", sound_->address());
  options.standardErrorFile = home.filePath("stderr.txt");
  ChildProcess program(WAVELOOP_PROGRAM, {folder_.filePath("tone-1000Hz.wav")}, options);
  ASSERT_TRUE(program.started());
  const auto output = [&] {
    QFile file(home.filePath("stderr.txt"));
    file.open(QIODevice::ReadOnly);
    return "program stderr: " + file.readAll().toStdString();
  };

  std::optional<PrivateCompositor::Toplevel> window;
  ASSERT_TRUE(PollUntil(15s,
                        [&] {
                          window = compositor.findToplevel("PlaySound");
                          return window.has_value() || !program.running();
                        }))
      << "no toplevel titled PlaySound on weston; " << output();
  EXPECT_EQ(window->appId, WAVELOOP_APP_ID);
  EXPECT_EQ(window->pid, program.processId());
  // The client area's logical size, as on X11 at 96 dpi (the drawn decorations are not opaque).
  EXPECT_EQ(window->width, Pixels(controls::ClientWidth));
  EXPECT_EQ(window->height, Pixels(controls::ClientHeight));
  EXPECT_FALSE(XInput(x_.display()).findWindow("PlaySound")) << "a window on the X server as well";

  ASSERT_TRUE(HearTone(*recorder_, 5s, 1000)) << "the file given is not heard; " << output();
  const auto loop = RecordNext(*recorder_, 1000ms);
  EXPECT_NEAR(DominantFrequency(loop, 100, 5000, SinkRecorder::Rate), 1000, 0.3);

  QDir().mkpath(WAVELOOP_ARTIFACTS);
  EXPECT_TRUE(compositor.screenshot(WAVELOOP_ARTIFACTS "/window-on-weston.png"));

  ASSERT_TRUE(program.signal(SIGTERM));
  EXPECT_TRUE(HearSilence(*recorder_, 3s)) << "still sound after SIGTERM; " << output();
  EXPECT_EQ(program.waitForExit(10s), std::optional<int>(0)) << output();
}

TEST(X11, TheWindowClassIsTheDesktopEntrysId) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  PrivateXServer x;
  ASSERT_TRUE(x.ready()) << x.failure().toStdString();
  RunningProgram program(folder.path(), x.display(), "unix:" + folder.filePath("no-sound-server"));
  ASSERT_TRUE(program.ready()) << program.failure().toStdString();
  const auto property =
      RunCommand("xprop", {"-display", x.display(), "-id", program.window(), "WM_CLASS"},
                 QProcessEnvironment::systemEnvironment(), 5s);
  ASSERT_TRUE(property);
  EXPECT_EQ(property->trimmed(), "WM_CLASS(STRING) = \"waveloop\", \"" WAVELOOP_APP_ID "\"");
  ASSERT_TRUE(program.requestClose());
  EXPECT_EQ(program.waitForExit(5s), std::optional<int>(0))
      << program.standardError().toStdString();
}

}  // namespace
