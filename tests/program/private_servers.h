#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "child_process.h"

// A private X server (Xvfb) on a free display, 96 dots per inch, no window manager.
class PrivateXServer {
 public:
  PrivateXServer();
  bool ready() const { return !display_.isEmpty(); }
  QString display() const { return display_; }  // ":N"
  QString failure() const { return failure_; }

 private:
  std::unique_ptr<ChildProcess> server_;
  QString display_;
  QString failure_;
};

// A private PulseAudio with one null sink, "cap", whose monitor can be recorded. It lives in its
// own temporary home and runtime folder and listens on sockets there, so it touches nothing else:
// one for the program, and one of its own for the recorder and for pactl, so that the program's
// socket can appear later than the server (a server that comes up after the program, or again).
class PrivateSoundServer {
 public:
  // With `programSocket` false the program's socket appears only at openProgramSocket().
  explicit PrivateSoundServer(bool programSocket = true);
  bool ready() const { return ready_; }
  QString address() const;         // the program's value for PULSE_SERVER
  QString controlAddress() const;  // the recorder's and pactl's
  QString failure() const { return failure_; }

  // Runs pactl on the control socket; its output, or nullopt when it failed.
  std::optional<QByteArray> pactl(const QStringList& arguments) const;
  bool openProgramSocket() const;
  // The null sink renders its first two seconds at once when it starts: suspending and resuming it
  // makes it run in real time from now on, before a program's sound is timed on it.
  bool restartSink() const;

  // Kills the server (SIGKILL), as a crash would, then starts a new one on the same sockets.
  bool killAndStart(bool programSocket);
  bool pause() const;   // SIGSTOP: a hung server
  bool resume() const;  // SIGCONT

 private:
  bool start(bool programSocket);

  QTemporaryDir folder_;
  std::unique_ptr<ChildProcess> server_;
  bool ready_ = false;
  QString failure_;
};

// Records the sound server's null sink through its monitor into a file, as signed 16-bit mono
// samples at 44100 Hz, and reads back what has been recorded so far.
class SinkRecorder {
 public:
  static constexpr int Rate = 44100;

  explicit SinkRecorder(const PrivateSoundServer& server, const QString& sink = "cap");
  bool ready() const { return ready_; }
  QString failure() const { return failure_; }

  // Samples recorded so far; a position in the recording to measure from.
  std::size_t recordedSamples() const;
  // Samples from `from` to the end, as values from -1 to 1.
  std::vector<float> samplesFrom(std::size_t from) const;
  // The last `length` of the recording (less when less has been recorded).
  std::vector<float> lastSamples(std::chrono::milliseconds length) const;
  // Copies the recording so far into a 16-bit mono wave file, to listen to after a failure.
  bool saveAsWave(const QString& path) const;

 private:
  QTemporaryDir folder_;
  QString file_;
  std::unique_ptr<ChildProcess> recorder_;
  bool ready_ = false;
  QString failure_;
};

// An environment for a child of a test: the test's own, cleared of what would reach a real
// desktop session or change how the program picks its sound output, with HOME and
// XDG_RUNTIME_DIR inside `home`.
QProcessEnvironment IsolatedEnvironment(const QString& home);
