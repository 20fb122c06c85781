// The whole program while its sound server has a desktop's normal life: killed and started again,
// not there yet when the program starts, hung (SIGSTOP), or told to play to another sink. The
// sound must come back by itself, and the window must answer throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>

#include "listening.h"
#include "program_test.h"
#include "tone_analysis.h"
#include "window_ping.h"

using namespace std::chrono_literals;
using namespace listening;

namespace {

// A window manager takes a client for hung when pings go unanswered for seconds; a user notices
// far less. Every ping is answered within this.
constexpr auto Responsive = 100ms;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

class SoundServerLife : public ProgramTest {
 protected:
  // The servers, a recorder of the sink, two tone files, and the program, whose window is pinged
  // from then on. With `programSocket` false the program finds no sound server at first.
  void Start(bool programSocket, SoundServerKind server = SoundServerKind::PulseAudio) {
    ASSERT_TRUE(folder_.isValid());
    ASSERT_TRUE(WriteTone(folder_.filePath("tone-a-1000Hz.wav"), 1000));
    ASSERT_TRUE(WriteTone(folder_.filePath("tone-b-750Hz.wav"), 750));
    ASSERT_NO_FATAL_FAILURE(StartServers(programSocket, server));
    ASSERT_NO_FATAL_FAILURE(ListenAfresh());
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    pings_ = std::make_unique<WindowPingWatch>(x_.display(), program_->window());
    ASSERT_TRUE(pings_->ready()) << "the window does not answer pings";
  }

  // A new recorder on a sink that plays in real time from now on (after a server's start).
  void ListenAfresh() { StartRecorder(/*restartSink=*/true); }

  // The first file's 1000 Hz tone, judged over 100 ms so that the time until it is heard again is
  // measured closely.
  std::optional<Clock::duration> HearFirstTone(std::chrono::milliseconds deadline) {
    return HearWithin(*recorder_, deadline, 100ms, [](auto s) { return IsTone(s, 1000); });
  }

