#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "child_process.h"
#include "private_servers.h"

// A private D-Bus session bus with an accessibility bus launched on it (its registry daemon is
// started on demand and reaches the X server through DISPLAY), as a desktop session has them.
class PrivateAccessibilityBus {
 public:
  explicit PrivateAccessibilityBus(const QString& display) {
    using namespace std::chrono_literals;
    if (!folder_.isValid()) {
      failure_ = "no temporary folder";
      return;
    }
    environment_ = IsolatedEnvironment(folder_.filePath("home"));
    environment_.insert("DISPLAY", display);
    bus_ = std::make_unique<PrivateSessionBus>(environment_);
    if (!bus_->ready()) {
      failure_ = bus_->failure();
      return;
    }
    environment_.insert("DBUS_SESSION_BUS_ADDRESS", address());
    ChildProcess::Options options;
    options.environment = environment_;
    launcher_ = std::make_unique<ChildProcess>("/usr/libexec/at-spi-bus-launcher",
                                               QStringList{"--launch-immediately"}, options);
    // Up once the launcher owns its name on the session bus.
    ready_ = PollUntil(10s,
                       [&] {
                         const auto owner =
                             RunCommand("dbus-send",
                                        {"--session", "--print-reply", "--dest=org.a11y.Bus",
                                         "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                                        environment_, 3s);
                         return owner.has_value() || !launcher_->running();
                       }) &&
             launcher_->running();
    if (!ready_)
      failure_ = "at-spi-bus-launcher did not come up: " +
                 QString::fromLocal8Bit(launcher_->readStandardError());
  }

  bool ready() const { return ready_; }
  QString failure() const { return failure_; }
  QString address() const { return bus_->address(); }
  // What a client of the bus needs, the program or the screen reader.
  const QProcessEnvironment& environment() const { return environment_; }

 private:
  QTemporaryDir folder_;
  QProcessEnvironment environment_;
  std::unique_ptr<PrivateSessionBus> bus_;
  std::unique_ptr<ChildProcess> launcher_;
  bool ready_ = false;
  QString failure_;
};
