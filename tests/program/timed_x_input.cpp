/*
 * Sends synthetic pointer and key events through XTEST on a connection of its own, and reports the
 * steady_clock moment the event that matters was flushed. The constructor drops the connection
 * when XTEST is absent, so ready() is false and click and key return nullopt.
 */
#include "timed_x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <thread>

using namespace std::chrono_literals;

TimedXInput::TimedXInput(const QString& display)
    : display_(XOpenDisplay(display.toLocal8Bit().constData()), XCloseDisplay) {
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  // Resetting closes the connection through XCloseDisplay, the deleter given above.
  if (display_ && !XTestQueryExtension(display_.get(), &event, &error, &major, &minor))
    display_.reset();
}

std::optional<TimedXInput::Clock::time_point> TimedXInput::click(int x, int y) const {
  if (!display_) return std::nullopt;
  Display* d = display_.get();
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  // The sync makes sure the move and the press reached the server before the 60 ms hold starts.
  XSync(d, False);
  std::this_thread::sleep_for(60ms);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
  // The time is taken after the flush but before XSync waits for the round trip, so it marks when
  // the release was sent.
  const Clock::time_point flushed = Clock::now();
  XSync(d, False);
  return flushed;
}

std::optional<TimedXInput::Clock::time_point> TimedXInput::key(const char* name) const {
  if (!display_) return std::nullopt;
  Display* d = display_.get();
  const KeySym symbol = XStringToKeysym(name);
  // An unknown name gives NoSymbol, and a keysym this keyboard cannot type gives keycode 0; both
  // return nullopt before any event is sent.
  const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(d, symbol);
  if (code == 0) return std::nullopt;
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XFlush(d);
  const Clock::time_point flushed = Clock::now();
  XSync(d, False);
  std::this_thread::sleep_for(60ms);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XSync(d, False);
  return flushed;
}
