/*
 * Drives an X display by running xdotool with DISPLAY set to that display, each run limited to 5
 * s. A call succeeds when RunCommand returns output. findWindow yields the window id string that
 * geometry, focus and requestClose take. Closing goes around xdotool: it sends the window
 * manager's WM_DELETE_WINDOW message directly with Xlib on a short-lived connection.
 */
#include "x_input.h"

#include <X11/Xlib.h>

#include <chrono>
#include <memory>

#include "child_process.h"

using namespace std::chrono_literals;

XInput::XInput(const QString& display)
    : display_(display), environment_(QProcessEnvironment::systemEnvironment()) {
  // Overriding DISPLAY in a copy of the system environment points xdotool at this server whatever
  // the test process's own DISPLAY is.
  environment_.insert("DISPLAY", display);
}

std::optional<QByteArray> XInput::xdotool(const QStringList& arguments) const {
  return RunCommand("xdotool", arguments, environment_, 5s);
}

std::optional<QString> XInput::findWindow(const QString& title) const {
  // The ^ and $ anchors make the pattern match the whole title, so "PlaySound" does not also find
  // "PlaySound 2".
  const auto found = xdotool({"search", "--onlyvisible", "--name", '^' + title + '$'});
  if (!found) return std::nullopt;  // xdotool fails when nothing matches
  const QList<QByteArray> ids = found->trimmed().split('\n');
  // Two or more matches count as not found, just like none, so a caller never acts on an arbitrary
  // one of several windows.
  if (ids.size() != 1 || ids.front().isEmpty()) return std::nullopt;
  return QString::fromLatin1(ids.front());
}

std::optional<XInput::Geometry> XInput::geometry(const QString& window) const {
  const auto shell = xdotool({"getwindowgeometry", "--shell", window});
  if (!shell) return std::nullopt;
  Geometry geometry;
  for (const QByteArray& line : shell->split('\n')) {
    const auto parts = line.split('=');
    if (parts.size() != 2) continue;
    // Lines without exactly one '=' are skipped, and a value that is not a number reads as 0.
    const int value = parts[1].toInt();
    if (parts[0] == "X") geometry.x = value;
    if (parts[0] == "Y") geometry.y = value;
    if (parts[0] == "WIDTH") geometry.width = value;
    if (parts[0] == "HEIGHT") geometry.height = value;
  }
  return geometry;
}

bool XInput::click(int x, int y) const {
  return xdotool({"mousemove", QString::number(x), QString::number(y), "click", "1"}).has_value();
}

bool XInput::press(int x, int y) const {
  return xdotool({"mousemove", QString::number(x), QString::number(y), "mousedown", "1"})
      .has_value();
}

bool XInput::moveTo(int x, int y) const {
  return xdotool({"mousemove", QString::number(x), QString::number(y)}).has_value();
}

bool XInput::release() const { return xdotool({"mouseup", "1"}).has_value(); }

bool XInput::focus(const QString& window) const {
  return xdotool({"windowfocus", "--sync", window}).has_value();
}

bool XInput::keys(const QStringList& keys) const {
  // The 30 ms delay spaces out successive keystrokes.
  return xdotool(QStringList{"key", "--delay", "30"} + keys).has_value();
}

bool XInput::requestClose(const QString& window) const {
  // xdotool has no close request: windowclose destroys the window under the client and
  // windowkill kills the client. So send the message a window manager sends, with Xlib.
  const std::unique_ptr<Display, int (*)(Display*)> connection(
      XOpenDisplay(display_.toLocal8Bit().constData()), XCloseDisplay);
  if (!connection) return false;
  Display* x = connection.get();
  const Window target = window.toULong();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(x, target, False, NoEventMask, &event) != 0;
  // The sync makes sure the message reached the server before the connection closes. The result
  // reflects only XSendEvent's status, not whether the client closed.
  XSync(x, False);
  return sent;
}
