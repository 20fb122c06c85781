// End-to-end figures of the whole program on each sound server: how soon Stop, a Volume key step,
// Add echo and a switch to another file are heard (and, for the switch, the other file's tone), the
// dropouts of a looping file on an idle machine and beside busy cores, and the program's CPU share
// while it loops beside sox's play. Not a test: it prints what it measured, to set beside earlier
// figures.
//
// Latency is from the X event to the arrival of the first changed 2.5 ms block of the null sink's
// monitor: the moment this tool's XTEST event that acts (a button's release, the key's press) was
// flushed to the X server, and the moment the capture's read of that block returned, both on
// steady_clock. It includes the X server and the window's event handling, the program's sound
// path and device buffer, the sound server (at real-time priority, as a desktop runs it) and its
// null sink, and the capture (a fragment of one block; through pipewire-pulse, whose smallest
// quantum for a client is 256 frames, up to one such quantum). "Changed" is judged against the tone
// as it played before the event: a sine fitted to the last 40 ms that arrived before it,
// continued; a block that strays from the continuation by more than ChangeThreshold has changed.
// The file loops a 1 kHz tone at half scale, 16-bit stereo 44.1 kHz, one second of whole periods
// (written here twice, to select one and then the other afresh; deleted at the end).
//
//   waveloop_latency_figures [--server all|pulseaudio|pipewire-pulse|pipewire-native]
//       [--parts latency,dropouts,cpu] [--runs 3] [--tries 3] [--dropout-seconds 40]
//       [--cpu-seconds 20] [--save-recordings folder] [program]
// Another build's program, given last, is measured beside this build's, part by part on the same
// servers: program A is this build's, B the other.
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <memory>
#include <numbers>
#include <sstream>
#include <thread>
#include <vector>

#include "demo/wave_writer.h"
#include "dropouts.h"
#include "listening.h"
#include "private_servers.h"
#include "running_program.h"
#include "stamped_capture.h"
#include "timed_x_input.h"
#include "tone_analysis.h"
#include "tone_file.h"

using namespace std::chrono_literals;
using namespace listening;

