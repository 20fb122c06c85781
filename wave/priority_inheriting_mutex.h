#pragma once

#include <pthread.h>

// A mutex that lends its waiter's priority to its holder (POSIX priority inheritance). The sound
// thread runs at real-time priority and takes locks that the window's and the working thread take
// too; with a plain mutex, a holder at normal priority that the scheduler puts aside on a busy
// machine keeps the sound thread waiting past its deadline, and the sound drops out. Here the
// holder runs at the sound thread's priority until it lets go. std::mutex has no such option.
class PriorityInheritingMutex {
 public:
  PriorityInheritingMutex() noexcept {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
  }
  ~PriorityInheritingMutex() { pthread_mutex_destroy(&mutex_); }
  PriorityInheritingMutex(const PriorityInheritingMutex&) = delete;
  PriorityInheritingMutex& operator=(const PriorityInheritingMutex&) = delete;

  void lock() noexcept { pthread_mutex_lock(&mutex_); }
  void unlock() noexcept { pthread_mutex_unlock(&mutex_); }

 private:
  pthread_mutex_t mutex_;
};
