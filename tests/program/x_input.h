#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

// Real input to a window on an X server, the way a user gives it: xdotool moves the pointer and
// presses buttons and keys through the XTEST extension, as the devices would.
class XInput {
 public:
  explicit XInput(const QString& display);

  // The id of the visible top-level window titled exactly `title`, when there is one.
  std::optional<QString> findWindow(const QString& title) const;

  struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  std::optional<Geometry> geometry(const QString& window) const;

  bool click(int x, int y) const;  // left button at the screen position
  // A drag by hand: the left button pressed at a screen position, the pointer moved with it held,
  // and released wherever it is, each in the X server's order.
  bool press(int x, int y) const;
  bool moveTo(int x, int y) const;
  bool release() const;
  bool focus(const QString& window) const;
  bool keys(const QStringList& keys) const;  // pressed and released one after the other

  // Asks the window to close as a window manager does: a WM_DELETE_WINDOW client message.
  bool requestClose(const QString& window) const;

 private:
  std::optional<QByteArray> xdotool(const QStringList& arguments) const;
  QString display_;
  QProcessEnvironment environment_;
};
