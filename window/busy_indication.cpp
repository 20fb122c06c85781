#include "window/busy_indication.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>
#include <chrono>

namespace {

// Work shorter than this shows nothing: a flicker of the cursor would only distract.
constexpr std::chrono::milliseconds ShowAfter(500);

// Only a session bus that is there: asking for one where none runs can make the D-Bus library
// start one for the display (autolaunch), which would outlive the program.
bool SessionBusRuns() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo(runtime + "/bus").exists();
}

// The launcher entry's progress, as the desktop's docks and task managers listen for it: a signal
// naming the program's desktop entry.
void SendLauncherEntry(double progress, bool visible) {
  if (!SessionBusRuns()) return;
  QDBusMessage update = QDBusMessage::createSignal("/org/waveloop/Waveloop/LauncherEntry",
                                                   "com.canonical.Unity.LauncherEntry", "Update");
  update << QString("application://" WAVELOOP_APP_ID ".desktop")
         << QVariantMap{{"progress", progress}, {"progress-visible", visible}};
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) bus.send(update);
}

}  // namespace

BusyIndication::BusyIndication(QWidget& window) : window_(window) {
  delay_.setSingleShot(true);
  delay_.setInterval(ShowAfter);
  QObject::connect(&delay_, &QTimer::timeout, [this] { Show(); });
  // Once the window is up, the window system's busy cursor is made once, reading its picture from
  // the cursor theme on disk: made later, during a load from a slow disk, that read would wait
  // behind the load's and hold the window up.
  QTimer::singleShot(0, &window_, [this] {
    window_.setCursor(Qt::BusyCursor);
    window_.unsetCursor();
  });
}

BusyIndication::~BusyIndication() { Hide(); }

void BusyIndication::Busy(bool busy) {
  if (busy) {
    percent_ = 0;
    if (!shown_) delay_.start();
  } else {
    delay_.stop();
    Hide();
  }
}

void BusyIndication::Progress(double share) {
  const int percent = static_cast<int>(share * 100);
  if (percent == percent_) return;
  percent_ = percent;
  if (shown_) SendLauncherEntry(percent_ / 100.0, true);
}

void BusyIndication::Show() {
  shown_ = true;
  window_.setCursor(Qt::BusyCursor);  // the arrow with a wait sign: the window still takes input
  SendLauncherEntry(percent_ / 100.0, true);
}

void BusyIndication::Hide() {
  if (!shown_) return;
  shown_ = false;
  window_.unsetCursor();
  SendLauncherEntry(1.0, false);
}
