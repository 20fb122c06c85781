/*
 * A signal handler writes one byte to a non-blocking pipe, finding the write end through an
 * atomic. A notifier on the read end wakes the event loop, which empties the pipe and closes the
 * window. The constructor publishes the write end before installing the handler. The destructor
 * restores default handling and clears it before closing the pipe.
 */
#include "window/close_on_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

namespace {

constexpr std::array Signals{SIGTERM, SIGINT};

// The pipe's write end for the handler; -1 when no window listens.
std::atomic<int> wakeUp{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

extern "C" void OnSignal(int) {
  // write may change errno, which the interrupted code may be reading.
  const int savedErrno = errno;
  const char byte = 1;
  // Full pipe: a wake-up is pending already, so the byte is not needed.
  if (const int fd = wakeUp.load(); fd >= 0 && write(fd, &byte, 1) < 0) {
  }
  errno = savedErrno;
}

void SetHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (const int signal : Signals) sigaction(signal, &action, nullptr);
}

}  // namespace

CloseOnSignal::CloseOnSignal(QWidget& window) {
  // Non-blocking, so the handler's write fails on a full pipe instead of blocking, and the
  // draining loop ends once the pipe is empty.
  if (pipe2(pipe_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    std::cerr << "waveloop: no pipe for signals (" << std::strerror(errno)
              << "): SIGTERM and SIGINT end the program at once\n";
    // notifier_ stays null, so the destructor does nothing and the default handling stays.
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, &window, [this, &window] {
    char bytes[64];
    // Every pending byte is read, so several signals lead to one close.
    while (read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    window.close();
  });
  wakeUp = pipe_[1];
  SetHandler(OnSignal);
}

CloseOnSignal::~CloseOnSignal() {
  if (!notifier_) return;
  SetHandler(SIG_DFL);
  wakeUp = -1;
  notifier_.reset();
  for (const int fd : pipe_) close(fd);
}
