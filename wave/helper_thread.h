#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// One thread kept for the lifetime of the program to take a share of a large edit, so that an
// effect uses both cores without starting a thread per call.
class HelperThread {
 public:
  HelperThread();
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Runs `there` on the helper and `here` on the calling thread; returns when both have finished.
  // One caller at a time (the window thread).
  void RunAlongside(const std::function<void()>& here, const std::function<void()>& there);

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void()>* task_ = nullptr;  // set while the helper has work
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

// The program's helper, made on first use.
HelperThread& EffectHelper();
