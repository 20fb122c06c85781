#pragma once

// A mutex and its locks that Clang's thread-safety analysis understands (-Wthread-safety, on in
// every Clang build of ours): a member marked GUARDED_BY(m) may be read or written only with `m`
// held, which the compiler checks. libstdc++'s own std::mutex carries no such annotations. Other
// compilers see plain types.
#include <condition_variable>

#include "wave/priority_inheriting_mutex.h"

#if defined(__clang__)
#define THREAD_ANNOTATION(x) __attribute__((x))
#else
#define THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(name) THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(m) THREAD_ANNOTATION(guarded_by(m))
#define REQUIRES(...) THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) THREAD_ANNOTATION(release_capability(__VA_ARGS__))

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  PriorityInheritingMutex mutex_;  // the sound thread takes some of these
};

// Holds `mutex` for its scope; may let it go and take it again in between (Unlock, Lock), and a
// condition variable (std::condition_variable_any) waits with it.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() {
    if (held_) mutex_.unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Lock() ACQUIRE() {
    mutex_.lock();
    held_ = true;
  }
  void Unlock() RELEASE() {
    held_ = false;
    mutex_.unlock();
  }
  // For std::condition_variable_any, which unlocks and locks again while it waits.
  void lock() ACQUIRE() { Lock(); }
  void unlock() RELEASE() { Unlock(); }

 private:
  Mutex& mutex_;
  bool held_ = true;
};
