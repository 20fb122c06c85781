#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "child_process.h"

// A private D-Bus session bus (dbus-daemon) in a temporary folder, as a desktop session has one;
// anyone on it may watch every message (eavesdrop), so a test can see what the program sends.
class PrivateSessionBus {
 public:
  // `display` is given to the bus's clients started through environment().
  explicit PrivateSessionBus(const QString& display);

  bool ready() const { return ready_; }
  QString failure() const { return failure_; }
  QString address() const { return "unix:path=" + folder_.filePath("bus"); }
  // An isolated environment for a client of the bus.
  const QProcessEnvironment& environment() const { return environment_; }

 private:
  QTemporaryDir folder_;
  QProcessEnvironment environment_;
  std::unique_ptr<ChildProcess> bus_;
  bool ready_ = false;
  QString failure_;
};
