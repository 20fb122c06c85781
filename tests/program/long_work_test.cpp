// The whole program while it loads a large file from a slow disk (a control group caps its reads):
// the window answers pings throughout, and Stop, another selection and a close act at once instead
// of after the load.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "listening.h"
#include "program_test.h"
#include "slow_disk.h"
#include "window_ping.h"

using namespace std::chrono_literals;
using namespace listening;

namespace {

// Every ping is answered within this. A window that waited for the 4 s load would leave pings
// unanswered for seconds; how fast it answers is a figure (waveloop_long_work_figures), and a
// busy machine may delay an answer well past a frame.
constexpr auto Responsive = 1000ms;

// The large file: 96 MiB of a 750 Hz tone, read at 24 MiB/s, so its load takes about 4 s.
constexpr std::size_t LargeSeconds = 96 * 1024 * 1024 / FileRate;
constexpr std::uint64_t DiskSpeed = 24 * 1024 * 1024;
constexpr std::uint64_t LargeFileBytes = 44 + LargeSeconds * FileRate;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// One launcher entry update as dbus-monitor shows it.
struct LauncherEntryUpdate {
  QByteArray application;
  std::optional<double> progress;
  std::optional<bool> visible;
};

// The launcher entry updates in dbus-monitor's output, in the order sent.
std::vector<LauncherEntryUpdate> LauncherEntryUpdates(const QByteArray& monitored) {
  std::vector<LauncherEntryUpdate> updates;
  const QList<QByteArray> lines = monitored.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    if (line.startsWith("signal ") && line.contains("member=Update")) {
      updates.emplace_back();
    } else if (updates.empty()) {
      continue;
    } else if (line.startsWith("string \"application://")) {
      updates.back().application = line.mid(8).chopped(1);
    } else if (line == "string \"progress\"" && i + 1 < lines.size()) {
      updates.back().progress = lines[i + 1].trimmed().split(' ').last().toDouble();
    } else if (line == "string \"progress-visible\"" && i + 1 < lines.size()) {
      updates.back().visible = lines[i + 1].trimmed().endsWith("true");
    }
  }
  return updates;
}

