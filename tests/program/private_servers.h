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
// own temporary home and runtime folder and listens on a socket there, so it touches nothing else.
class PrivateSoundServer {
 public:
  PrivateSoundServer();
  bool ready() const { return ready_; }
  QString address() const;  // the value for PULSE_SERVER
  QString failure() const { return failure_; }

 private:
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

  explicit SinkRecorder(const PrivateSoundServer& server);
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
