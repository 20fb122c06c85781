// The whole program as a screen reader meets it: its controls read over AT-SPI with their names,
// roles, values and states, and operated through their accessible actions and values alone, the
// result heard through the sound server.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "child_process.h"
#include "listening.h"
#include "private_servers.h"
#include "private_session_bus.h"
#include "program_test.h"

using namespace std::chrono_literals;
using namespace listening;

namespace {

// A private D-Bus session bus with an accessibility bus launched on it (its registry daemon is
// started on demand and reaches the X server through DISPLAY), as a desktop session has them.
class PrivateAccessibilityBus {
 public:
  explicit PrivateAccessibilityBus(const QString& display) : bus_(display) {
    if (!bus_.ready()) {
      failure_ = bus_.failure();
      return;
    }
    ChildProcess::Options options;
    options.environment = bus_.environment();
    launcher_ = std::make_unique<ChildProcess>("/usr/libexec/at-spi-bus-launcher",
                                               QStringList{"--launch-immediately"}, options);
    // Up once the launcher owns its name on the session bus.
    ready_ = PollUntil(10s,
                       [&] {
                         const auto owner =
                             RunCommand("dbus-send",
                                        {"--session", "--print-reply", "--dest=org.a11y.Bus",
                                         "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                                        bus_.environment(), 3s);
                         return owner.has_value() || !launcher_->running();
                       }) &&
             launcher_->running();
    if (!ready_)
      failure_ = "at-spi-bus-launcher did not come up: " +
                 QString::fromLocal8Bit(launcher_->readStandardError());
  }

  bool ready() const { return ready_; }
  QString failure() const { return failure_; }
  QString address() const { return bus_.address(); }
  // What a client of the bus needs, the program or the screen reader.
  const QProcessEnvironment& environment() const { return bus_.environment(); }

 private:
  PrivateSessionBus bus_;
  std::unique_ptr<ChildProcess> launcher_;
  bool ready_ = false;
  QString failure_;
};

class ScreenReader : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    ASSERT_TRUE(WriteTone(folder_.filePath("a-1000Hz.wav"), 1000));
    ASSERT_TRUE(WriteTone(folder_.filePath("b-750Hz.wav"), 750));
    ASSERT_NO_FATAL_FAILURE(StartServers());
    bus_ = std::make_unique<PrivateAccessibilityBus>(x_.display());
    ASSERT_TRUE(bus_->ready()) << bus_->failure().toStdString();
    ASSERT_NO_FATAL_FAILURE(StartRecorder());
    QProcessEnvironment accessible;
    accessible.insert("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    accessible.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    ASSERT_NO_FATAL_FAILURE(StartProgram({WAVELOOP_PROGRAM}, accessible));
  }

  // The program ends before its bus.
  ~ScreenReader() override { program_.reset(); }

  // Runs the AT-SPI client (Debian's python3, which has pyatspi); its output, or nullopt when it
  // failed.
  std::optional<QByteArray> client(const QStringList& arguments) const {
    return RunCommand("/usr/bin/python3", QStringList{WAVELOOP_ATSPI_CLIENT} + arguments,
                      bus_->environment(), 60s);
  }

  // The window's accessible objects by role and name ("push button/Stop"), as the client reads
  // them.
  std::map<QString, QJsonObject> tree() const {
    std::map<QString, QJsonObject> objects;
    const auto json = client({"tree"});
    if (!json) return objects;
    for (const QJsonValue& value : QJsonDocument::fromJson(*json).array()) {
      const QJsonObject object = value.toObject();
      objects[object["role"].toString() + '/' + object["name"].toString()] = object;
    }
    return objects;
  }

  std::unique_ptr<PrivateAccessibilityBus> bus_;
};

bool Has(const QJsonObject& object, const char* key, const QString& entry) {
  return object[key].toArray().contains(entry);
}

// Enabled for assistive technology: both "enabled" and "sensitive", or neither.
std::optional<bool> Usable(const QJsonObject& object) {
  const bool enabled = Has(object, "states", "enabled"),
             sensitive = Has(object, "states", "sensitive");
  if (enabled != sensitive) return std::nullopt;
  return enabled;
}

TEST_F(ScreenReader, ReadsEveryControlAndPlaysStopsAndQuietensThroughAccessibleActions) {
  auto objects = tree();
  ASSERT_FALSE(objects.empty()) << "nothing read over AT-SPI; " << programOutput();
  ASSERT_TRUE(objects.contains("list/Wave files")) << "no list named Wave files";
  EXPECT_TRUE(objects.contains("list item/a-1000Hz.wav"));
  EXPECT_TRUE(objects.contains("list item/b-750Hz.wav"));
  ASSERT_EQ(std::ranges::count_if(
                objects, [](const auto& entry) { return entry.second["role"] == "frame"; }),
            1);
  // The frame has no name: its key is its role alone.
  const QString frame = std::ranges::find_if(objects, [](const auto& entry) {
                          return entry.second["role"] == "frame";
                        })->first;
  EXPECT_EQ(Usable(objects[frame]), std::optional<bool>(false))
      << "the frame is not disabled before a selection";
  for (const char* caption : {"Add noise", "Add echo", "Stop"}) {
    const QString key = QString("push button/") + caption;
    ASSERT_TRUE(objects.contains(key)) << "no push button named " << caption;
    EXPECT_EQ(Usable(objects[key]), std::optional<bool>(false)) << caption;
  }
  struct Bar {
    const char* name;
    double current, minimum, maximum;
  };
  for (const Bar& bar : {Bar{"Speed", 40, 20, 200}, Bar{"Volume", 100, 20, 100}}) {
    const QString key = QString("scroll bar/") + bar.name;
    ASSERT_TRUE(objects.contains(key)) << "no scroll bar named " << bar.name;
    const QJsonObject value = objects[key]["value"].toObject();
    EXPECT_EQ(value["current"].toDouble(), bar.current) << bar.name;
    EXPECT_EQ(value["minimum"].toDouble(), bar.minimum) << bar.name;
    EXPECT_EQ(value["maximum"].toDouble(), bar.maximum) << bar.name;
    EXPECT_EQ(Usable(objects[key]), std::optional<bool>(false)) << bar.name;
  }

  // The second row's Toggle selects it: its tone plays and the frame's controls come alive.
  ASSERT_TRUE(client({"toggle-row", "1"}));
  ASSERT_TRUE(HearTone(*recorder_, 5s, 750))
      << "no 750 Hz after toggling the second row; " << programOutput();
  objects = tree();
  EXPECT_EQ(Usable(objects[frame]), std::optional<bool>(true));
  EXPECT_TRUE(Has(objects["list item/b-750Hz.wav"], "states", "selected"));
  EXPECT_TRUE(Has(objects["push button/Stop"], "actions", "Press"));
  EXPECT_EQ(Usable(objects["scroll bar/Volume"]), std::optional<bool>(true));

  ASSERT_TRUE(client({"press", "Stop"}));
  ASSERT_TRUE(HearSilence(*recorder_, 2s))
      << "still sound after pressing Stop; " << programOutput();
  EXPECT_TRUE(IsSilent(RecordNext(*recorder_, 500ms))) << "sound came back after Stop";

  ASSERT_TRUE(client({"toggle-row", "0"}));
  ASSERT_TRUE(HearTone(*recorder_, 5s, 1000))
      << "no 1000 Hz after toggling the first row; " << programOutput();
  const double start = PeakToneAmplitude(RecordNext(*recorder_, 700ms), 1000, SinkRecorder::Rate);
  // Volume 100 -> 50 in one change: every byte's distance from the middle halves.
  ASSERT_TRUE(client({"set-value", "Volume", "50"}));
  ASSERT_TRUE(HearWithin(
      *recorder_, 3s, 300ms,
      [&](auto s) { return PeakToneAmplitude(s, 1000, SinkRecorder::Rate) < 0.55 * start; }))
      << "the level did not drop after setting the Volume to 50; " << programOutput();
  EXPECT_NEAR(PeakToneAmplitude(RecordNext(*recorder_, 700ms), 1000, SinkRecorder::Rate) / start,
              0.5, 0.03);
  EXPECT_EQ(tree()["scroll bar/Volume"]["value"].toObject()["current"].toDouble(), 50);

  ASSERT_TRUE(program_->requestClose());
  EXPECT_EQ(program_->waitForExit(5s), std::optional<int>(0)) << programOutput();
}

}  // namespace
