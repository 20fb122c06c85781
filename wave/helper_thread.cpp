/*
 * Hands one task at a time to a long-lived thread. A non-null task_ means work is pending or
 * running, and the helper clears it under the mutex to report completion. RunOnBothCores builds
 * the helper on first use and runs both tasks inline when no thread can be started.
 */
#include "wave/helper_thread.h"

#include <system_error>

HelperThread::HelperThread() : thread_([this] { Serve(); }) {}

HelperThread::~HelperThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void HelperThread::RunAlongside(const std::function<void()>& here,
                                const std::function<void()>& there) noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = &there;
  }
  wake_.notify_one();
  here();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return task_ == nullptr; });
}

void HelperThread::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return task_ != nullptr || stopping_; });
    if (stopping_) return;
    const std::function<void()>& task = *task_;
    lock.unlock();
    task();
    lock.lock();
    // This is cleared under the lock before notifying, so the waiting predicate in RunAlongside
    // cannot miss the completion.
    task_ = nullptr;
    done_.notify_one();
  }
}

void RunOnBothCores(const std::function<void()>& here, const std::function<void()>& there) {
  HelperThread* helper = nullptr;
  try {
    static HelperThread program;  // a failed start is tried again on the next call
    helper = &program;
  } catch (const std::system_error&) {
    here();
    there();
    return;
  }
  helper->RunAlongside(here, there);
}
