#include "private_servers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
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

PrivateSessionBus::PrivateSessionBus(const QProcessEnvironment& environment) {
  if (!folder_.isValid()) {
    failure_ = "no temporary folder";
    return;
  }
  QFile config(folder_.filePath("session.conf"));
  if (!config.open(QIODevice::WriteOnly)) {
    failure_ = "cannot write the bus's configuration";
    return;
  }
  config.write(
      QString(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
          .arg(folder_.filePath("bus"))
          .toUtf8());
  config.close();
  ChildProcess::Options options;
  options.environment = environment;
  bus_ = std::make_unique<ChildProcess>(
      "dbus-daemon", QStringList{"--config-file=" + config.fileName(), "--nofork"}, options);
  ready_ =
      PollUntil(10s, [&] { return QFile::exists(folder_.filePath("bus")) || !bus_->running(); }) &&
      bus_->running();
  if (!ready_)
    failure_ = "dbus-daemon did not come up: " + QString::fromLocal8Bit(bus_->readStandardError());
}

std::string NameOf(SoundServerKind kind) {
  switch (kind) {
    case SoundServerKind::PulseAudio:
      return "PulseAudio";
    case SoundServerKind::PipeWireThroughPulse:
      return "PipeWireThroughPulse";
    case SoundServerKind::PipeWireNative:
      return "PipeWireNative";
  }
  return "unknown";
}

PrivateSoundServer::PrivateSoundServer(SoundServerKind kind, bool programSocket) : kind_(kind) {
  if (!folder_.isValid()) {
    failure_ = "no temporary folder";
    return;
  }
  environment_ = IsolatedEnvironment(folder_.filePath("home"));
  if (kind_ != SoundServerKind::PulseAudio) {
    // WirePlumber ends at once without a session bus.
    bus_ = std::make_unique<PrivateSessionBus>(environment_);
    if (!bus_->ready()) {
      failure_ = bus_->failure();
      return;
    }
    environment_.insert("DBUS_SESSION_BUS_ADDRESS", bus_->address());
  }
  ready_ = start(programSocket);
}

void PrivateSoundServer::run(const QString& program, const QStringList& arguments) {
  ChildProcess::Options options;
  options.environment = environment_;
  options.standardErrorFile = folder_.filePath(program + ".log");
  processes_.push_back(std::make_unique<ChildProcess>(program, arguments, options));
}

QString PrivateSoundServer::logs() const {
  QString all;
  for (const QString& name : QDir(folder_.path()).entryList({"*.log"})) {
    QFile log(folder_.filePath(name));
    log.open(QIODevice::ReadOnly);
    all += name + ":\n" + QString::fromLocal8Bit(log.readAll());
  }
  return all;
}

bool PrivateSoundServer::start(bool programSocket) {
  if (kind_ == SoundServerKind::PulseAudio) {
    QFile::remove(folder_.filePath("native"));
    QFile::remove(folder_.filePath("control"));
  } else {
    QFile::remove(folder_.filePath("program-pulse"));
    QFile::remove(folder_.filePath("program-pipewire"));
  }
  if (!(kind_ == SoundServerKind::PulseAudio ? startPulseAudio() : startPipeWire())) {
    failure_ = QString::fromStdString(NameOf(kind_)) + " did not come up: " + logs();
    return false;
  }
  if (programSocket && !openProgramSocket()) {
    failure_ = QString::fromStdString(NameOf(kind_)) + " did not open the program's socket";
    return false;
  }
  return true;
}

bool PrivateSoundServer::startPulseAudio() {
  // Real-time and raised priority, as a desktop runs its sound server: at normal priority a
  // busy machine starves the server itself, and every client's sound drops out with it.
  run("pulseaudio",
      {"--daemonize=no", "-n", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
       "--high-priority=yes", "--realtime=yes", "--load=module-null-sink sink_name=cap",
       "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
           folder_.filePath("control")});
  // Ready once a client can reach the sink.
  return PollUntil(10s, [&] {
    if (!processes_.front()->running()) return false;
    const auto sinks = pactl({"list", "short", "sinks"});
    return sinks && sinks->contains("cap");
  });
}

bool PrivateSoundServer::startPipeWire() {
  // The null sink is made by PipeWire itself, so it is there as soon as the server is; as the only
  // sink, WirePlumber makes it the default. Debian's configuration as it is otherwise: as root,
  // PipeWire gives its own threads real-time priority, as a desktop's rtkit would.
  const QString dropIns = environment_.value("XDG_CONFIG_HOME") + "/pipewire/pipewire.conf.d";
  QDir().mkpath(dropIns);
  QFile sink(dropIns + "/recorded-sink.conf");
  if (!sink.open(QIODevice::WriteOnly)) return false;
  sink.write(R"(context.objects = [
  { factory = adapter
    args = {
      factory.name = support.null-audio-sink
      node.name = cap
      node.description = "Recorded sink"
      media.class = Audio/Sink
      audio.position = [ FL FR ]
      monitor.channel-volumes = true
    }
  }
]
)");
  sink.close();
  // WirePlumber and pipewire-pulse end at once when PipeWire does not answer yet: they start once a
  // client reaches it.
  run("pipewire", {});
  const bool answers = PollUntil(10s, [&] {
    return processes_.front()->running() && RunCommand("pw-cli", {"info", "0"}, environment_, 3s);
  });
  if (!answers) return false;
  for (const char* program : {"wireplumber", "pipewire-pulse"}) run(program, {});
  // Ready once a PulseAudio client finds the sink as the default.
  return PollUntil(10s, [&] {
    for (const auto& process : processes_)
      if (!process->running()) return false;
    const auto info = pactl({"info"});
    return info && info->contains("Default Sink: cap\n");
  });
}