namespace {

constexpr double ToneFrequency = 1000;
constexpr std::uint32_t ToneRate = 44100;
constexpr double ToneLevel = 0.5;  // of full scale
// A change stands out of the tone's continuation by this much. The noise of a steady tone (its
// quantisation, the server's rate conversion) measured 2e-5; the smallest change, a Volume step
// from 100 to 99 on 16-bit samples (the program scales each byte of a sample), moves the negative
// half-waves by 0.016 to 0.023, and less in a block where it begins only near the end. The tool
// prints both sides for each action.
constexpr double ChangeThreshold = 0.002;
// A break of the looping tone (a gap, a jump in phase) strays by far more than this.
constexpr double BreakThreshold = 0.05;
constexpr auto FittedBefore = 40ms;
// A tone steady for this many 2.5 ms blocks is back after a switch.
constexpr std::size_t ToneBackBlocks = 4;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

std::string Load() {
  QFile file("/proc/loadavg");
  if (!file.open(QIODevice::ReadOnly)) return "?";
  const QList<QByteArray> fields = file.readAll().split(' ');
  return fields.size() >= 3 ? (fields[0] + " " + fields[1] + " " + fields[2]).toStdString() : "?";
}

// One second of the tone, 16-bit stereo, both channels alike: whole periods, so the loop is
// seamless.
bool WriteStereoTone(const QString& path) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t i = 0; i < ToneRate; ++i) {
    const auto value = static_cast<std::int16_t>(std::lround(
        ToneLevel * 32767 * std::sin(2 * std::numbers::pi * ToneFrequency * i / ToneRate)));
    for (int channel = 0; channel < 2; ++channel) {
      bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
  }
  try {
    WriteFileBytes(path.toStdString(), WaveImage({2, ToneRate, 16}, bytes));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// The rate the null sink runs at, from the server's list of sinks ("... s16le 2ch 44100Hz ...").
int SinkRate(const PrivateSoundServer& server) {
  const auto sinks = server.pactl({"list", "short", "sinks"});
  if (!sinks) return 0;
  for (const QByteArray& line : sinks->split('\n')) {
    if (!line.startsWith("cap\t") && !line.contains("\tcap\t")) continue;
    for (const QByteArray& field : line.simplified().split(' '))
      if (field.endsWith("Hz")) return field.chopped(2).toInt();
  }
  return 0;
}

// 2.5 ms at the capture's rate: the blocks the tone is judged in.
std::size_t AnalysisBlock(const StampedCapture& capture) {
  return static_cast<std::size_t>(capture.rate() / 400);
}

// Waits until the last 300 ms or more of the capture are the tone, steady and at its level.
bool WaitForSteadyTone(const StampedCapture& capture, std::chrono::milliseconds timeout) {
  const std::size_t window =
      (static_cast<std::size_t>(capture.rate()) * 3 / 10 + capture.blockFrames() - 1) /
      capture.blockFrames();
  return PollUntil(timeout, [&] {
    const std::size_t blocks = capture.blocks();
    if (blocks < window) return false;
    const auto samples = capture.samples(blocks - window, blocks);
    return FitSine(samples, ToneFrequency, capture.rate()).amplitude() > 0.8 * ToneLevel &&
           FindToneBreaks(samples, ToneFrequency, capture.rate(), AnalysisBlock(capture),
                          BreakThreshold)
               .empty();
  });
}

struct Heard {
  std::optional<double> ms;  // from the event to the first changed block's arrival
  // From the event to the arrival of the first of ToneBackBlocks blocks of a steady tone again,
  // from the changed block on (a switch to another file of the same tone: its tone is heard).
  std::optional<double> toneBackMs;
  double noise = 0;   // the largest distance of the fitted stretch from its own fit
  double change = 0;  // the changed block's distance from the continuation
  std::string trouble;
};

// When the first block that changed arrived after `event`.
Heard FirstChange(const StampedCapture& capture, Clock::time_point event) {
  Heard heard;
  PollUntil(5s, [&] {
    const std::size_t blocks = capture.blocks();
    return blocks > 0 && capture.arrival(blocks - 1) > event + 700ms;
  });
  const std::size_t first = capture.firstBlockAfter(event);
  const std::size_t fitted =
      static_cast<std::size_t>(capture.rate() * FittedBefore.count() / 1000) /
      capture.blockFrames();
  if (first < fitted) {
    heard.trouble = "too little recorded before the event";
    return heard;
  }
  const std::size_t from = first - fitted;
  const auto before = capture.samples(from, first);
  const SineFit fit = FitSine(before, ToneFrequency, capture.rate());
  heard.noise = LargestDeviationFromFit(fit, before, 0);
  if (fit.amplitude() < 0.8 * ToneLevel || heard.noise > ChangeThreshold / 2) {
    heard.trouble = "no steady tone before the event";
    return heard;
  }
  const std::size_t blocks = capture.blocks();
  for (std::size_t b = first; b < blocks; ++b) {
    const auto block = capture.samples(b, b + 1);
    const double distance = LargestDeviationFromFit(fit, block, (b - from) * capture.blockFrames());
    if (distance > ChangeThreshold) {
      heard.ms = Milliseconds(capture.arrival(b) - event);
      heard.change = distance;
      for (std::size_t c = b; c + ToneBackBlocks <= blocks; ++c) {
        const auto stretch = capture.samples(c, c + ToneBackBlocks);
        const SineFit again = FitSine(stretch, ToneFrequency, capture.rate());
        if (again.amplitude() > 0.8 * ToneLevel &&
            LargestDeviationFromFit(again, stretch, 0) < ChangeThreshold) {
          heard.toneBackMs = Milliseconds(capture.arrival(c) - event);
          break;
        }
      }
      return heard;
    }
  }
  heard.trouble = "no change heard";
  return heard;
}

enum class Action { Stop, VolumeStep, AddEcho, Switch };
constexpr Action Actions[] = {Action::Stop, Action::VolumeStep, Action::AddEcho, Action::Switch};

std::string NameOf(Action action) {
  switch (action) {
    case Action::Stop:
      return "Stop";
    case Action::VolumeStep:
      return "Volume step";
    case Action::AddEcho:
      return "Add echo";
    case Action::Switch:
      return "Switch";
  }
  return "?";
}

// Each action's latencies over every run and try, and the two sides of the threshold.
struct ActionFigures {
  std::vector<std::vector<double>> runs;
  std::vector<double> toneBack;
  double largestNoise = 0;
  double smallestChange = 1e9;
  int failed = 0;
};

// One try: the tone playing afresh from a new selection, then the action with its X event timed.
Heard TryOnce(RunningProgram& program, const TimedXInput& timed, const StampedCapture& capture,
              Action action) {
  Heard failure;
  // A selection of the file already selected does not load it again: the first file, then the
  // second, the same tone, each read afresh.
  if (!program.clickFirstRow(controls::File1) || !program.input().keys({"Down"}) ||
      !WaitForSteadyTone(capture, 10s)) {
    const std::size_t blocks = capture.blocks();
    const auto last = capture.samples(blocks - std::min<std::size_t>(blocks, 120), blocks);
    failure.trouble = "the tone did not play again (level " +
                      std::to_string(FitSine(last, ToneFrequency, capture.rate()).amplitude()) +
                      ", breaks " +
                      std::to_string(FindToneBreaks(last, ToneFrequency, capture.rate(),
                                                    AnalysisBlock(capture), BreakThreshold)
                                         .size()) +
                      ")";
    return failure;
  }
  // The Volume bar takes keys once focused: from the list, the fourth in the tab order.
  if (action == Action::VolumeStep &&
      (!program.input().keys({"Tab", "Tab", "Tab", "Tab"}) || !WaitForSteadyTone(capture, 10s))) {
    failure.trouble = "the Volume bar did not take the focus";
    return failure;
  }
  // A moment of the device's cycle that differs from try to try.
  SleepFor(std::chrono::milliseconds(100 + std::rand() % 30));
  const auto geometry = program.input().geometry(program.window());
  if (!geometry) {
    failure.trouble = "no window geometry";
    return failure;
  }
  const auto centre = [&](const TwipRect& control) {
    return timed.click(geometry->x + Pixels(control.left + control.width / 2),
                       geometry->y + Pixels(control.top + control.height / 2));
  };
  std::optional<Clock::time_point> event;
  switch (action) {
    case Action::Stop:
      event = centre(controls::Command1);
      break;
    case Action::VolumeStep:
      event = timed.key("Left");
      break;
    case Action::AddEcho:
      event = centre(controls::Command2);
      break;
    case Action::Switch:  // from the second file back to the first, the list still focused
      event = timed.key("Up");
      break;
  }
  if (!event) {
    failure.trouble = "the input was not sent";
    return failure;
  }
  return FirstChange(capture, *event);
}

std::string Figure(double value) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(1) << value;
  return out.str();
}

// "   median M, worst W" of `values`, or nothing when there are none.
std::string MedianAndWorst(std::vector<double> values) {
  if (values.empty()) return "";
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  const double median = values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
  return "   median " + Figure(median) + ", worst " + Figure(values.back());
}

void MeasureLatency(const PrivateSoundServer& server, const PrivateXServer& x,
                    const QString& folder, const QString& programPath, int runs, int tries) {
  const int rate = SinkRate(server);
  if (rate == 0) {
    std::cout << "  latency: the sink's rate is unknown\n";
    return;
  }
  const auto blockFrames = static_cast<std::size_t>(rate / 400);  // 2.5 ms
  StampedCapture capture(server.controlAddress(), "cap.monitor", rate, blockFrames);
  if (!capture.ready()) {
    std::cout << "  latency: " << capture.failure().toStdString() << "\n";
    return;
  }
  const TimedXInput timed(x.display());
  if (!timed.ready()) {
    std::cout << "  latency: no XTEST on the X server\n";
    return;
  }
  std::cout << "  latency, ms from the X event to the first changed block (" << blockFrames
            << " frames at " << rate << " Hz; load " << Load() << "):\n";
  const auto reportLatency = [&] {
    const auto own = capture.reportedLatency();
    std::cout << "      the capture's own latency as the server reported it: "
              << (own ? Figure(static_cast<double>(own->count()) / 1000) + " ms"
                      : std::string("not reported"))
              << "\n";
  };
  ActionFigures figures[std::size(Actions)];
  for (int run = 1; run <= runs; ++run) {
    RunningProgram program(folder, x.display(), server.address(), {programPath},
                           server.programEnvironment());
    if (!program.ready()) {
      std::cout << "  run " << run << ": " << program.failure().toStdString() << "\n";
      continue;
    }
    for (std::size_t a = 0; a < std::size(Actions); ++a) {
      std::vector<double>& values = figures[a].runs.emplace_back();
      for (int attempt = 1; attempt <= tries; ++attempt) {
        const Heard heard = TryOnce(program, timed, capture, Actions[a]);
        if (!heard.ms) {
          ++figures[a].failed;
          std::cout << "    " << NameOf(Actions[a]) << ", run " << run << " try " << attempt << ": "
                    << heard.trouble << "\n";
          continue;
        }
        values.push_back(*heard.ms);
        if (heard.toneBackMs) figures[a].toneBack.push_back(*heard.toneBackMs);
        figures[a].largestNoise = std::max(figures[a].largestNoise, heard.noise);
        figures[a].smallestChange = std::min(figures[a].smallestChange, heard.change);
      }
    }
  }
  reportLatency();
  for (std::size_t a = 0; a < std::size(Actions); ++a) {
    std::vector<double> all;
    std::string line = "    " + NameOf(Actions[a]) + ":";
    line.resize(18, ' ');
    for (std::size_t run = 0; run < figures[a].runs.size(); ++run) {
      if (run) line.append(" |");
      for (const double value : figures[a].runs[run]) line.append(" ").append(Figure(value));
      all.insert(all.end(), figures[a].runs[run].begin(), figures[a].runs[run].end());
    }
    line += MedianAndWorst(all);
    if (figures[a].failed) line += " (" + std::to_string(figures[a].failed) + " tries failed)";
    std::cout << line << "\n";
    if (Actions[a] == Action::Switch) {
      std::cout << "      the other file's tone steady from:";
      for (const double value : figures[a].toneBack) std::cout << " " << Figure(value);
      std::cout << MedianAndWorst(figures[a].toneBack) << "\n";
    }
    std::cout << "      steady tone before the event within " << std::setprecision(2)
              << figures[a].largestNoise << " of its fit; changed blocks off by at least "
              << figures[a].smallestChange << " (threshold " << ChangeThreshold << ")\n";
  }
}

// Busy processes at normal priority, one per core, for as long as this object lives.
struct BusyCores {
  std::vector<std::unique_ptr<ChildProcess>> processes;
  BusyCores() {
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    ChildProcess::Options options;
    for (unsigned i = 0; i < cores; ++i)
      processes.push_back(
          std::make_unique<ChildProcess>("sh", QStringList{"-c", "while :; do :; done"}, options));
  }
};

// Keeps a recording as a 16-bit mono wave file, to listen to or look at where the tone broke.
void SaveRecording(const QString& path, std::span<const float> samples, int rate) {
  std::vector<std::uint8_t> bytes;
  for (const float sample : samples) {
    const auto value =
        static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0F, 1.0F) * 32767));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  }
  if (!WriteMonoWave(path, static_cast<std::uint32_t>(rate), 16, bytes))
    std::cout << "    cannot write " << path.toStdString() << "\n";
}

