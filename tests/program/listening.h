#pragma once

// What a test hears in a private sound server's recording: the tones its files play, silence, and
// waiting for either.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "private_servers.h"
#include "tone_analysis.h"
#include "tone_file.h"

namespace listening {

using Clock = std::chrono::steady_clock;

inline constexpr std::uint32_t FileRate = 22050;
inline constexpr int ToneLevel = 100;  // peak of the tones around the mid byte 128
// Recorded level of a byte amplitude: 8-bit samples span -128 to 127 around 128.
inline constexpr double FullToneAmplitude = ToneLevel / 128.0;
inline constexpr double Silence = 1e-3;  // the null sink records exact zeros when nothing plays

// Whether the sound's timing is judged: its continuity (clicks, slips, dropouts). Not under the
// sanitizers, which slow the program so much that its loop can drop out.
#ifdef WAVELOOP_SANITIZED
inline constexpr bool JudgesSoundTiming = false;
#else
inline constexpr bool JudgesSoundTiming = true;
#endif

// One second of tone at 22050 Hz: a whole number of periods for 1000 Hz and 750 Hz, so the loop
// has no seam.
inline std::vector<std::uint8_t> OneSecondTone(double frequency) {
  return ToneSamples(frequency, ToneLevel, FileRate, FileRate);
}

inline bool WriteTone(const QString& path, double frequency) {
  return WriteMonoWave(path, FileRate, 8, OneSecondTone(frequency));
}

inline bool IsTone(std::span<const float> samples, double frequency) {
  return ToneAmplitude(samples, frequency, SinkRecorder::Rate) > 0.5 * FullToneAmplitude;
}

inline bool IsSilent(std::span<const float> samples) { return AcRms(samples) < Silence; }

// Waits until the last `window` of what `recorder` heard satisfies `heard`; the time it took, or
// nullopt at the deadline.
template <typename Predicate>
std::optional<Clock::duration> HearWithin(const SinkRecorder& recorder,
                                          std::chrono::milliseconds deadline,
                                          std::chrono::milliseconds window, Predicate heard) {
  const auto start = Clock::now();
  const std::size_t from = recorder.recordedSamples();
  const auto windowSamples = static_cast<std::size_t>(window.count() * SinkRecorder::Rate / 1000);
  const bool found = PollUntil(deadline, [&] {
    if (recorder.recordedSamples() < from + windowSamples) return false;
    const auto samples = recorder.lastSamples(window);
    return heard(std::span<const float>(samples));
  });
  if (!found) return std::nullopt;
  return Clock::now() - start;
}

inline std::optional<Clock::duration> HearTone(const SinkRecorder& recorder,
                                               std::chrono::milliseconds deadline,
                                               double frequency) {
  using namespace std::chrono_literals;
  return HearWithin(recorder, deadline, 200ms,
                    [frequency](auto s) { return IsTone(s, frequency); });
}

inline std::optional<Clock::duration> HearSilence(const SinkRecorder& recorder,
                                                  std::chrono::milliseconds deadline) {
  using namespace std::chrono_literals;
  return HearWithin(recorder, deadline, 100ms, [](auto s) { return IsSilent(s); });
}

// The next `length` of sound, recorded from now on. Where the sound's timing is not judged, only
// its longest part without a dropout (2 ms or more of nothing): the pitch and level measured on it
// are then the program's, not those of a gap that a slowed program left.
inline std::vector<float> RecordNext(const SinkRecorder& recorder,
                                     std::chrono::milliseconds length) {
  using namespace std::chrono_literals;
  const std::size_t start = recorder.recordedSamples();
  const auto wanted = static_cast<std::size_t>(length.count() * SinkRecorder::Rate / 1000);
  PollUntil(length + 3s, [&] { return recorder.recordedSamples() >= start + wanted; });
  auto samples = recorder.samplesFrom(start);
  samples.resize(std::min(samples.size(), wanted));
  if (JudgesSoundTiming) return samples;
  constexpr auto DropoutSamples = static_cast<std::size_t>(SinkRecorder::Rate / 500);
  const std::span<const float> measurable = LongestStretchWithoutDropout(samples, DropoutSamples);
  return {measurable.begin(), measurable.end()};
}

// After a failed test, what was heard goes to the artifacts folder, named after the test.
inline void SaveHeardOnFailure(const SinkRecorder* recorder) {
  if (!recorder || !testing::Test::HasFailure()) return;
  QDir().mkpath(WAVELOOP_ARTIFACTS);
  QString name = testing::UnitTest::GetInstance()->current_test_info()->name();
  name.replace('/', '-');  // parameterised tests' names
  recorder->saveAsWave(QString(WAVELOOP_ARTIFACTS) + "/heard-" + name + ".wav");
}

}  // namespace listening
