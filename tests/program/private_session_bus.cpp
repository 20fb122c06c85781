/*
 * Starts a private dbus-daemon on a socket inside its own temporary folder, from a session
 * configuration written there that lets every client own any name and eavesdrop on every message.
 * The constructor leaves ready_ false, with failure_ saying why, when the folder is missing or the
 * daemon does not come up. environment_ holds the isolated variables, the bus address and the
 * display for the bus's clients.
 */
#include "private_session_bus.h"

#include <QFile>
#include <chrono>

#include "private_servers.h"

using namespace std::chrono_literals;

PrivateSessionBus::PrivateSessionBus(const QString& display) {
  if (!folder_.isValid()) {
    failure_ = "no temporary folder";
    return;
  }
  QFile config(folder_.filePath("session.conf"));
  config.open(QIODevice::WriteOnly);
  config.write(
      QString(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
          .arg(folder_.filePath("bus"))
          .toUtf8());
  config.close();
  // HOME and XDG_RUNTIME_DIR go inside the bus's folder, so they go with it.
  environment_ = IsolatedEnvironment(folder_.filePath("home"));
  environment_.insert("DBUS_SESSION_BUS_ADDRESS", address());
  environment_.insert("DISPLAY", display);
  ChildProcess::Options options;
  options.environment = environment_;
  bus_ = std::make_unique<ChildProcess>(
      "dbus-daemon", QStringList{"--config-file=" + config.fileName(), "--nofork"}, options);
  // Waits up to 10 s for the socket file or for the daemon to exit; the second running() check
  // turns an early exit into a failure even though the poll itself succeeded.
  if (!PollUntil(10s, [&] { return QFile::exists(folder_.filePath("bus")) || !bus_->running(); }) ||
      !bus_->running()) {
    failure_ = "dbus-daemon did not come up: " + QString::fromLocal8Bit(bus_->readStandardError());
    return;
  }
  ready_ = true;
}
