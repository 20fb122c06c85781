// The whole program with a real X server, real input and a real sound server whose output is
// recorded: what the user hears after each action.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cmath>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "listening.h"
#include "program_test.h"
#include "tone_analysis.h"

using namespace std::chrono_literals;

namespace {

using namespace listening;

constexpr double RecordRate = SinkRecorder::Rate;

// The servers, the recorder, a folder of tone files and the program started in it.
class ProgramWithSound : public ProgramTest {
 protected:
  void SetUp() override { Start(SoundServerKind::PulseAudio); }

  void Start(SoundServerKind server) { ASSERT_NO_FATAL_FAILURE(StartWithTwoTones(server)); }

  // Waits until the last `window` of the recording satisfies `heard`; false at the deadline.
  template <typename Predicate>
  bool hearWithin(std::chrono::milliseconds deadline, std::chrono::milliseconds window,
                  Predicate heard) {
    return HearWithin(*recorder_, deadline, window, heard).has_value();
  }

  // The next `length` of sound, recorded from now on.
  std::vector<float> recordNext(std::chrono::milliseconds length) {
    return RecordNext(*recorder_, length);
  }

  // Looping at `frequency`.
  static void ExpectPitch(std::span<const float> samples, double frequency) {
    ASSERT_GT(samples.size(), RecordRate / 4);
    // Player and recorder run on the sound server's one clock, so only the scan's 0.1 Hz steps
    // limit this.
    EXPECT_NEAR(DominantFrequency(samples, 100, 5000, RecordRate), frequency, 0.3);
  }

