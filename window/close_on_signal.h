#pragma once

#include <QSocketNotifier>
#include <QWidget>
#include <array>
#include <memory>

// Closes a window when the process gets SIGTERM (a session's logout) or SIGINT (Ctrl+C in a
// terminal), through the window's own close path, so the program ends as a user's close ends it.
// The handler only writes a byte to a pipe, which is safe in a signal handler; the event loop
// reads it and closes the window. While this object lives it owns both signals' handlers.
class CloseOnSignal {
 public:
  explicit CloseOnSignal(QWidget& window);
  ~CloseOnSignal();
  CloseOnSignal(const CloseOnSignal&) = delete;
  CloseOnSignal& operator=(const CloseOnSignal&) = delete;

 private:
  std::array<int, 2> pipe_{-1, -1};  // read end, write end
  std::unique_ptr<QSocketNotifier> notifier_;
};