class LongLoad : public ProgramTest {
 protected:
  // In the list's order: a 1000 Hz tone, the large 750 Hz file, a 500 Hz tone. The program reads
  // through a slow disk and is pinged from its start; the first file is selected and heard.
  void Start() {
    ASSERT_TRUE(folder_.isValid());
    ASSERT_TRUE(WriteTone(folder_.filePath("a-1000Hz.wav"), 1000));
    std::vector<std::uint8_t> large;
    large.reserve(LargeSeconds * FileRate);
    const std::vector<std::uint8_t> second = OneSecondTone(750);
    for (std::size_t s = 0; s < LargeSeconds; ++s)
      large.insert(large.end(), second.begin(), second.end());
    ASSERT_TRUE(WriteMonoWave(folder_.filePath("b-large.wav"), FileRate, 8, large));
    large = {};
    ASSERT_TRUE(EvictFromCache(folder_.filePath("b-large.wav")));
    ASSERT_TRUE(WriteTone(folder_.filePath("c-500Hz.wav"), 500));

    disk_ = std::make_unique<SlowDisk>(folder_.path(), DiskSpeed);
    if (!disk_->ready()) GTEST_SKIP() << "no slow disk here: " << disk_->failure().toStdString();
    ASSERT_NO_FATAL_FAILURE(StartServers());
    ASSERT_TRUE(busHome_.isValid());
    bus_ = std::make_unique<PrivateSessionBus>(IsolatedEnvironment(busHome_.path()));
    ASSERT_TRUE(bus_->ready()) << bus_->failure().toStdString();
    ChildProcess::Options options;
    options.environment = IsolatedEnvironment(busHome_.path());
    options.environment.insert("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    monitor_ = std::make_unique<ChildProcess>(
        "dbus-monitor",
        QStringList{"--session", "type='signal',interface='com.canonical.Unity.LauncherEntry'"},
        options);
    ASSERT_TRUE(monitor_->started()) << monitor_->describe().toStdString();
    ASSERT_NO_FATAL_FAILURE(StartRecorder(/*restartSink=*/true));
    QProcessEnvironment session;
    session.insert("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    ASSERT_NO_FATAL_FAILURE(StartProgram(disk_->wrap({WAVELOOP_PROGRAM}), session));
    pings_ = std::make_unique<WindowPingWatch>(x_.display(), program_->window());
    ASSERT_TRUE(pings_->ready()) << "the window does not answer pings";
    ASSERT_TRUE(program_->clickFirstRow(controls::File1));
    ASSERT_TRUE(HearTone(*recorder_, 5s, 1000))
        << "the first file was not heard; " << programOutput();
  }

  // Selects the large file (the next row) and waits until its load is under way.
  void StartLargeLoad() {
    pings_->reset();
    readBefore_ = disk_->bytesRead();
    ASSERT_TRUE(program_->input().keys({"Down"}));
    ASSERT_TRUE(PollUntil(10s, [&] { return disk_->bytesRead() > readBefore_ + (4 << 20); }))
        << "the large file is not being read; " << programOutput();
  }

  bool LargeFileReadWhole() const { return disk_->bytesRead() >= readBefore_ + LargeFileBytes; }

  void TearDown() override {
    if (program_ && program_->running()) {
      program_->requestClose();
      program_->waitForExit(5s);
    }
    pings_.reset();
    program_.reset();  // out of the group before it goes, and off the bus
    disk_.reset();
    monitor_.reset();
    bus_.reset();
    ProgramTest::TearDown();
  }

  std::unique_ptr<SlowDisk> disk_;
  QTemporaryDir busHome_;
  std::unique_ptr<PrivateSessionBus> bus_;
  std::unique_ptr<ChildProcess> monitor_;  // of the launcher entry's signals
  std::unique_ptr<WindowPingWatch> pings_;
  std::uint64_t readBefore_ = 0;
};

TEST_F(LongLoad, StopSilencesAtOnceAndTheLoadEndsWithoutPlaying) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StartLargeLoad());
  EXPECT_TRUE(HearTone(*recorder_, 1s, 1000)) << "the playing loop went on during the load";

  ASSERT_TRUE(program_->clickCentre(controls::Command1));
  const auto silentAfter = HearSilence(*recorder_, 2s);
  ASSERT_TRUE(silentAfter) << "Stop did not silence the loop; " << programOutput();
  EXPECT_FALSE(LargeFileReadWhole()) << "the load ended before Stop: the disk is not slow";
  std::cout << "silent " << Milliseconds(*silentAfter) << " ms after Stop, during the load\n";

  ASSERT_TRUE(PollUntil(60s, [&] { return LargeFileReadWhole(); })) << "the load did not end";
  EXPECT_TRUE(IsSilent(RecordNext(*recorder_, 1000ms))) << "the loaded file started after Stop";
  EXPECT_LE(pings_->worst(), Responsive) << "the window stopped answering during the load";
  std::cout << "slowest of " << pings_->answered()
            << " pings during the load: " << pings_->worst().count() << " ms\n";

  // The load's progress was shown on the launcher entry, and hidden at its end.
  QByteArray monitored;
  ASSERT_TRUE(PollUntil(5s,
                        [&] {
                          monitored += monitor_->readStandardOutput(0ms);
                          const auto updates = LauncherEntryUpdates(monitored);
                          return !updates.empty() && updates.back().visible == false;
                        }))
      << "no launcher entry update hid the progress: " << monitored.toStdString();
  const auto updates = LauncherEntryUpdates(monitored);
  for (const LauncherEntryUpdate& update : updates)
    EXPECT_EQ(update.application, "application://" WAVELOOP_APP_ID ".desktop");
  EXPECT_TRUE(std::any_of(updates.begin(), updates.end(),
                          [](const LauncherEntryUpdate& update) {
                            return update.visible == true && update.progress > 0.1 &&
                                   update.progress < 0.9;
                          }))
      << "no progress shown during the load: " << monitored.toStdString();

  // The large file is loaded and stopped: a Speed step plays it.
  ASSERT_TRUE(program_->clickRightArrow(controls::HScroll1));
  EXPECT_TRUE(HearWithin(*recorder_, 5s, 200ms, [](auto s) { return !IsSilent(s); }))
      << "the loaded file does not play after a Speed step; " << programOutput();
}

TEST_F(LongLoad, AnotherSelectionPlaysAtOnceAndTheLoadIsAbandoned) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StartLargeLoad());
  ASSERT_TRUE(program_->input().keys({"Down"}));
  const auto heardAfter = HearTone(*recorder_, 3s, 500);
  ASSERT_TRUE(heardAfter) << "the third file was not heard; " << programOutput();
  std::cout << "the next file heard " << Milliseconds(*heardAfter)
            << " ms after its selection, during the load\n";
  const std::uint64_t readThen = disk_->bytesRead();
  EXPECT_FALSE(LargeFileReadWhole()) << "the load ended first: the disk is not slow";
  EXPECT_TRUE(IsTone(RecordNext(*recorder_, 1000ms), 500)) << "the abandoned file played";
  EXPECT_LT(disk_->bytesRead(), readThen + (4 << 20)) << "the abandoned load read on";
  EXPECT_LE(pings_->worst(), Responsive) << "the window stopped answering during the load";
}

TEST_F(LongLoad, ACloseEndsTheProgramAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(StartLargeLoad());
  ASSERT_TRUE(program_->requestClose());
  const auto asked = Clock::now();
  EXPECT_EQ(program_->waitForExit(5s), std::optional<int>(0)) << programOutput();
  const auto took = Clock::now() - asked;
  // How soon is a figure (waveloop_long_work_figures), not a limit here: a busy machine may take
  // longer. That the close did not wait for the load is what the disk shows.
  std::cout << "ended " << Milliseconds(took) << " ms after the close request, during the load\n";
  EXPECT_FALSE(LargeFileReadWhole()) << "the close waited for the load";
}

}  // namespace
