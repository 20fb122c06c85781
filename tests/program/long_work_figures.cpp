// Figures of the whole program while it loads and edits a large file: the slowest answer to the
// window's pings, the time from Stop and from a close request to their effect, and the dropouts of
// a loop that plays during the load, and the memory the program holds at most while it switches
// from the large file to a medium one (256 MiB). Not a test: it prints what it measured, to set
// beside earlier figures. The files are made here (8-bit mono 22050 Hz: the large one a 750 Hz
// tone, the medium one 500 Hz) and deleted at the end.
//   waveloop_long_work_figures [GiB (2.5)] [disk MiB/s (0: cached; cold: the disk's own speed)]
//                              [runs (1)] [program]
// Another build's program, given last, gives its figures under the same conditions.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "demo/wave_writer.h"
#include "dropouts.h"
#include "listening.h"
#include "private_servers.h"
#include "running_program.h"
#include "slow_disk.h"
#include "window_ping.h"

using namespace std::chrono_literals;
using namespace listening;

namespace {

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// A canonical 8-bit mono wave of `seconds` of a tone, written a second at a time.
bool WriteLargeTone(const QString& path, std::size_t seconds, int frequency = 750) {
  const std::vector<std::uint8_t> second = OneSecondTone(frequency);
  const std::vector<std::uint8_t> header =
      WaveImage({1, FileRate, 8}, std::span<const std::uint8_t>(second.data(), 0));
  std::vector<std::uint8_t> first = header;
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(seconds * second.size());
  const std::uint32_t riffBytes = dataBytes + 36;
  for (int i = 0; i < 4; ++i) {
    first[4 + i] = static_cast<std::uint8_t>(riffBytes >> (8 * i));
    first[40 + i] = static_cast<std::uint8_t>(dataBytes >> (8 * i));
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(reinterpret_cast<const char*>(first.data()), static_cast<qint64>(first.size()));
  std::vector<std::uint8_t> block;
  for (int i = 0; i < 64; ++i) block.insert(block.end(), second.begin(), second.end());
  for (std::size_t s = 0; s < seconds; s += 64) {
    const std::size_t count = std::min<std::size_t>(64, seconds - s) * second.size();
    if (file.write(reinterpret_cast<const char*>(block.data()), static_cast<qint64>(count)) !=
        static_cast<qint64>(count))
      return false;
  }
  return file.flush();
}

// Where, from `from` on, 20 ms of exact zeros begin; the time from `from` to there.
std::optional<double> MsUntilSilence(const SinkRecorder& recorder, std::size_t from) {
  std::optional<double> found;
  PollUntil(5s, [&] {
    const auto samples = recorder.samplesFrom(from);
    constexpr std::size_t Run = SinkRecorder::Rate / 50;
    std::size_t run = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      run = samples[i] == 0.0f ? run + 1 : 0;
      if (run == Run) {
        found = (i + 1 - Run) * 1000.0 / SinkRecorder::Rate;
        return true;
      }
    }
    return false;
  });
  return found;
}

// A line of the program's /proc status, in MiB: "VmRSS" (what it holds now), "VmHWM" (the most it
// ever held).
double StatusMiB(qint64 processId, const char* field) {
  QFile status(QString("/proc/%1/status").arg(processId));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(QByteArray(field) + ':'))
      return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble() / 1024;
  return -1;
}

struct Session {
  QTemporaryDir folder;
  PrivateXServer x;
  std::unique_ptr<PrivateSoundServer> sound;
  std::unique_ptr<SinkRecorder> recorder;
  std::unique_ptr<SlowDisk> disk;
  std::unique_ptr<RunningProgram> program;
  std::unique_ptr<WindowPingWatch> pings;
};

