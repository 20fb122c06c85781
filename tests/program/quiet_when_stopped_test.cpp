// A program left open with nothing playing holds no stream on the sound server, so the server can
// suspend its sink (a laptop's sound card, a Bluetooth headset), and its threads sleep; the next
// play call is heard as the first one was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdint>
#include <iostream>

#include "listening.h"
#include "program_test.h"

using namespace std::chrono_literals;

namespace {

using namespace listening;

// How many times the threads of process `pid` have been switched in so far (each wakeup counts
// once): the sum over its threads of both kinds of context switch.
std::uint64_t ContextSwitches(qint64 pid) {
  std::uint64_t switches = 0;
  const QDir tasks(QString("/proc/%1/task").arg(pid));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile status(tasks.filePath(task + "/status"));
    if (!status.open(QIODevice::ReadOnly)) continue;  // a thread that just ended
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("voluntary_ctxt_switches:") ||
          line.startsWith("nonvoluntary_ctxt_switches:")) {
        switches += line.split(':').value(1).trimmed().toULongLong();
      }
    }
  }
  return switches;
}

class QuietWhenStopped : public ProgramTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartWithTwoTones()); }

  // The streams the program has on the server now: one line each.
  int programStreams() const {
    const std::optional<QByteArray> list = sound_->pactl({"list", "short", "sink-inputs"});
    EXPECT_TRUE(list.has_value()) << "pactl failed";
    return list ? static_cast<int>(list->trimmed().isEmpty() ? 0 : list->trimmed().count('\n') + 1)
                : -1;
  }
};

TEST_F(QuietWhenStopped, StopReleasesTheStreamTheThreadsSleepAndTheNextPlayIsHeard) {
  ASSERT_TRUE(program_->clickFirstRow(controls::File1));
  ASSERT_TRUE(HearWithin(*recorder_, 5s, 200ms, [](auto s) { return IsTone(s, 1000); }))
      << "no tone after selecting a file; " << programOutput();
  EXPECT_EQ(programStreams(), 1) << "no stream on the server while the loop plays";

  ASSERT_TRUE(program_->clickCentre(controls::Command1));
  const auto stopped = std::chrono::steady_clock::now();
  ASSERT_TRUE(PollUntil(10s, [&] { return programStreams() == 0; }))
      << "the program still holds a stream 10 s after Stop; " << programOutput();
  const auto released = std::chrono::steady_clock::now() - stopped;
  std::cout << "stream released "
            << std::chrono::duration_cast<std::chrono::milliseconds>(released).count()
            << " ms after Stop\n";

  // A running stream wakes the program hundreds of times a second; asleep, it wakes only for
  // what the desktop sends it (none of which this test sends).
  const qint64 pid = program_->processId();
  const std::uint64_t before = ContextSwitches(pid);
  SleepFor(5s);
  const std::uint64_t wakeups = ContextSwitches(pid) - before;
  std::cout << "wakeups in 5 s after the stream was released: " << wakeups << "\n";
  EXPECT_LT(wakeups, 25u) << "the program does not sleep while nothing plays";

  // The next file opens a stream again and is heard. (Clicking the selected entry only gives the
  // list the focus back: it does not play it again.)
  ASSERT_TRUE(program_->clickFirstRow(controls::File1));
  ASSERT_TRUE(program_->input().keys({"Down"}));
  ASSERT_TRUE(HearWithin(*recorder_, 5s, 200ms, [](auto s) { return IsTone(s, 750); }))
      << "no tone after selecting the next file; " << programOutput();

  ASSERT_TRUE(program_->requestClose());
  EXPECT_EQ(program_->waitForExit(5s), std::optional<int>(0)) << programOutput();
}

}  // namespace
