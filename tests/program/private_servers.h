#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

// A private D-Bus session bus, as a desktop session has one, for the servers that need it. Its
// clients reach it through DBUS_SESSION_BUS_ADDRESS = address().
class PrivateSessionBus {
 public:
  explicit PrivateSessionBus(const QProcessEnvironment& environment);
  bool ready() const { return ready_; }
  QString failure() const { return failure_; }
  QString address() const { return "unix:path=" + folder_.filePath("bus"); }

 private:
  QTemporaryDir folder_;
  std::unique_ptr<ChildProcess> bus_;
  bool ready_ = false;
  QString failure_;
};

// The sound servers of a desktop, each as the program reaches it.
enum class SoundServerKind {
  PulseAudio,            // PulseAudio, through SDL's PulseAudio driver
  PipeWireThroughPulse,  // PipeWire with WirePlumber and pipewire-pulse, through the same driver
  PipeWireNative,        // the same PipeWire, through SDL's own PipeWire driver
};
inline constexpr SoundServerKind EverySoundServer[] = {SoundServerKind::PulseAudio,
                                                       SoundServerKind::PipeWireThroughPulse,
                                                       SoundServerKind::PipeWireNative};
std::string NameOf(SoundServerKind kind);

// A private sound server with one null sink, "cap", whose monitor can be recorded: PulseAudio, or
// PipeWire with its session manager (WirePlumber), its PulseAudio service (pipewire-pulse) and a
// session bus of its own. It lives in its own temporary home and runtime folder and listens on
// sockets there, so it touches nothing else: the program's, and those of the server's own for the
// recorder and for pactl, so that the program's socket can appear later than the server (a server
// that comes up after the program, or again).
class PrivateSoundServer {
 public:
  // With `programSocket` false the program's socket appears only at openProgramSocket().
  explicit PrivateSoundServer(SoundServerKind kind = SoundServerKind::PulseAudio,
                              bool programSocket = true);
  bool ready() const { return ready_; }
  SoundServerKind kind() const { return kind_; }
  QString address() const;         // the program's value for PULSE_SERVER
  QString controlAddress() const;  // the recorder's and pactl's
  // What else leads the program to this server and the driver it is reached through.
  QProcessEnvironment programEnvironment() const;
  QString failure() const { return failure_; }

  // Runs pactl on the control socket; its output, or nullopt when it failed.
  std::optional<QByteArray> pactl(const QStringList& arguments) const;
  bool openProgramSocket() const;
  // The null sink renders its first two seconds at once when it starts: suspending and resuming it
  // makes it run in real time from now on, before a program's sound is timed on it.
  bool restartSink() const;

  // Kills the server's processes (SIGKILL), as a crash would, then starts new ones on the same
  // sockets.
  bool killAndStart(bool programSocket);
  bool pause() const;   // SIGSTOP to every process of the server: a hung server
  bool resume() const;  // SIGCONT
  std::vector<qint64> processIds() const;

 private:
  bool start(bool programSocket);
  bool startPulseAudio();
  bool startPipeWire();
  // Runs `program` as one of the server's processes, its standard error in the folder's
  // `program`.log.
  void run(const QString& program, const QStringList& arguments);
  QString logs() const;  // every process's standard error, for a failure's message

  SoundServerKind kind_;
  QTemporaryDir folder_;
  QProcessEnvironment environment_;  // the server's
  std::unique_ptr<PrivateSessionBus> bus_;
  std::vector<std::unique_ptr<ChildProcess>> processes_;
  bool ready_ = false;
  QString failure_;
};

// Records the sound server's null sink through its monitor into a file, as signed 16-bit stereo
// samples at 44100 Hz, and reads back what has been recorded so far as mono samples.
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