  std::unique_ptr<WindowPingWatch> pings_;
};

// The same life on each sound server a desktop may run, as the program reaches it. On PipeWire
// all its processes (PipeWire, WirePlumber, pipewire-pulse) die, hang and come back together.
class SoundServerLifeOnEachServer : public SoundServerLife,
                                    public testing::WithParamInterface<SoundServerKind> {
 protected:
  void Start(bool programSocket) { SoundServerLife::Start(programSocket, GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Servers, SoundServerLifeOnEachServer, testing::ValuesIn(EverySoundServer),
                         SoundServerRowName);

TEST_P(SoundServerLifeOnEachServer, ALoopIsHeardAgainWithinTwoSecondsOfTheServersReturn) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  ASSERT_TRUE(program_->clickFirstRow(controls::File1));
  ASSERT_TRUE(HearFirstTone(5s)) << "no tone after selecting its file; " << programOutput();

  constexpr int Restarts = 3;
  for (int restart = 1; restart <= Restarts; ++restart) {
    ASSERT_TRUE(sound_->killAndStart(false)) << sound_->failure().toStdString();
    ASSERT_NO_FATAL_FAILURE(ListenAfresh());
    ASSERT_TRUE(sound_->openProgramSocket());  // the server is back for the program from here
    const auto heardAfter = HearFirstTone(2s);
    ASSERT_TRUE(heardAfter) << "restart " << restart << ": no tone 2 s after the server came back; "
                            << programOutput();
    std::cout << "restart " << restart << ": tone heard " << Milliseconds(*heardAfter)
              << " ms after the server came back\n";
  }
  EXPECT_LE(pings_->worst(), Responsive) << "the window stopped answering";

  const std::string said = program_->standardError().toStdString();
  std::size_t lost = 0;
  for (std::size_t at = said.find("sound lost"); at != std::string::npos;
       at = said.find("sound lost", at + 1))
    ++lost;
  EXPECT_EQ(lost, std::size_t{Restarts}) << said;
  EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 2 * Restarts)
      << "a line per retry: " << said;

  ASSERT_TRUE(program_->requestClose());
  EXPECT_EQ(program_->waitForExit(5s), std::optional<int>(0)) << programOutput();
}

TEST_P(SoundServerLifeOnEachServer, AServerThatComesUpAfterTheProgramIsHeardWithinTwoSeconds) {
  ASSERT_NO_FATAL_FAILURE(Start(false));
  ASSERT_TRUE(program_->clickFirstRow(controls::File1));
  SleepFor(1500ms);  // the program has tried and failed, and tries again on its own
  EXPECT_LT(AcRms(recorder_->lastSamples(1000ms)), Silence);

  ASSERT_TRUE(sound_->openProgramSocket());
  const auto heardAfter = HearFirstTone(2s);
  ASSERT_TRUE(heardAfter) << "no tone 2 s after the server came up; " << programOutput();
  std::cout << "tone heard " << Milliseconds(*heardAfter) << " ms after the server came up\n";
  const std::string said = program_->standardError().toStdString();
  EXPECT_NE(said.find("waveloop: no sound"), std::string::npos) << said;
  EXPECT_NE(said.find("waveloop: sound is back"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;

  ASSERT_TRUE(program_->requestClose());
  EXPECT_EQ(program_->waitForExit(5s), std::optional<int>(0)) << programOutput();
}

TEST_P(SoundServerLifeOnEachServer, AHungServerNeverHoldsTheWindowNorItsClose) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  ASSERT_TRUE(program_->clickFirstRow(controls::File1));
  ASSERT_TRUE(HearFirstTone(5s)) << "no tone after selecting its file; " << programOutput();

  ASSERT_TRUE(sound_->pause());
  pings_->reset();
  // Every kind of call the window makes: a stop, a restart at a new speed, the effects, and a
  // selection that loads and plays another file.
  ASSERT_TRUE(program_->clickCentre(controls::Command1));
  ASSERT_TRUE(program_->clickRightArrow(controls::HScroll1));
  ASSERT_TRUE(program_->clickCentre(controls::Command2));
  ASSERT_TRUE(program_->clickCentre(controls::Command3));
  ASSERT_TRUE(program_->clickLeftArrow(controls::HScroll2));
  ASSERT_TRUE(program_->clickFirstRow(controls::File1));  // selected already: only the focus moves
  ASSERT_TRUE(program_->input().keys({"Down"}));
  SleepFor(500ms);
  EXPECT_LE(pings_->worst(), Responsive) << "the window waited for the hung server";
  EXPECT_GT(pings_->answered(), 5);
  std::cout << "slowest of " << pings_->answered()
            << " pings with the server hung: " << pings_->worst().count() << " ms\n";

  ASSERT_TRUE(program_->requestClose());
  const auto asked = Clock::now();
  EXPECT_EQ(program_->waitForExit(1s), std::optional<int>(0)) << programOutput();
  std::cout << "ended " << Milliseconds(Clock::now() - asked) << " ms after the close request\n";

  // Once the server runs again, nothing of the program is left playing on it.
  ASSERT_TRUE(sound_->resume());
  EXPECT_TRUE(PollUntil(5s, [&] {
    const auto inputs = sound_->pactl({"list", "short", "sink-inputs"});
    return inputs && inputs->trimmed().isEmpty();
  })) << "a stream of the program outlived it";
}

TEST_P(SoundServerLifeOnEachServer, ClosingWithAHungServerBeforeAnySelectionEndsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  ASSERT_TRUE(sound_->pause());
  ASSERT_TRUE(program_->requestClose());
  EXPECT_EQ(program_->waitForExit(1s), std::optional<int>(0)) << programOutput();
  ASSERT_TRUE(sound_->resume());
}

TEST_F(SoundServerLife, ALoopFollowsTheDefaultSinkToAnother) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  ASSERT_TRUE(program_->clickFirstRow(controls::File1));
  ASSERT_TRUE(HearFirstTone(5s)) << "no tone after selecting its file; " << programOutput();

  ASSERT_TRUE(sound_->pactl({"load-module", "module-null-sink", "sink_name=other"}));
  SinkRecorder other(*sound_, "other");
  ASSERT_TRUE(other.ready()) << other.failure().toStdString();
  ASSERT_TRUE(sound_->pactl({"set-default-sink", "other"}));
  EXPECT_TRUE(HearWithin(other, 5s, 100ms, [](auto s) { return IsTone(s, 1000); }))
      << "the tone did not move to the new default sink; " << programOutput();
  // The old sink's recorder cannot tell: the server moves it to the new default's monitor too.
  // The program's one stream is on the new sink.
  const auto sinks = sound_->pactl({"list", "short", "sinks"});
  const auto inputs = sound_->pactl({"list", "short", "sink-inputs"});
  ASSERT_TRUE(sinks && inputs);
  QByteArray otherIndex;
  for (const QByteArray& line : sinks->split('\n'))
    if (line.split('\t').value(1) == "other") otherIndex = line.split('\t').value(0);
  ASSERT_FALSE(otherIndex.isEmpty()) << sinks->toStdString();
  const QList<QByteArray> streams = inputs->trimmed().split('\n');
  ASSERT_EQ(streams.size(), 1) << inputs->toStdString();
  EXPECT_EQ(streams[0].split('\t').value(1), otherIndex)
      << sinks->toStdString() << inputs->toStdString();

  ASSERT_TRUE(program_->requestClose());
  EXPECT_EQ(program_->waitForExit(5s), std::optional<int>(0)) << programOutput();
}

}  // namespace
