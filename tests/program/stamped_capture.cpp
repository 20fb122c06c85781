/*
 * Records from a PulseAudio-protocol server through the simple API on a reader thread. The thread
 * reads one stereo float block at a time, stamps it with its arrival time, averages the two
 * channels and appends the result under mutex_. Every accessor takes the same mutex, so a test
 * thread can query the capture while recording goes on. The destructor sets stopping_ and joins
 * the thread; the thread owns the stream and frees it.
 */
#include "stamped_capture.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>

StampedCapture::StampedCapture(const QString& serverAddress, const QString& monitor, int rate,
                               std::size_t blockFrames)
    : rate_(rate), blockFrames_(blockFrames) {
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(rate), 2};
  // For example, 64 frames give 64 × 2 × 4 = 512 bytes.
  const auto blockBytes = static_cast<std::uint32_t>(blockFrames * 2 * sizeof(float));
  // Only fragsize matters for a recording: the server sends each fragment as soon as it has it.
  pa_buffer_attr attributes{};
  // -1 leaves the playback-only fields to the server's defaults.
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = static_cast<std::uint32_t>(-1);
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = static_cast<std::uint32_t>(-1);
  attributes.fragsize = blockBytes;
  int error = 0;
  pa_simple* stream = pa_simple_new(serverAddress.toLocal8Bit().constData(), "latency figures",
                                    PA_STREAM_RECORD, monitor.toLocal8Bit().constData(),
                                    "stamped capture", &spec, nullptr, &attributes, &error);
  if (!stream) {
    failure_ = QString("cannot record %1: %2").arg(monitor, pa_strerror(error));
    return;
  }
  // When pa_simple_new fails, no thread starts, so the destructor's joinable check skips the join.
  reader_ = std::thread([this, stream] { record(stream); });
}

StampedCapture::~StampedCapture() {
  {
    MutexLock lock(mutex_);
    // The thread sees the flag only after its current read returns, so the join waits for at most
    // one block or a failed read.
    stopping_ = true;
  }
  if (reader_.joinable()) reader_.join();
}

void StampedCapture::record(pa_simple* stream) {
  std::vector<float> block(blockFrames_ * 2);
  while (true) {
    int error = 0;
    if (pa_simple_read(stream, block.data(), block.size() * sizeof(float), &error) < 0) break;
    const Clock::time_point arrived = Clock::now();
    // Asked here, between reads: the simple API serves one call at a time.
    std::optional<std::chrono::microseconds> latency;
    // Latency is asked for once, after about a second of blocks. For example, rate 48000 with
    // 64-frame blocks gives 750, so the query happens on the read that brings the 750th block.
    if (blocks() + 1 == static_cast<std::size_t>(rate_) / blockFrames_) {
      const pa_usec_t reported = pa_simple_get_latency(stream, &error);
      if (reported != static_cast<pa_usec_t>(-1)) latency = std::chrono::microseconds(reported);
    }
    MutexLock lock(mutex_);
    // A block read after the stop request is dropped, and leaving the loop frees the stream.
    if (stopping_) break;
    if (latency) latency_ = latency;
    for (std::size_t i = 0; i < blockFrames_; ++i)
      samples_.push_back((block[2 * i] + block[2 * i + 1]) / 2);
    // There is one stamp per block, so block k's samples sit at [k × blockFrames, (k + 1) ×
    // blockFrames).
    arrivals_.push_back(arrived);
  }
  pa_simple_free(stream);
}

std::size_t StampedCapture::blocks() const {
  MutexLock lock(mutex_);
  return arrivals_.size();
}

StampedCapture::Clock::time_point StampedCapture::arrival(std::size_t block) const {
  MutexLock lock(mutex_);
  // at throws for a block that has not arrived yet.
  return arrivals_.at(block);
}

std::size_t StampedCapture::firstBlockAfter(Clock::time_point moment) const {
  MutexLock lock(mutex_);
  // upper_bound works because stamps are appended in steady-clock order. A block stamped exactly
  // at `moment` does not count as after it.
  return static_cast<std::size_t>(std::upper_bound(arrivals_.begin(), arrivals_.end(), moment) -
                                  arrivals_.begin());
}

std::vector<float> StampedCapture::samples(std::size_t from, std::size_t to) const {
  MutexLock lock(mutex_);
  // `to` is clamped to the blocks received so far, and an empty or reversed range yields no
  // samples.
  to = std::min(to, arrivals_.size());
  if (from >= to) return {};
  return {samples_.begin() + static_cast<std::ptrdiff_t>(from * blockFrames_),
          samples_.begin() + static_cast<std::ptrdiff_t>(to * blockFrames_)};
}

std::optional<std::chrono::microseconds> StampedCapture::reportedLatency() const {
  MutexLock lock(mutex_);
  return latency_;
}