  // A tone that plays on without a click or a slip. (Not for a loop whose bytes the effects
  // rewrote: they leave the first sample byte as it was, and it sticks out at every restart.)
  // Judged only where the sound's timing is (JudgesSoundTiming).
  static void ExpectNoClicks(std::span<const float> samples, double frequency) {
    if (!JudgesSoundTiming) return;
    // An 8-bit step is 1/128 = 0.008 of full scale: a steady tone stays within about half that,
    // resampled or not. A sample slipped or repeated at 1000 Hz moves the wave by up to 0.11.
    EXPECT_LT(LargestDeviationFromSine(samples, frequency, RecordRate, 88), 0.02)
        << "clicks or slips in the loop at " << frequency << " Hz";
  }
};

// The same on each sound server a desktop may run, as the program reaches it.
class ProgramWithSoundOnEachServer : public ProgramWithSound,
                                     public testing::WithParamInterface<SoundServerKind> {
 protected:
  void SetUp() override { Start(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Servers, ProgramWithSoundOnEachServer, testing::ValuesIn(EverySoundServer),
                         SoundServerRowName);

TEST_P(ProgramWithSoundOnEachServer,
       SelectingPlaysTheToneSpeedStepSlowsItStopSilencesAndCloseEndsIt) {
  // Nothing plays before a file is selected.
  const auto before = recordNext(300ms);
  EXPECT_TRUE(IsSilent(before)) << "sound before any selection";

  ASSERT_TRUE(program_->clickFirstRow(controls::File1));
  ASSERT_TRUE(hearWithin(5s, 200ms, [](auto s) { return IsTone(s, 1000); }))
      << "no 1000 Hz tone after selecting its file; " << programOutput();
  const auto loop = recordNext(1500ms);
  ExpectPitch(loop, 1000);
  ExpectNoClicks(loop, 1000);
  EXPECT_NEAR(PeakToneAmplitude(loop, 1000, RecordRate), FullToneAmplitude,
              0.03 * FullToneAmplitude);

  // Speed 40 -> 41: byte 25 becomes 0x29, 22050 Hz becomes 0x2922 = 10530 Hz.
  constexpr double Slowed = 1000 * 10530.0 / 22050.0;  // 477.55 Hz
  ASSERT_TRUE(program_->clickRightArrow(controls::HScroll1));
  ASSERT_TRUE(hearWithin(3s, 200ms, [&](auto s) { return IsTone(s, Slowed) && !IsTone(s, 1000); }))
      << "no " << Slowed << " Hz after one step of the Speed bar; " << programOutput();
  const auto slowed = recordNext(1500ms);
  ExpectPitch(slowed, Slowed);
  ExpectNoClicks(slowed, Slowed);

  ASSERT_TRUE(program_->clickCentre(controls::Command1));
  ASSERT_TRUE(hearWithin(2s, 100ms, IsSilent)) << "still sound after Stop; " << programOutput();
  EXPECT_TRUE(IsSilent(recordNext(700ms))) << "sound came back after Stop";

  // Clicking the selected entry again changes nothing: the loop stays stopped.
  ASSERT_TRUE(program_->clickFirstRow(controls::File1));
  EXPECT_TRUE(IsSilent(recordNext(500ms))) << "clicking the selected file again played it";

  // The next file plays at its own rate, though the Speed bar stands at 41.
  ASSERT_TRUE(program_->input().keys({"Down"}));
  ASSERT_TRUE(hearWithin(5s, 200ms, [](auto s) { return IsTone(s, 750); }))
      << "no 750 Hz tone after Down to the second file; " << programOutput();
  ExpectPitch(recordNext(1000ms), 750);

  // Closing while a loop plays ends the program, with status 0.
  ASSERT_TRUE(program_->requestClose());
  EXPECT_EQ(program_->waitForExit(5s), std::optional<int>(0)) << programOutput();
}

// The properties of each stream in pactl's long list of sink inputs, by key.
std::vector<std::map<std::string, std::string>> StreamProperties(const QByteArray& list) {
  std::vector<std::map<std::string, std::string>> streams;
  static const QRegularExpression property(R"re(^\t\t([\w.-]+) = "(.*)"$)re");
  for (const QByteArray& line : list.split('\n')) {
    if (line.startsWith("Sink Input #")) streams.emplace_back();
    const QRegularExpressionMatch match = property.match(QString::fromUtf8(line));
    if (match.hasMatch() && !streams.empty())
      streams.back()[match.captured(1).toStdString()] = match.captured(2).toStdString();
  }
  return streams;
}

// A volume mixer lists the stream by the program's name and icon, and by the file that plays: the
// one chosen last, also when it was chosen while another played.
TEST_P(ProgramWithSoundOnEachServer, ThePlayingStreamIsListedUnderTheProgramAndTheFile) {
  const auto expectListedAs = [&](const std::string& fileName) {
    const auto list = sound_->pactl({"list", "sink-inputs"});
    ASSERT_TRUE(list);
    const auto streams = StreamProperties(*list);
    ASSERT_EQ(streams.size(), 1U) << list->toStdString();
    const std::map<std::string, std::string> expected = {
        {"application.name", "Waveloop"},
        {"application.id", WAVELOOP_APP_ID},
        {"application.icon_name", WAVELOOP_APP_ID},
        {"media.name", fileName},
        {"media.role", "music"},
    };
    for (const auto& [key, value] : expected) {
      const auto found = streams[0].find(key);
      EXPECT_TRUE(found != streams[0].end() && found->second == value)
          << key << " is not \"" << value << "\" in " << list->toStdString();
    }
  };

  ASSERT_TRUE(program_->clickFirstRow(controls::File1));
  ASSERT_TRUE(hearWithin(5s, 200ms, [](auto s) { return IsTone(s, 1000); }))
      << "no 1000 Hz tone after selecting its file; " << programOutput();
  ASSERT_NO_FATAL_FAILURE(expectListedAs("tone-a-1000Hz.wav"));

  ASSERT_TRUE(program_->input().keys({"Down"}));
  ASSERT_TRUE(hearWithin(5s, 200ms, [](auto s) { return IsTone(s, 750); }))
      << "no 750 Hz tone after Down to the second file; " << programOutput();
  ASSERT_NO_FATAL_FAILURE(expectListedAs("tone-b-750Hz.wav"));
}

// The tone's amplitude after the Volume bar's steps 99, 98, ..., 100 - steps, each scaling the
// bytes the previous step left and rounding them (halves to even), as the program's rule does.
double VolumeStepsGain(const std::vector<std::uint8_t>& tone, int steps, double frequency) {
  std::vector<double> bytes(tone.begin(), tone.end());
  for (int percent = 99; percent > 99 - steps; --percent)
    for (double& b : bytes) b = std::nearbyint(b * percent / 100);
  const std::vector<float> before(tone.begin(), tone.end());
  const std::vector<float> after(bytes.begin(), bytes.end());
  return ToneAmplitude(after, frequency, FileRate) / ToneAmplitude(before, frequency, FileRate);
}

TEST_F(ProgramWithSound, KeyboardSelectionAndVolumeStepsCompoundAndAReloadUndoesThem) {
  ASSERT_TRUE(program_->focusWindow());
  // The list has the focus at start: Down selects the first entry.
  ASSERT_TRUE(program_->input().keys({"Down"}));
  ASSERT_TRUE(hearWithin(5s, 200ms, [](auto s) { return IsTone(s, 1000); }))
      << "no 1000 Hz tone after Down in the list; " << programOutput();
  const double start = PeakToneAmplitude(recordNext(1000ms), 1000, RecordRate);

  // Ten steps left of the Volume bar: 100 -> 90, each step rescaling what the last one left.
  constexpr int Steps = 10;
  for (int i = 0; i < Steps; ++i) ASSERT_TRUE(program_->clickLeftArrow(controls::HScroll2));
  const double expected = VolumeStepsGain(OneSecondTone(1000), Steps, 1000);  // about 0.565
  // The edits reach the loop as it plays; wait until the level has settled near its end value.
  ASSERT_TRUE(hearWithin(
      3s, 300ms,
      [&](auto s) { return PeakToneAmplitude(s, 1000, RecordRate) < (expected + 0.02) * start; }))
      << "the level did not fall to " << expected << " of the start; " << programOutput();
  const auto quieter = recordNext(1000ms);
  // Rounding is in the expected gain already; 2 % covers the recording's measurement.
  EXPECT_NEAR(PeakToneAmplitude(quieter, 1000, RecordRate) / start, expected, 0.02);
  ExpectPitch(quieter, 1000);

  // Clicking the selected entry again changes nothing: no reload, so the level stays low.
  ASSERT_TRUE(program_->clickFirstRow(controls::File1));
  EXPECT_NEAR(PeakToneAmplitude(recordNext(700ms), 1000, RecordRate) / start, expected, 0.02)
      << "clicking the selected file again reloaded it";

  // Down selects the next file: it is read afresh and plays at its own rate and full level.
  ASSERT_TRUE(program_->input().keys({"Down"}));
  ASSERT_TRUE(hearWithin(5s, 200ms, [](auto s) { return IsTone(s, 750); }))
      << "no 750 Hz tone after Down to the second file; " << programOutput();
  const auto second = recordNext(1000ms);
  ExpectPitch(second, 750);
  EXPECT_NEAR(PeakToneAmplitude(second, 750, RecordRate) / start, 1.0, 0.03);

  // Back to the first file: read afresh from disk, so the volume steps are undone.
  ASSERT_TRUE(program_->input().keys({"Up"}));
  ASSERT_TRUE(hearWithin(5s, 200ms, [](auto s) { return IsTone(s, 1000); }))
      << "no 1000 Hz tone after Up to the first file; " << programOutput();
  EXPECT_NEAR(PeakToneAmplitude(recordNext(1000ms), 1000, RecordRate) / start, 1.0, 0.03)
      << "the first file did not come back at its full level";

  ASSERT_TRUE(program_->requestClose());
  EXPECT_EQ(program_->waitForExit(5s), std::optional<int>(0)) << programOutput();
}

}  // namespace
