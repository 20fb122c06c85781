#pragma once

#include <QString>
#include <chrono>
#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include "wave/annotated_mutex.h"

// Records a sound server's null sink through its monitor in small blocks, each stamped with the
// moment it arrived (steady_clock), so that what is heard can be timed against an input event on
// the same clock. libpulse's simple API with a fragment of one block and an adjusted latency keeps
// the capture's own delay to about a block; on PipeWire through pipewire-pulse, whose smallest
// quantum for its clients is 256 frames, blocks arrive in bursts of a quantum. The samples are
// float, the mean of the two channels, at the sink's own rate (no conversion on the way).
class StampedCapture {
 public:
  using Clock = std::chrono::steady_clock;

  StampedCapture(const QString& serverAddress, const QString& monitor, int rate,
                 std::size_t blockFrames);
  ~StampedCapture();
  StampedCapture(const StampedCapture&) = delete;
  StampedCapture& operator=(const StampedCapture&) = delete;

  bool ready() const { return failure_.isEmpty(); }
  QString failure() const { return failure_; }
  int rate() const { return rate_; }
  std::size_t blockFrames() const { return blockFrames_; }

  std::size_t blocks() const;
  Clock::time_point arrival(std::size_t block) const;
  // The first block that arrived after `moment`: blocks() when none has yet.
  std::size_t firstBlockAfter(Clock::time_point moment) const;
  // The samples of blocks `from` up to (not including) `to`.
  std::vector<float> samples(std::size_t from, std::size_t to) const;
  // The capture's own delay as the server reported it after the first second, when it has.
  std::optional<std::chrono::microseconds> reportedLatency() const;

 private:
  void record(struct pa_simple* stream);

  int rate_;
  std::size_t blockFrames_;
  QString failure_;
  mutable Mutex mutex_;
  std::vector<float> samples_ GUARDED_BY(mutex_);
  std::vector<Clock::time_point> arrivals_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::optional<std::chrono::microseconds> latency_ GUARDED_BY(mutex_);
  std::thread reader_;
};