QString PrivateSoundServer::address() const {
  return "unix:" +
         folder_.filePath(kind_ == SoundServerKind::PulseAudio ? "native" : "program-pulse");
}

QString PrivateSoundServer::controlAddress() const {
  if (kind_ == SoundServerKind::PulseAudio) return "unix:" + folder_.filePath("control");
  return "unix:" + environment_.value("XDG_RUNTIME_DIR") + "/pulse/native";
}

QProcessEnvironment PrivateSoundServer::programEnvironment() const {
  QProcessEnvironment program;
  program.insert("PULSE_SERVER", address());
  if (kind_ == SoundServerKind::PipeWireNative) {
    program.insert("SDL_AUDIODRIVER", "pipewire");
    program.insert("PIPEWIRE_REMOTE", folder_.filePath("program-pipewire"));
  }
  return program;
}

std::optional<QByteArray> PrivateSoundServer::pactl(const QStringList& arguments) const {
  QProcessEnvironment client = IsolatedEnvironment(folder_.filePath("home"));
  client.insert("PULSE_SERVER", controlAddress());
  return RunCommand("pactl", arguments, client, 3s);
}

bool PrivateSoundServer::openProgramSocket() const {
  if (kind_ == SoundServerKind::PulseAudio) {
    return pactl({"load-module", "module-native-protocol-unix", "auth-anonymous=1",
                  "socket=" + folder_.filePath("native")})
        .has_value();
  }
  // PipeWire's sockets, under names of the program's own that appear only now.
  const QString runtime = environment_.value("XDG_RUNTIME_DIR");
  return QFile::link(runtime + "/pulse/native", folder_.filePath("program-pulse")) &&
         QFile::link(runtime + "/pipewire-0", folder_.filePath("program-pipewire"));
}

bool PrivateSoundServer::restartSink() const {
  return pactl({"suspend-sink", "cap", "1"}) && pactl({"suspend-sink", "cap", "0"});
}

bool PrivateSoundServer::killAndStart(bool programSocket) {
  if (processes_.empty()) return false;
  for (const auto& process : processes_)
    if (!process->signal(SIGKILL)) return false;
  for (const auto& process : processes_) {
    process->waitForExit(5s);
    if (process->running()) return false;
  }
  processes_.clear();
  ready_ = start(programSocket);
  return ready_;
}

bool PrivateSoundServer::pause() const {
  return std::all_of(processes_.begin(), processes_.end(),
                     [](const auto& process) { return process->signal(SIGSTOP); });
}

std::vector<qint64> PrivateSoundServer::processIds() const {
  std::vector<qint64> ids;
  for (const auto& process : processes_) ids.push_back(process->processId());
  return ids;
}

bool PrivateSoundServer::resume() const {
  return std::all_of(processes_.begin(), processes_.end(),
                     [](const auto& process) { return process->signal(SIGCONT); });
}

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
  // A short latency makes the file grow in small steps, so its end is close to what plays now. On
  // PipeWire it would also shorten the whole graph's cycle (to 5.3 ms at 10 ms), which a desktop
  // does not have: there the recorder asks for 100 ms, which leaves the cycle to the program.
  const QString latency = server.kind() == SoundServerKind::PulseAudio ? "20" : "100";
  recorder_ = std::make_unique<ChildProcess>(
      "parec",
      QStringList{"-d", sink + ".monitor", "--format=s16le", "--rate=44100", "--channels=2",
                  "--raw", "--latency-msec=" + latency},
      options);
  ready_ = PollUntil(10s, [&] { return !recorder_->running() || recordedSamples() > 0; }) &&
           recorder_->running();
  if (!ready_)
    failure_ = "parec records nothing: " + QString::fromLocal8Bit(recorder_->readStandardError());
}

namespace {

// The recording's frames: two 16-bit samples, left and right.
constexpr std::size_t FrameBytes = 2 * sizeof(std::int16_t);

// The mean of a frame's two channels. The servers would mix them down each in its own way: a tone
// played equally on both came out of PipeWire's mix louder than on either channel.
float MonoSample(const char* frame) {
  std::int16_t left;
  std::int16_t right;
  std::memcpy(&left, frame, sizeof left);  // little-endian host
  std::memcpy(&right, frame + sizeof left, sizeof right);
  return (static_cast<float>(left) + static_cast<float>(right)) / 2 / 32768.0F;
}

}  // namespace

std::size_t SinkRecorder::recordedSamples() const {
  return static_cast<std::size_t>(QFileInfo(file_).size()) / FrameBytes;
}

std::vector<float> SinkRecorder::samplesFrom(std::size_t from) const {
  QFile file(file_);
  if (!file.open(QIODevice::ReadOnly)) return {};
  file.seek(static_cast<qint64>(from * FrameBytes));
  const QByteArray bytes = file.readAll();
  std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / FrameBytes);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = MonoSample(bytes.constData() + i * FrameBytes);
  return samples;
}

std::vector<float> SinkRecorder::lastSamples(std::chrono::milliseconds length) const {
  const std::size_t wanted = static_cast<std::size_t>(length.count()) * Rate / 1000;
  const std::size_t recorded = recordedSamples();
  return samplesFrom(recorded - std::min(wanted, recorded));
}

bool SinkRecorder::saveAsWave(const QString& path) const {
  std::vector<std::uint8_t> bytes;
  for (const float sample : samplesFrom(0)) {
    const auto value = static_cast<std::int16_t>(std::lround(sample * 32768.0F));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  }
  return WriteMonoWave(path, Rate, 16, bytes);
}
