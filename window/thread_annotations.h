#pragma once

#include <mutex>

// Clang's thread-safety analysis (-Wthread-safety): which mutex guards which data, checked at
// compile time. Other compilers see plain code.
#if defined(__clang__)
#define WAVELOOP_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define WAVELOOP_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) WAVELOOP_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY WAVELOOP_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) WAVELOOP_THREAD_ATTRIBUTE(guarded_by(x))
#define REQUIRES(...) WAVELOOP_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) WAVELOOP_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) WAVELOOP_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) WAVELOOP_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))

// std::mutex as a capability the analysis knows.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  std::mutex& native() { return mutex_; }

 private:
  std::mutex mutex_;
};

// Holds a Mutex for its scope; usable with std::condition_variable_any.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};
