#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

struct _XDisplay;

// Input through the XTEST extension on a connection of our own, with the moment each decisive
// event was flushed to the X server on steady_clock: the start of an end-to-end latency. (XInput
// runs xdotool, whose start-up would blur that moment by milliseconds.)
class TimedXInput {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TimedXInput(const QString& display);
  bool ready() const { return display_ != nullptr; }

  // A left click at a screen position: the pointer moved there, the button pressed and, after a
  // hand's press of 60 ms, released. A button acts on the release: the moment it was flushed.
  std::optional<Clock::time_point> click(int x, int y) const;
  // A key pressed and released (a keysym name such as "Left"). A scroll bar steps on the press:
  // the moment it was flushed.
  std::optional<Clock::time_point> key(const char* name) const;

 private:
  std::unique_ptr<_XDisplay, int (*)(_XDisplay*)> display_;
};
