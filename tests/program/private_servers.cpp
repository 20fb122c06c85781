#include "private_servers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <cstring>

#include "tone_file.h"

using namespace std::chrono_literals;

QProcessEnvironment IsolatedEnvironment(const QString& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name :
       {"DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "SDL_AUDIODRIVER", "SDL_AUDIO_DRIVER",
        "QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
        "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "XAUTHORITY"})
    environment.remove(name);
  const QString runtime = home + "/run";
  QDir().mkpath(home);
  QDir().mkpath(runtime);
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  environment.insert("HOME", home);
  environment.insert("XDG_RUNTIME_DIR", runtime);
  environment.insert("XDG_CONFIG_HOME", home + "/config");
  environment.insert("XDG_CACHE_HOME", home + "/cache");
  // A bus address that leads nowhere: nothing autolaunches a session bus that would outlive us.
  environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "/no-bus");
  // A sanitizer build of the program reports the system libraries' leaks at exit: those are
  // suppressed, any other leak still fails the run. Programs built without the sanitizer ignore it.
  QString leakOptions = environment.value("LSAN_OPTIONS");
  if (!leakOptions.isEmpty()) leakOptions += ':';
  environment.insert("LSAN_OPTIONS", leakOptions + "suppressions=" WAVELOOP_LSAN_SUPPRESSIONS);
  return environment;
}

PrivateXServer::PrivateXServer() {
  // -displayfd 1: the server picks a free display and writes its number to standard output once
  // it accepts connections. -r: no key auto-repeat, so a key release delayed on a busy machine
  // does not turn one key press into several.
  ChildProcess::Options options;
  options.environment = QProcessEnvironment::systemEnvironment();
  options.environment.remove("DISPLAY");
  server_ = std::make_unique<ChildProcess>(
      "Xvfb",
      QStringList{"-displayfd", "1", "-screen", "0", "1024x768x24", "-dpi", "96", "-nolisten",
                  "tcp", "-noreset", "-r"},
      options);
  QByteArray output;
  PollUntil(10s, [&] {
    output += server_->readStandardOutput(100ms);
    return output.contains('\n') || !server_->running();
  });
  const QByteArray number = output.trimmed();
  if (!output.contains('\n') || number.isEmpty()) {
    failure_ =
        "Xvfb did not report a display: " + QString::fromLocal8Bit(server_->readStandardError());
    return;
  }
  display_ = ':' + QString::fromLatin1(number);
}

PrivateSoundServer::PrivateSoundServer(bool programSocket) {
  if (!folder_.isValid()) {
    failure_ = "no temporary folder";
    return;
  }
  ready_ = start(programSocket);
}