void MeasureDropouts(const PrivateSoundServer& server, const PrivateXServer& x,
                     const QString& folder, const QString& programPath, std::chrono::seconds length,
                     const QString& saveIn) {
  const int rate = SinkRate(server);
  for (const bool busy : {false, true}) {
    // At the sink's own rate, so that no conversion blurs a gap, and in fragments as long as the
    // tests' recorder asks for: 20 ms on PulseAudio, 100 ms on PipeWire, which would otherwise
    // shorten the whole graph's cycle.
    const std::size_t fragment = static_cast<std::size_t>(
        server.kind() == SoundServerKind::PulseAudio ? rate / 50 : rate / 10);
    StampedCapture capture(server.controlAddress(), "cap.monitor", rate, fragment);
    // A second capture of the same monitor tells a break in the sound from one in a capture (a
    // recording stream that fell behind and lost data): only the first is heard by both.
    StampedCapture witness(server.controlAddress(), "cap.monitor", rate, fragment);
    RunningProgram program(folder, x.display(), server.address(), {programPath},
                           server.programEnvironment());
    if (!capture.ready() || !witness.ready() || !program.ready()) {
      std::cout << "  dropouts: " << capture.failure().toStdString()
                << witness.failure().toStdString() << program.failure().toStdString() << "\n";
      return;
    }
    program.clickFirstRow(controls::File1);
    if (!WaitForSteadyTone(capture, 10s)) {
      std::cout << "  dropouts: no tone\n";
      return;
    }
    std::unique_ptr<BusyCores> cores;
    if (busy) cores = std::make_unique<BusyCores>();
    const std::size_t from = capture.blocks();
    const std::size_t witnessFrom = witness.blocks();
    const auto wanted = static_cast<std::size_t>(rate) * static_cast<std::size_t>(length.count());
    PollUntil(length + 10s, [&] { return (capture.blocks() - from) * fragment >= wanted; });
    const std::string load = Load();
    cores.reset();
    const auto samples = capture.samples(from, capture.blocks());
    const Dropouts silent = CountDropouts(samples, rate);
    const auto block = AnalysisBlock(capture);
    const auto breaks = FindToneBreaks(samples, ToneFrequency, rate, block, BreakThreshold);
    const auto jumps = std::count_if(breaks.begin(), breaks.end(),
                                     [](const ToneBreak& b) { return b.silent == 0; });
    // When each break arrived, by the arrival of its fragment; the witness's from a little before
    // the recording to its end.
    const auto arrivals = [&](const StampedCapture& c, std::size_t first,
                              const std::vector<ToneBreak>& found) {
      std::vector<Clock::time_point> times;
      for (const ToneBreak& b : found) times.push_back(c.arrival(first + b.start / fragment));
      return times;
    };
    const std::size_t witnessFirst = witnessFrom > 10 ? witnessFrom - 10 : 0;
    const auto witnessTimes =
        arrivals(witness, witnessFirst,
                 FindToneBreaks(witness.samples(witnessFirst, witness.blocks()), ToneFrequency,
                                rate, block, BreakThreshold));
    const auto breakTimes = arrivals(capture, from, breaks);
    const auto heardByBoth =
        std::count_if(breakTimes.begin(), breakTimes.end(), [&](Clock::time_point t) {
          return std::any_of(witnessTimes.begin(), witnessTimes.end(), [&](Clock::time_point w) {
            return std::chrono::abs(w - t) < 3 * fragment * 1000ms / rate;
          });
        });
    // The detector on this very recording: a planted 5 ms of silence and a planted cut of 256
    // samples (a lost quantum) must each add a break.
    std::vector<float> planted = samples;
    const auto second = static_cast<std::ptrdiff_t>(rate);
    if (planted.size() > static_cast<std::size_t>(second)) {
      planted.erase(planted.begin() + second * 2 / 3, planted.begin() + second * 2 / 3 + 256);
      planted.insert(planted.begin() + second / 3, static_cast<std::size_t>(rate / 200), 0.0f);
    }
    const auto plantedBreaks = FindToneBreaks(planted, ToneFrequency, rate, block, BreakThreshold);
    std::cout << "  dropouts in " << Figure(static_cast<double>(samples.size()) / rate) << " s, "
              << (busy ? "both cores busy" : "idle") << " (load " << load << "): " << silent.count
              << " of 2 ms or more of silence (longest " << Figure(silent.longestMs)
              << " ms); the tone broke " << breaks.size() << " times, " << jumps
              << " of them a jump in phase without silence, " << heardByBoth
              << " heard by a second capture too (with a gap and a cut planted: "
              << plantedBreaks.size() << ")\n";
    if (!saveIn.isEmpty())
      SaveRecording(
          QString("%1/dropouts-%2-%3.wav")
              .arg(saveIn, QString::fromStdString(NameOf(server.kind())), busy ? "busy" : "idle"),
          samples, rate);
    if (!breaks.empty()) {
      std::cout << "    breaks at ms (silent ms):";
      for (std::size_t i = 0; i < std::min<std::size_t>(breaks.size(), 12); ++i)
        std::cout << " " << breaks[i].start * 1000 / static_cast<std::size_t>(rate) << " ("
                  << Figure(breaks[i].silent * 1000.0 / rate) << ")";
      std::cout << (breaks.size() > 12 ? " ...\n" : "\n");
    }
  }
}

