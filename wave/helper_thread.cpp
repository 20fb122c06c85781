#include "wave/helper_thread.h"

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
                                const std::function<void()>& there) {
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
    task_ = nullptr;
    done_.notify_one();
  }
}

HelperThread& EffectHelper() {
  static HelperThread helper;
  return helper;
}