void Evict(const QString& path, bool fromDisk) {
  if (fromDisk) EvictFromCache(path);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const double gib = argc > 1 ? std::atof(argv[1]) : 2.5;
  const std::uint64_t diskMiBs = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 1;
  const QString programPath = argc > 4 ? QString(argv[4]) : QString(WAVELOOP_PROGRAM);
  const bool slowed = diskMiBs > 0;
  // "cold": read from the disk at its own speed, the page cache dropped before each load.
  const bool fromDisk = slowed || (argc > 2 && std::string(argv[2]) == "cold");
  const auto seconds = static_cast<std::size_t>(gib * (1 << 30) / FileRate);

  QTemporaryDir files(QDir::current().filePath("long-work-XXXXXX"));  // on a disk, not in memory
  const QString large = files.filePath("b-large.wav");
  if (!WriteTone(files.filePath("a-1000Hz.wav"), 1000) || !WriteLargeTone(large, seconds) ||
      !WriteLargeTone(files.filePath("c-medium-500Hz.wav"), (std::size_t{256} << 20) / FileRate,
                      500)) {
    std::cerr << "cannot write the files\n";
    return 1;
  }
  std::cout << "file " << (44 + seconds * FileRate) / double(1 << 30) << " GiB, "
            << (slowed     ? "disk " + std::to_string(diskMiBs) + " MiB/s"
                : fromDisk ? std::string("cold, from the disk")
                           : std::string("cached"))
            << "\n";

  for (int run = 1; run <= runs; ++run) {
    Session s;
    s.sound = std::make_unique<PrivateSoundServer>();
    s.recorder = std::make_unique<SinkRecorder>(*s.sound);
    s.sound->restartSink();
    QStringList command{programPath};
    if (slowed) {
      s.disk = std::make_unique<SlowDisk>(files.path(), diskMiBs << 20);
      if (!s.disk->ready()) {
        std::cerr << s.disk->failure().toStdString() << "\n";
        return 1;
      }
      command = s.disk->wrap(command);
    }
    s.program =
        std::make_unique<RunningProgram>(files.path(), s.x.display(), s.sound->address(), command);
    if (!s.program->ready()) {
      std::cerr << s.program->failure().toStdString() << "\n";
      return 1;
    }
    s.pings = std::make_unique<WindowPingWatch>(s.x.display(), s.program->window());
    s.program->clickFirstRow(controls::File1);
    if (!HearTone(*s.recorder, 5s, 1000)) {
      std::cerr << "no tone\n";
      return 1;
    }

    // The load, with the first file's loop playing until the large one starts.
    const double baseMiB = StatusMiB(s.program->processId(), "VmRSS");
    Evict(large, fromDisk);
    s.pings->reset();
    const std::size_t loadStart = s.recorder->recordedSamples();
    const auto asked = Clock::now();
    s.program->input().keys({"Down"});
    const auto heard = HearWithin(*s.recorder, 600s, 200ms, [](auto x) { return IsTone(x, 750); });
    const double loadMs = Milliseconds(Clock::now() - asked);
    const auto worstLoad = s.pings->worst();
    // The loop before the switch: up to half a second before the new tone was heard.
    auto during = s.recorder->samplesFrom(loadStart);
    during.resize(
        std::min(during.size(), static_cast<std::size_t>(std::max(0.0, (loadMs - 500) * 44.1))));
    const Dropouts dropouts = CountDropouts(during);
    std::cout << "run " << run << ": load " << (heard ? "" : "(never heard) ") << loadMs
              << " ms; slowest ping " << worstLoad.count() << " ms of " << s.pings->answered()
              << "; playing loop: " << dropouts.count << " dropouts (longest " << dropouts.longestMs
              << " ms) in " << during.size() / 44.1 << " ms\n";

    // Add noise on the loaded image, three times, each watched for 3 s.
    for (int click = 1; click <= 3; ++click) {
      s.pings->reset();
      const std::size_t noiseStart = s.recorder->recordedSamples();
      s.program->clickCentre(controls::Command3);
      SleepFor(3s);
      const Dropouts noiseDropouts = CountDropouts(s.recorder->samplesFrom(noiseStart));
      std::cout << "  add noise " << click << ": slowest ping " << s.pings->worst().count()
                << " ms; playing loop: " << noiseDropouts.count << " dropouts (longest "
                << noiseDropouts.longestMs << " ms)\n";
    }

    // A switch from the large image to the medium one, which loads while the large one plays.
    s.program->clickFirstRow(controls::File1);
    HearTone(*s.recorder, 5s, 1000);
    s.program->input().keys({"Down"});
    HearTone(*s.recorder, 600s, 750);
    Evict(files.filePath("c-medium-500Hz.wav"), fromDisk);
    s.program->input().keys({"Down"});
    const bool switched = HearTone(*s.recorder, 600s, 500).has_value();
    SleepFor(500ms);
    std::cout << "  switch to the medium file" << (switched ? "" : " (never heard)")
              << ": most held " << StatusMiB(s.program->processId(), "VmHWM") << " MiB, now "
              << StatusMiB(s.program->processId(), "VmRSS") << " MiB, before the large load "
              << baseMiB << " MiB\n";

    // Stop 300 ms into a load of the large file (the first file playing meanwhile).
    s.program->clickFirstRow(controls::File1);
    HearTone(*s.recorder, 5s, 1000);
    Evict(large, fromDisk);
    s.program->input().keys({"Down"});
    SleepFor(300ms);
    const std::size_t stopAt = s.recorder->recordedSamples();
    s.program->clickCentre(controls::Command1);
    const auto stopMs = MsUntilSilence(*s.recorder, stopAt);
    std::cout << "  stop 300 ms into the load: silent after "
              << (stopMs ? std::to_string(*stopMs) : std::string("never")) << " ms (recording)\n";
    // The load ends without playing.
    if (slowed) {
      const std::uint64_t readThen = s.disk->bytesRead();
      PollUntil(600s,
                [&] { return s.disk->bytesRead() >= readThen + seconds * FileRate * 9 / 10; });
    }
    SleepFor(5s);
    std::cout << "  after the stopped load: "
              << (IsSilent(RecordNext(*s.recorder, 1000ms)) ? "silent" : "SOUND") << "\n";

    // A close request 1 s into a load.
    s.program->clickFirstRow(controls::File1);
    HearTone(*s.recorder, 5s, 1000);
    Evict(large, fromDisk);
    s.program->input().keys({"Down"});
    SleepFor(1s);
    s.program->requestClose();
    const auto closeAsked = Clock::now();
    const auto status = s.program->waitForExit(30s);
    std::cout << "  close 1 s into the load: ended after "
              << Milliseconds(Clock::now() - closeAsked) << " ms, status "
              << (status ? std::to_string(*status) : std::string("none")) << "\n";
  }
  return 0;
}
