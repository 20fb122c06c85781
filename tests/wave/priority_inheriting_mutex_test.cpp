// The locks that the real-time sound thread shares with threads of normal priority lift a holder
// to the priority of the thread waiting for it. Shown with three real-time threads on one
// processor, where priorities decide strictly who runs: a holder at the lowest, a waiter at the
// highest, and a spinner between them that becomes ready while the waiter waits. Without
// inheritance the spinner keeps the holder, and so the waiter, from running until it gives up;
// with it the holder lets go first and the waiter has the lock before the spinner runs at all.
#include "wave/priority_inheriting_mutex.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <semaphore>

#include "wave/annotated_mutex.h"

namespace {

// A thread at a real-time priority on one processor, joined when it goes out of scope.
class RealtimeThread {
 public:
  RealtimeThread(int priority, int cpu, std::function<void()> body) : body_(std::move(body)) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, SCHED_FIFO);
    sched_param param{};
    param.sched_priority = priority;
    pthread_attr_setschedparam(&attributes, &param);
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(cpu, &cpus);
    pthread_attr_setaffinity_np(&attributes, sizeof cpus, &cpus);
    started_ = pthread_create(&thread_, &attributes, &Run, this) == 0;
    pthread_attr_destroy(&attributes);
  }
  ~RealtimeThread() {
    if (started_) pthread_join(thread_, nullptr);
  }
  RealtimeThread(const RealtimeThread&) = delete;
  RealtimeThread& operator=(const RealtimeThread&) = delete;
  bool started() const { return started_; }

 private:
  static void* Run(void* self) {
    static_cast<RealtimeThread*>(self)->body_();
    return nullptr;
  }
  std::function<void()> body_;
  pthread_t thread_{};
  bool started_ = false;
};

// Whether the waiter had the lock before the spinner between them in priority gave up; nullopt
// when real-time threads may not be made here.
template <class Lock>
std::optional<bool> WaiterGoesFirst() {
  Lock lock;
  std::binary_semaphore spinnerMayRun(0);
  std::atomic<bool> waiterDone{false}, spinnerDone{false}, spinnerFirst{false};
  std::atomic<bool> allowed{false};
  const int cpu = sched_getcpu();
  {
    RealtimeThread holder(1, cpu, [&] {
      RealtimeThread spinner(2, cpu, [&] {
        spinnerMayRun.acquire();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!waiterDone && std::chrono::steady_clock::now() < giveUp) {
        }
        spinnerDone = true;
      });
      lock.lock();
      // Runs at once, above this thread on this processor, and waits for the lock.
      RealtimeThread waiter(3, cpu, [&] {
        lock.lock();
        spinnerFirst = spinnerDone.load();
        waiterDone = true;
        lock.unlock();
      });
      spinnerMayRun.release();  // without inheritance the spinner takes the processor here
      lock.unlock();
      allowed = spinner.started() && waiter.started();
    });
    if (!holder.started()) return std::nullopt;
  }
  if (!allowed) return std::nullopt;
  return !spinnerFirst;
}

TEST(PriorityInheritingMutex, LendsTheWaitersPriorityToTheHolder) {
  const std::optional<bool> inherited = WaiterGoesFirst<PriorityInheritingMutex>();
  if (!inherited) GTEST_SKIP() << "real-time threads may not be made here";
  EXPECT_TRUE(*inherited);
  EXPECT_EQ(WaiterGoesFirst<Mutex>(), std::optional<bool>(true)) << "the annotated Mutex";
}

}  // namespace
