#pragma once

#include <chrono>
#include <cstddef>

// Tells, from the clock, whether the device can have run dry before a callback: the device plays
// its frames at a steady rate, so by the time of a callback it has used at most the time since
// counting started times its rate. When that is more than every frame handed to it since, with one
// buffer of slack for the callback's own scheduling, the device had nothing left to play.
// After a late callback it starts counting afresh, as the device does after a dropout. Counting
// starts at the second callback: the device starts playing some time after the first (with
// PulseAudio the second came 0.7 s after it, while the server set up the stream).
class LateCallbacks {
 public:
  using Clock = std::chrono::steady_clock;

  LateCallbacks(int rate, std::size_t bufferFrames) : rate_(rate), bufferFrames_(bufferFrames) {}

  // Called at the start of each callback, which is about to hand `frames` frames to the device.
  bool Late(Clock::time_point now, std::size_t frames) {
    bool late = false;
    if (startingCallbacks_ > 0) {
      --startingCallbacks_;
    } else {
      const double played = std::chrono::duration<double>(now - anchor_).count() * rate_;
      late = played > static_cast<double>(handed_ + bufferFrames_);
      if (!late) {
        handed_ += frames;
        return false;
      }
    }
    anchor_ = now;
    handed_ = frames;
    return late;
  }

 private:
  int rate_;
  std::size_t bufferFrames_;
  int startingCallbacks_ = 2;
  Clock::time_point anchor_{};
  std::size_t handed_ = 0;  // frames handed to the device since anchor_
};
