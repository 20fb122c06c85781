#include "window_ping.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

// One ping; its round-trip time, or nullopt when no answer came within `timeout`. The client
// answers by sending the message back to the root window, where this connection listens.
std::optional<Clock::duration> Ping(Display* display, Window window, long serial,
                                    Clock::duration timeout) {
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = serial;
  event.xclient.data.l[2] = static_cast<long>(window);
  const auto sent = Clock::now();
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  while (Clock::now() - sent < timeout) {
    while (XPending(display) > 0) {
      XEvent reply;
      XNextEvent(display, &reply);
      if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
          static_cast<Atom>(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == serial) {
        return Clock::now() - sent;
      }
    }
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, 5);
  }
  return std::nullopt;
}

// A window that is gone (the program ended) is no error of the test: its pings go unanswered.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

WindowPingWatch::WindowPingWatch(const QString& display, const QString& window) {
  bool isNumber = false;
  const unsigned long id = window.toULong(&isNumber);
  if (!isNumber) return;
  thread_ = std::thread([this, display, id] { Run(display, id); });
  const auto deadline = Clock::now() + 5s;
  while (!ready_ && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
}

WindowPingWatch::~WindowPingWatch() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void WindowPingWatch::Run(const QString& displayName, unsigned long window) {
  const std::unique_ptr<Display, DisplayCloser> display(
      XOpenDisplay(displayName.toLocal8Bit().constData()));
  if (!display) return;
  XSetErrorHandler(IgnoreXError);
  XSelectInput(display.get(), DefaultRootWindow(display.get()),
               SubstructureNotifyMask | StructureNotifyMask);
  long serial = 1;
  // The first answer shows the window takes part; later ones are measured.
  if (!Ping(display.get(), window, serial++, 5s)) return;
  ready_ = true;
  while (!stop_) {
    const auto took = Ping(display.get(), window, serial++, 1s).value_or(1s);
    const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    long worst = worstMs_.load();
    while (ms > worst && !worstMs_.compare_exchange_weak(worst, ms)) {
    }
    if (took < 1s) ++answered_;
    std::this_thread::sleep_for(50ms);
  }
}