bool PrivateSoundServer::start(bool programSocket) {
  QFile::remove(folder_.filePath("native"));
  QFile::remove(folder_.filePath("control"));
  ChildProcess::Options options;
  options.environment = IsolatedEnvironment(folder_.filePath("home"));
  options.standardErrorFile = folder_.filePath("pulseaudio.log");
  server_ = std::make_unique<ChildProcess>(
      "pulseaudio",
      // Real-time and raised priority, as a desktop runs its sound server: at normal priority a
      // busy machine starves the server itself, and every client's sound drops out with it.
      QStringList{"--daemonize=no", "-n", "--exit-idle-time=-1", "--disallow-exit",
                  "--use-pid-file=no", "--high-priority=yes", "--realtime=yes",
                  "--load=module-null-sink sink_name=cap",
                  "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                      folder_.filePath("control")},
      options);
  // Ready once a client can reach the sink.
  const bool up = PollUntil(10s, [&] {
    if (!server_->running()) return false;
    const auto sinks = pactl({"list", "short", "sinks"});
    return sinks && sinks->contains("cap");
  });
  if (!up) {
    QFile log(folder_.filePath("pulseaudio.log"));
    log.open(QIODevice::ReadOnly);
    failure_ = "PulseAudio did not come up: " + QString::fromLocal8Bit(log.readAll());
    return false;
  }
  if (programSocket && !openProgramSocket()) {
    failure_ = "PulseAudio did not open the program's socket";
    return false;
  }
  return true;
}

QString PrivateSoundServer::address() const { return "unix:" + folder_.filePath("native"); }

QString PrivateSoundServer::controlAddress() const { return "unix:" + folder_.filePath("control"); }

std::optional<QByteArray> PrivateSoundServer::pactl(const QStringList& arguments) const {
  QProcessEnvironment client = IsolatedEnvironment(folder_.filePath("home"));
  client.insert("PULSE_SERVER", controlAddress());
  return RunCommand("pactl", arguments, client, 3s);
}

bool PrivateSoundServer::openProgramSocket() const {
  return pactl({"load-module", "module-native-protocol-unix", "auth-anonymous=1",
                "socket=" + folder_.filePath("native")})
      .has_value();
}

bool PrivateSoundServer::restartSink() const {
  return pactl({"suspend-sink", "cap", "1"}) && pactl({"suspend-sink", "cap", "0"});
}

bool PrivateSoundServer::killAndStart(bool programSocket) {
  if (!server_ || !server_->signal(SIGKILL)) return false;
  server_->waitForExit(5s);
  if (server_->running()) return false;
  ready_ = start(programSocket);
  return ready_;
}

bool PrivateSoundServer::pause() const { return server_ && server_->signal(SIGSTOP); }

bool PrivateSoundServer::resume() const { return server_ && server_->signal(SIGCONT); }

SinkRecorder::SinkRecorder(const PrivateSoundServer& server, const QString& sink) {
  if (!folder_.isValid()) {
    failure_ = "no temporary folder";
    return;
  }
  file_ = folder_.filePath("monitor.raw");
  ChildProcess::Options options;
  options.environment = IsolatedEnvironment(folder_.filePath("home"));
  options.environment.insert("PULSE_SERVER", server.controlAddress());
  options.standardOutputFile = file_;
  // A short latency makes the file grow in small steps, so its end is close to what plays now.
  recorder_ = std::make_unique<ChildProcess>(
      "parec",
      QStringList{"-d", sink + ".monitor", "--format=s16le", "--rate=44100", "--channels=1",
                  "--raw", "--latency-msec=20"},
      options);
  ready_ = PollUntil(10s, [&] { return !recorder_->running() || recordedSamples() > 0; }) &&
           recorder_->running();
  if (!ready_)
    failure_ = "parec records nothing: " + QString::fromLocal8Bit(recorder_->readStandardError());
}

std::size_t SinkRecorder::recordedSamples() const {
  return static_cast<std::size_t>(QFileInfo(file_).size()) / sizeof(std::int16_t);
}

std::vector<float> SinkRecorder::samplesFrom(std::size_t from) const {
  QFile file(file_);
  if (!file.open(QIODevice::ReadOnly)) return {};
  file.seek(static_cast<qint64>(from * sizeof(std::int16_t)));
  const QByteArray bytes = file.readAll();
  std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(std::int16_t));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::int16_t value;
    std::memcpy(&value, bytes.constData() + i * sizeof value, sizeof value);  // little-endian host
    samples[i] = static_cast<float>(value) / 32768.0F;
  }
  return samples;
}

std::vector<float> SinkRecorder::lastSamples(std::chrono::milliseconds length) const {
  const std::size_t wanted = static_cast<std::size_t>(length.count()) * Rate / 1000;
  const std::size_t recorded = recordedSamples();
  return samplesFrom(recorded - std::min(wanted, recorded));
}

bool SinkRecorder::saveAsWave(const QString& path) const {
  QFile raw(file_);
  if (!raw.open(QIODevice::ReadOnly)) return false;
  const QByteArray samples = raw.readAll();
  return WriteMonoWave(path, Rate, 16,
                       {reinterpret_cast<const std::uint8_t*>(samples.constData()),
                        static_cast<std::size_t>(samples.size())});
}
