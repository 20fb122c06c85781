#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

// One thread kept for the lifetime of the program to take a share of large work (an effect, a
// load) on the working thread, so that it uses both cores without starting a thread per call. It
// takes the priority of the thread that first asks for it.
class HelperThread {
 public:
  HelperThread();
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Runs `there` on the helper and `here` on the calling thread; returns when both have finished.
  // One caller at a time (the working thread). Neither may throw: the helper holds a reference to
  // `there` until it is done, so leaving early would leave it a dangling one (noexcept ends the
  // program instead).
  void RunAlongside(const std::function<void()>& here, const std::function<void()>& there) noexcept;

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void()>* task_ = nullptr;  // set while the helper has work
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

// Work smaller than this stays on the calling thread: waking the helper and waiting for it costs
// tens of microseconds, about what 1 MiB of the slowest effect takes.
inline constexpr std::size_t SmallestSplitWork = std::size_t{4} << 20;

// Runs `there` on the program's helper (made on first use) and `here` on the calling thread, and
// returns when both have finished; when no thread can be started (memory is short), runs both on
// the calling thread, `here` first.
void RunOnBothCores(const std::function<void()>& here, const std::function<void()>& there);
