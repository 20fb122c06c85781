#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "playback/late_callbacks.h"

// What the device did since it was opened last.
struct SoundCounters {
  std::uint64_t callbacks = 0;
  std::uint64_t voiceFrames = 0;    // device frames supplied by a voice
  std::uint64_t lateCallbacks = 0;  // callbacks that came after the device must have run dry
  std::uint64_t missingFrames = 0;  // frames a playing voice could not supply (silence instead)
};

// The device's measurements, for the tests and benchmarks that wait on the sound or count its
// underruns, and for the supervisor, which takes a device whose callbacks stopped for lost. Per
// callback it costs one clock read and a few relaxed atomic additions.
class SoundMeter {
 public:
  // Before a device starts: its rate and buffer size, and counting from zero.
  void Start(int rate, std::size_t bufferFrames) {
    lateness_.emplace(rate, bufferFrames);
    Reset();
  }
  void Reset() { callbacks_ = voiceFrames_ = lateCallbacks_ = missingFrames_ = 0; }

  // Sound thread, once per callback that began at `began`, of `frames` frames, of which a voice
  // supplied `fromVoice` and `missing` were owed by a playing voice and not there.
  void Callback(LateCallbacks::Clock::time_point began, std::size_t frames, std::size_t fromVoice,
                std::size_t missing) {
    if (lateness_->Late(began, frames)) lateCallbacks_.fetch_add(1, std::memory_order_relaxed);
    callbacks_.fetch_add(1, std::memory_order_relaxed);
    voiceFrames_.fetch_add(fromVoice, std::memory_order_relaxed);
    missingFrames_.fetch_add(missing, std::memory_order_relaxed);
  }

  SoundCounters Read() const {
    return {callbacks_.load(), voiceFrames_.load(), lateCallbacks_.load(), missingFrames_.load()};
  }

 private:
  std::optional<LateCallbacks> lateness_;
  std::atomic<std::uint64_t> callbacks_{0};
  std::atomic<std::uint64_t> voiceFrames_{0};
  std::atomic<std::uint64_t> lateCallbacks_{0};
  std::atomic<std::uint64_t> missingFrames_{0};
};
