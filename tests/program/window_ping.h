#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

// Pings a window the way a window manager does (_NET_WM_PING), every 50 ms on a thread of its own,
// and keeps the slowest answer: a program whose event loop is blocked answers late or never.
class WindowPingWatch {
 public:
  WindowPingWatch(const QString& display, const QString& window);
  ~WindowPingWatch();
  WindowPingWatch(const WindowPingWatch&) = delete;
  WindowPingWatch& operator=(const WindowPingWatch&) = delete;

  bool ready() const { return ready_; }
  // The slowest answer since the last reset (a ping never answered counts as its 1 s time-out).
  std::chrono::milliseconds worst() const { return std::chrono::milliseconds(worstMs_.load()); }
  int answered() const { return answered_.load(); }
  void reset() {
    worstMs_ = 0;
    answered_ = 0;
  }

 private:
  void Run(const QString& display, unsigned long window);

  std::atomic<bool> ready_{false};
  std::atomic<bool> stop_{false};
  std::atomic<long> worstMs_{0};
  std::atomic<int> answered_{0};
  std::thread thread_;
};
