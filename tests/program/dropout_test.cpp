// A machine that cannot keep the program's short sound buffer fed drops out once: the program says
// so once on standard error, opens its device again with a longer buffer, and plays on from where
// it was. A stall of the whole program (SIGSTOP, as a suspended or starved process has) is such a
// dropout on every sound server.
#include <gtest/gtest.h>
#include <signal.h>

#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <optional>

#include "listening.h"
#include "program_test.h"

using namespace std::chrono_literals;
using namespace listening;

namespace {

constexpr const char* GrowthLine = "waveloop: the sound dropped out; playing with a longer buffer";

class LongerBufferAfterDropout : public ProgramTest,
                                 public testing::WithParamInterface<SoundServerKind> {
 protected:
  int growthLines() const { return static_cast<int>(program_->standardError().count(GrowthLine)); }

  // Stops every thread of the program for longer than its buffer lasts, then lets it go on.
  void Stall() {
    const auto pid = static_cast<pid_t>(program_->processId());
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    SleepFor(300ms);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
  }

  bool HearFirstTone() {
    return HearWithin(*recorder_, 5s, 200ms, [](auto s) { return IsTone(s, 1000); }).has_value();
  }

  // The latency of the program's stream on the server, in ms, where the server shows it: on
  // PulseAudio the most of its buffer latency over a few readings (what the server holds of it
  // now, which swings between about half and all of what the stream asked for), on PipeWire the
  // node latency a stream of its own asked for. (Through pipewire-pulse the server sets a latency
  // of its own and shows no buffer latency.)
  std::optional<double> streamLatencyMs() const {
    std::optional<double> most;
    for (int reading = 0; reading < 10; ++reading) {
      const std::optional<QByteArray> list = sound_->pactl({"list", "sink-inputs"});
      if (!list) return std::nullopt;
      const QString text = QString::fromUtf8(*list);
      std::optional<double> latency;
      if (GetParam() == SoundServerKind::PulseAudio) {
        const auto match = QRegularExpression("Buffer Latency: (\\d+) usec").match(text);
        if (match.hasMatch()) latency = match.captured(1).toDouble() / 1000;
      } else if (GetParam() == SoundServerKind::PipeWireNative) {
        const auto match = QRegularExpression("node.latency = \"(\\d+)/(\\d+)\"").match(text);
        if (match.hasMatch())
          latency = match.captured(1).toDouble() * 1000 / match.captured(2).toDouble();
      }
      if (!latency) return std::nullopt;
      most = std::max(most.value_or(0.0), *latency);
      SleepFor(30ms);
    }
    return most;
  }
};

INSTANTIATE_TEST_SUITE_P(Servers, LongerBufferAfterDropout, testing::ValuesIn(EverySoundServer),
                         SoundServerRowName);

TEST_P(LongerBufferAfterDropout, SaysSoOnceAndPlaysOnWithMoreLatency) {
  ASSERT_NO_FATAL_FAILURE(StartWithTwoTones(GetParam()));
  ASSERT_TRUE(program_->clickFirstRow(controls::File1));
  ASSERT_TRUE(HearFirstTone()) << "no tone after selecting a file; " << programOutput();
  // A stream just opened is left to settle before its dropouts count.
  SleepFor(1500ms);

  ASSERT_NO_FATAL_FAILURE(Stall());
  ASSERT_TRUE(PollUntil(5s, [&] { return growthLines() > 0; }))
      << "nothing said after a dropout; " << programOutput();
  ASSERT_TRUE(HearFirstTone()) << "the loop did not come back after the dropout; "
                               << programOutput();
  SleepFor(1500ms);
  const std::optional<double> longLatency = streamLatencyMs();

  // The longer buffer is kept: a second stall is a dropout, but the buffer does not grow again.
  ASSERT_NO_FATAL_FAILURE(Stall());
  ASSERT_TRUE(HearFirstTone()) << "the loop did not come back after the second dropout; "
                               << programOutput();
  SleepFor(1500ms);
  EXPECT_EQ(growthLines(), 1) << programOutput();

  if (GetParam() != SoundServerKind::PipeWireThroughPulse) {
    ASSERT_TRUE(longLatency) << "the server shows no latency of the stream";
    // Before the stall the stream may already have grown on a busy machine; after it, it must
    // have. The first buffer's 1024 frames read at most 23 ms; 2048 frames read 34.8 ms here at
    // 44.1 kHz (three quarters of them; 32 ms at 48 kHz), and the most of the readings is taken.
    EXPECT_GE(*longLatency, 28.0);
  }

  ASSERT_TRUE(program_->requestClose());
  EXPECT_EQ(program_->waitForExit(5s), std::optional<int>(0)) << programOutput();
}

}  // namespace