// The process's CPU time so far (user and system, every thread), from /proc/PID/stat.
std::optional<double> CpuSeconds(qint64 process) {
  QFile file(QString("/proc/%1/stat").arg(process));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray stat = file.readAll();
  // After the command's name in parentheses: state is field 3, utime 14, stime 15.
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return std::nullopt;
  return (fields[11].toDouble() + fields[12].toDouble()) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The CPU time so far of every process of `processes`, summed.
std::optional<double> CpuSeconds(const std::vector<qint64>& processes) {
  double sum = 0;
  for (const qint64 process : processes) {
    const auto seconds = CpuSeconds(process);
    if (!seconds) return std::nullopt;
    sum += *seconds;
  }
  return sum;
}

// The shares of a core that a player and the sound server's processes used over `length`, from
// now on: the server's share counts what the player leaves it to do (a player that hands it
// another rate than its own has it convert the rate).
struct CpuShares {
  std::optional<double> player, server;
};
CpuShares MeasureShares(qint64 player, const std::vector<qint64>& server,
                        std::chrono::seconds length) {
  const auto playerBefore = CpuSeconds(player);
  const auto serverBefore = CpuSeconds(server);
  const auto start = Clock::now();
  SleepFor(length);
  const auto playerAfter = CpuSeconds(player);
  const auto serverAfter = CpuSeconds(server);
  const double seconds = Milliseconds(Clock::now() - start) / 1000;
  const auto share = [&](const std::optional<double>& before, const std::optional<double>& after) {
    return before && after ? std::optional(100 * (*after - *before) / seconds) : std::nullopt;
  };
  return {share(playerBefore, playerAfter), share(serverBefore, serverAfter)};
}

void MeasureCpu(const PrivateSoundServer& server, const PrivateXServer& x, const QString& folder,
                const QString& file, const QString& programPath, std::chrono::seconds length) {
  SinkRecorder recorder(server);
  CpuShares ours;
  std::string load = Load();
  {
    RunningProgram program(folder, x.display(), server.address(), {programPath},
                           server.programEnvironment());
    if (program.ready() && program.clickFirstRow(controls::File1) &&
        HearTone(recorder, 10s, ToneFrequency))
      ours = MeasureShares(program.processId(), server.processIds(), length);
  }
  HearSilence(recorder, 10s);
  // sox through the server's PulseAudio interface (on PipeWire, pipewire-pulse, whichever driver
  // the program used).
  ChildProcess::Options options;
  QTemporaryDir home;
  options.environment = IsolatedEnvironment(home.filePath("home"));
  options.environment.insert("PULSE_SERVER", server.address());
  options.environment.insert("AUDIODRIVER", "pulseaudio");
  ChildProcess play("play", {"-q", file, "repeat", "9999"}, options);
  CpuShares sox;
  if (HearTone(recorder, 10s, ToneFrequency))
    sox = MeasureShares(play.processId(), server.processIds(), length);
  const auto share = [](const std::optional<double>& value) {
    if (!value) return std::string("not measured");
    std::ostringstream out;
    out << std::fixed << std::setprecision(2) << *value << " %";
    return out.str();
  };
  std::cout << "  CPU share while looping for " << length.count() << " s (load " << load
            << "): waveloop " << share(ours.player) << ", sox's play " << share(sox.player)
            << "\n      the sound server's processes (with the recorder's stream) meanwhile: "
            << share(ours.server) << " beside waveloop, " << share(sox.server)
            << " beside sox's play\n";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  std::cout << std::unitbuf;  // each figure as soon as it is measured, also into a file
  QCommandLineParser parser;
  parser.setApplicationDescription("End-to-end latency, dropouts and CPU share of waveloop.");
  parser.addHelpOption();
  const QCommandLineOption serverOption(
      "server", "all, pulseaudio, pipewire-pulse or pipewire-native (all).", "kind", "all");
  const QCommandLineOption partsOption("parts", "Any of latency,dropouts,cpu (all three).", "parts",
                                       "latency,dropouts,cpu");
  const QCommandLineOption runsOption("runs", "Latency runs, each a fresh program (3).", "n", "3");
  const QCommandLineOption triesOption("tries", "Tries of each action in a run (3).", "n", "3");
  const QCommandLineOption dropoutOption("dropout-seconds",
                                         "Length of each dropout recording (40).", "s", "40");
  const QCommandLineOption cpuOption("cpu-seconds", "Length of each CPU measure (20).", "s", "20");
  const QCommandLineOption saveOption(
      "save-recordings", "Keeps the dropouts' recordings as wave files in this folder.", "folder");
  parser.addOptions(
      {serverOption, partsOption, runsOption, triesOption, dropoutOption, cpuOption, saveOption});
  parser.addPositionalArgument("program", "Another build's program, measured beside this build's.");
  parser.process(application);

  std::vector<SoundServerKind> kinds;
  const QString server = parser.value(serverOption);
  if (server == "all" || server == "pulseaudio") kinds.push_back(SoundServerKind::PulseAudio);
  if (server == "all" || server == "pipewire-pulse")
    kinds.push_back(SoundServerKind::PipeWireThroughPulse);
  if (server == "all" || server == "pipewire-native")
    kinds.push_back(SoundServerKind::PipeWireNative);
  const QStringList parts = parser.value(partsOption).split(',');
  if (kinds.empty() || parts.isEmpty()) parser.showHelp(2);
  // This build's program, and another build's given last: each part runs with one, then the
  // other, on the same servers.
  const QStringList programs = QStringList{WAVELOOP_PROGRAM} + parser.positionalArguments();

  QTemporaryDir folder;
  const QString file = folder.filePath("a-1000Hz.wav");
  if (!WriteStereoTone(file) || !WriteStereoTone(folder.filePath("b-1000Hz.wav"))) {
    std::cerr << "cannot write the tone's file\n";
    return 1;
  }
  for (int p = 0; p < programs.size(); ++p)
    std::cout << "program " << char('A' + p) << ": " << programs[p].toStdString() << "\n";
  for (const SoundServerKind kind : kinds) {
    std::cout << NameOf(kind) << ":\n";
    PrivateXServer x;
    PrivateSoundServer sound(kind);
    if (!x.ready() || !sound.ready()) {
      std::cout << "  " << x.failure().toStdString() << sound.failure().toStdString() << "\n";
      continue;
    }
    sound.restartSink();
    const auto each = [&](const auto& measure) {
      for (int p = 0; p < programs.size(); ++p) {
        if (programs.size() > 1) std::cout << " program " << char('A' + p) << ":\n";
        measure(programs[p]);
      }
    };
    if (parts.contains("latency"))
      each([&](const QString& program) {
        MeasureLatency(sound, x, folder.path(), program, parser.value(runsOption).toInt(),
                       parser.value(triesOption).toInt());
      });
    if (parts.contains("dropouts"))
      each([&](const QString& program) {
        MeasureDropouts(sound, x, folder.path(), program,
                        std::chrono::seconds(parser.value(dropoutOption).toInt()),
                        parser.value(saveOption));
      });
    if (parts.contains("cpu"))
      each([&](const QString& program) {
        MeasureCpu(sound, x, folder.path(), file, program,
                   std::chrono::seconds(parser.value(cpuOption).toInt()));
      });
  }
  return 0;
}
