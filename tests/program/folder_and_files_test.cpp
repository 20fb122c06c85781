// The program kept open: its list follows the folder it lists, files come in and go out by real
// drag and drop with a drag source and a drop target of the tests' own on the same X server, and
// the edited sound is kept by "Save a copy..." through the save dialog. The list and the dialogs
// are read and operated over AT-SPI, as a screen reader does; the sound is heard through the sound
// server.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "accessibility_bus.h"
#include "child_process.h"
#include "listening.h"
#include "program_test.h"

using namespace std::chrono_literals;
using namespace listening;

namespace {

// Speed 40 -> 41 turns 22050 Hz into 0x2922 = 10530 Hz: a change that a reload would undo.
constexpr double Slowed1000 = 1000 * 10530.0 / 22050.0;
constexpr std::uint8_t SpeedByte41 = 41;
constexpr std::size_t RateByteIndex = 25;

// A row of the file list as a screen reader reads it.
struct Row {
  QString name;
  bool selected = false;
  bool operator==(const Row&) const = default;
};
using Rows = std::vector<Row>;

std::string Describe(const Rows& rows) {
  std::string text = "[";
  for (const Row& row : rows)
    text += ' ' + row.name.toStdString() + (row.selected ? " (selected)" : "");
  return text + " ]";
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A small file system mounted for one test (as root), detached again at its end.
class TmpfsMount {
 public:
  TmpfsMount(const QString& where, const char* options)
      : where_(where.toStdString()),
        mounted_(mount("tmpfs", where_.c_str(), "tmpfs", 0, options) == 0) {}
  ~TmpfsMount() { Detach(); }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool mounted() const { return mounted_; }
  // Unmounted at once even while a process works in it, as a removed disk is.
  bool Detach() {
    if (!mounted_) return false;
    mounted_ = false;
    return umount2(where_.c_str(), MNT_DETACH) == 0;
  }

 private:
  std::string where_;
  bool mounted_;
};

// The drag source or drop target (drag_helper) at (X, Y), 120 pixels square, and what it said.
class DragHelper {
 public:
  static constexpr int X = 500, Y = 300, Size = 120;

  DragHelper(const QString& display, const QStringList& arguments) {
    ChildProcess::Options options;
    options.environment = IsolatedEnvironment(home_.filePath("home"));
    options.environment.insert("DISPLAY", display);
    options.environment.insert("QT_QPA_PLATFORM", "xcb");
    const QString title = arguments.front() == "source" ? "drag source" : "drop target";
    process_ = std::make_unique<ChildProcess>(
        WAVELOOP_DRAG_HELPER,
        QStringList{arguments.front(), QString::number(X), QString::number(Y), title} +
            arguments.mid(1),
        options);
    XInput input(display);
    ready_ = PollUntil(15s, [&] { return input.findWindow(title).has_value(); });
  }

  bool ready() const { return ready_; }
  // Waits until the helper has said `line` (a whole line).
  bool WaitFor(const QString& line, std::chrono::milliseconds timeout = 10s) {
    return PollUntil(timeout, [&] {
      output_ += process_->readStandardOutput(0ms);
      return said(line);
    });
  }
  bool said(const QString& line) const {
    return QString::fromUtf8(output_).split('\n').contains(line);
  }
  // Waits for the drag's end: "result ..." said.
  bool WaitForResult(std::chrono::milliseconds timeout = 10s) {
    return PollUntil(timeout, [&] {
      output_ += process_->readStandardOutput(0ms);
      return output_.contains("\nresult ");
    });
  }
  QString output() const {
    return QString::fromUtf8(output_) + QString::fromLocal8Bit(process_->readStandardError());
  }

 private:
  QTemporaryDir home_;
  std::unique_ptr<ChildProcess> process_;
  QByteArray output_;
  bool ready_ = false;
};

class FolderAndFiles : public ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    ASSERT_TRUE(WriteTone(folder_.filePath("a-1000Hz.wav"), 1000));
    ASSERT_TRUE(WriteTone(folder_.filePath("c-750Hz.wav"), 750));
    ASSERT_NO_FATAL_FAILURE(StartServers());
    bus_ = std::make_unique<PrivateAccessibilityBus>(x_.display());
    ASSERT_TRUE(bus_->ready()) << bus_->failure().toStdString();
    ASSERT_NO_FATAL_FAILURE(StartRecorder());
  }

  // The program ends before its bus and its file systems.
  ~FolderAndFiles() override { program_.reset(); }

  void Start(const QStringList& command = {WAVELOOP_PROGRAM}) {
    QProcessEnvironment accessible;
    accessible.insert("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    accessible.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    ASSERT_NO_FATAL_FAILURE(StartProgram(command, accessible));
  }

  std::optional<QByteArray> client(const QStringList& arguments) const {
    return RunCommand("/usr/bin/python3", QStringList{WAVELOOP_ATSPI_CLIENT} + arguments,
                      bus_->environment(), 60s);
  }

  std::optional<Rows> rows() const {
    const auto json = client({"rows"});
    if (!json) return std::nullopt;
    Rows read;
    for (const QJsonValue& value : QJsonDocument::fromJson(*json).array())
      read.push_back({value["name"].toString(), value["selected"].toBool()});
    return read;
  }

  // Waits until the list reads `expected`; the last rows read otherwise, in `last`.
  bool WaitForRows(const Rows& expected, Rows* last = nullptr,
                   std::chrono::milliseconds timeout = 30s) const {
    Rows read;
    const bool found = PollUntil(timeout, [&] {
      read = rows().value_or(Rows{{"(the list could not be read)"}});
      return read == expected;
    });
    if (last) *last = read;
    return found;
  }

  // Selects the first row over AT-SPI and hears its tone.
  void PlayFirstRow(double frequency) {
    ASSERT_TRUE(client({"toggle-row", "0"}));
    ASSERT_TRUE(HearTone(*recorder_, 5s, frequency))
        << "no " << frequency << " Hz after selecting the first row; " << programOutput();
  }

  // Plays the first row, a one-second 1000 Hz tone, and steps the Speed bar once; the image that
  // then plays (the file with its rate byte changed) is returned.
  QByteArray PlayFirstRowSlowed(const QString& file) {
    QByteArray edited = ReadAll(file);
    PlayFirstRow(1000);
    EXPECT_TRUE(program_->clickRightArrow(controls::HScroll1));
    EXPECT_TRUE(HearTone(*recorder_, 5s, Slowed1000)) << programOutput();
    if (edited.size() > static_cast<qsizetype>(RateByteIndex))
      edited[RateByteIndex] = static_cast<char>(SpeedByte41);
    return edited;
  }

  // The window's client area's top-left corner on the screen.
  XInput::Geometry window() const {
    return program_->input().geometry(program_->window()).value_or(XInput::Geometry{});
  }

  // Drags from the helper's window to the screen position (x, y): pressed in the helper, moved
  // past the drag distance there, carried over in steps and held over the target until `held`
  // returns true or a few moves were made, then released.
  template <typename Held>
  void DragFromHelper(DragHelper& source, int x, int y, Held held) {
    const int startX = DragHelper::X + DragHelper::Size / 2,
              startY = DragHelper::Y + DragHelper::Size / 2;
    const XInput& input = program_->input();
    ASSERT_TRUE(input.press(startX, startY));
    for (int step = 1; step <= 4; ++step) ASSERT_TRUE(input.moveTo(startX + 5 * step, startY));
    ASSERT_TRUE(source.WaitFor("dragging")) << source.output().toStdString();
    for (int step = 1; step <= 4; ++step)
      ASSERT_TRUE(input.moveTo(startX + (x - startX) * step / 4, startY + (y - startY) * step / 4));
    // Each move over the target is answered by the target before the source sends the next.
    for (int step = 0; step < 5 && !held(); ++step) ASSERT_TRUE(input.moveTo(x + 1 + step % 2, y));
    ASSERT_TRUE(input.release());
    ASSERT_TRUE(source.WaitForResult())
        << "the drag did not end: " << source.output().toStdString();
  }

  // Asks for a copy with Ctrl+S and waits for the save dialog.
  void OpenSaveDialog() {
    ASSERT_TRUE(program_->focusWindow());
    ASSERT_TRUE(program_->input().keys({"ctrl+s"}));
    ASSERT_TRUE(PollUntil(15s, [&] { return program_->input().findWindow("Save a copy"); }))
        << "no save dialog after Ctrl+S; " << programOutput();
  }

  // Names the file in the open save dialog and presses its Save button, over AT-SPI.
  void SaveAs(const QString& path) {
    ASSERT_TRUE(client({"dialog-text", "Save a copy", path}));
    ASSERT_TRUE(client({"dialog-press", "Save a copy", "Save"}));
  }

  std::unique_ptr<PrivateAccessibilityBus> bus_;
};

// --- The list follows the folder ---

TEST_F(FolderAndFiles, TheListFollowsItsFolderAndLeavesThePlayingSoundAlone) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // An edit that a reload or a restart of the sound would undo.
  ASSERT_NO_FATAL_FAILURE(PlayFirstRowSlowed(folder_.filePath("a-1000Hz.wav")));

  // New files: the wave file among the others in order, the others left out as at the start.
  const auto added = Clock::now();
  ASSERT_TRUE(WriteTone(folder_.filePath("b-500Hz.wav"), 500));
  ASSERT_TRUE(WriteBytes(folder_.filePath("notes.txt"), "not listed"));
  ASSERT_TRUE(WriteTone(folder_.filePath(".hidden.wav"), 500));
  ASSERT_TRUE(QDir(folder_.path()).mkdir("folder.wav"));
  Rows last;
  ASSERT_TRUE(WaitForRows({{"a-1000Hz.wav", true}, {"b-500Hz.wav"}, {"c-750Hz.wav"}}, &last))
      << Describe(last) << "; " << programOutput();
  std::cout << "[ figure   ] a new file read in the list over AT-SPI after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - added).count()
            << " ms\n";
  EXPECT_TRUE(HearTone(*recorder_, 2s, Slowed1000))
      << "the edited sound did not play on through the list's change; " << programOutput();

  // The playing file deleted: its row leaves, its sound (in memory) plays on.
  ASSERT_TRUE(QFile::remove(folder_.filePath("a-1000Hz.wav")));
  ASSERT_TRUE(WaitForRows({{"b-500Hz.wav"}, {"c-750Hz.wav"}}, &last)) << Describe(last);
  EXPECT_TRUE(HearTone(*recorder_, 2s, Slowed1000))
      << "the deleted file's sound stopped; " << programOutput();

  // A rename moves the row to its new place; selecting a row works as before.
  ASSERT_TRUE(QFile::rename(folder_.filePath("c-750Hz.wav"), folder_.filePath("A2-750Hz.WAV")));
  ASSERT_TRUE(WaitForRows({{"A2-750Hz.WAV"}, {"b-500Hz.wav"}}, &last)) << Describe(last);
  ASSERT_NO_FATAL_FAILURE(PlayFirstRow(750));
}

TEST_F(FolderAndFiles, AThousandFilesCopiedInAreListedAndTheSelectionStays) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(PlayFirstRow(1000));
  QTemporaryDir elsewhere(folder_.filePath("../burst-XXXXXX"));
  ASSERT_TRUE(elsewhere.isValid());
  const QByteArray tiny = ReadAll(folder_.filePath("c-750Hz.wav")).left(1000);
  Rows expected{{"a-1000Hz.wav", true}};
  for (int i = 0; i < 1000; ++i) {
    const QString name = QString("b%1.wav").arg(i);
    ASSERT_TRUE(WriteBytes(elsewhere.filePath(name), tiny));
    expected.push_back({name});
  }
  expected.push_back({"c-750Hz.wav"});
  // Natural order: b2 before b10.
  std::sort(expected.begin() + 1, expected.end() - 1, [](const Row& a, const Row& b) {
    return a.name.mid(1).chopped(4).toInt() < b.name.mid(1).chopped(4).toInt();
  });
  const auto copied = Clock::now();
  for (int i = 0; i < 1000; ++i) {
    const QString name = QString("b%1.wav").arg(i);
    ASSERT_TRUE(QFile::rename(elsewhere.filePath(name), folder_.filePath(name)));
  }
  Rows last;
  ASSERT_TRUE(WaitForRows(expected, &last, 60s))
      << last.size() << " rows; " << Describe(Rows(last.begin(), last.begin() + 3));
  std::cout << "[ figure   ] 1000 new files read in the list over AT-SPI after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - copied).count()
            << " ms\n";
  EXPECT_TRUE(HearTone(*recorder_, 2s, 1000)) << programOutput();
}

enum class Leaving { Deleted, Unmounted };

class FolderGoing : public FolderAndFiles, public testing::WithParamInterface<Leaving> {};

TEST_P(FolderGoing, EmptiesTheListWithOneLineAndThePlayingSoundPlaysOn) {
  const QString listed = folder_.filePath("listed");
  ASSERT_TRUE(QDir(folder_.path()).mkdir("listed"));
  std::optional<TmpfsMount> disk;
  if (GetParam() == Leaving::Unmounted) {
    disk.emplace(listed, "size=1m");
    if (!disk->mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  ASSERT_TRUE(WriteTone(listed + "/d-1000Hz.wav", 1000));
  ASSERT_NO_FATAL_FAILURE(Start({WAVELOOP_PROGRAM, listed}));
  ASSERT_NO_FATAL_FAILURE(PlayFirstRow(1000));

  if (GetParam() == Leaving::Deleted) {
    ASSERT_TRUE(QDir(listed).removeRecursively());
  } else {
    ASSERT_TRUE(disk->Detach());
  }
  Rows last;
  ASSERT_TRUE(WaitForRows({}, &last)) << Describe(last) << "; " << programOutput();
  ASSERT_TRUE(PollUntil(10s, [&] { return program_->standardError().contains("is gone"); }))
      << programOutput();
  // A new folder of the same name is another folder: the list stays empty.
  if (GetParam() == Leaving::Deleted) {
    ASSERT_TRUE(QDir(folder_.path()).mkdir("listed"));
  }
  ASSERT_TRUE(WriteTone(listed + "/e-750Hz.wav", 750));
  EXPECT_TRUE(HearTone(*recorder_, 2s, 1000)) << programOutput();
  EXPECT_TRUE(rows() == Rows{});
  EXPECT_TRUE(program_->running());
  EXPECT_EQ(program_->standardError().count("is gone"), 1) << programOutput();
  EXPECT_EQ(program_->standardError().count('\n'), 1) << programOutput();
}

INSTANTIATE_TEST_SUITE_P(Folder, FolderGoing, testing::Values(Leaving::Deleted, Leaving::Unmounted),
                         [](const auto& info) {
                           return info.param == Leaving::Deleted ? "Deleted" : "Unmounted";
                         });

// --- Drag and drop ---

// What is dragged onto the window, with OTHER standing for another folder holding "e-500Hz.wav"
// and "fake.wav" (text named as a wave file); and whether it is taken.
struct Dropped {
  const char* name;
  QStringList items;
  bool taken;
};

class DroppedOnTheWindow : public FolderAndFiles, public testing::WithParamInterface<Dropped> {};

TEST_P(DroppedOnTheWindow, OpensOneWaveFileOrFolderAndRefusesAnythingElseAtTheDrag) {
  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  ASSERT_TRUE(WriteTone(other.filePath("e-500Hz.wav"), 500));
  ASSERT_TRUE(WriteBytes(other.filePath("fake.wav"), "only text, named as a wave file"));
  QStringList items;
  for (QString item : GetParam().items)
    items.append(item.replace("OTHER", QUrl::fromLocalFile(other.path()).toString()));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(PlayFirstRow(1000));
  DragHelper source(x_.display(), QStringList{"source"} + items);
  ASSERT_TRUE(source.ready());

  // Over the file list, which hands drops to its window.
  const XInput::Geometry at = window();
  const int x = at.x + Pixels(controls::File1.left) + 40,
            y = at.y + Pixels(controls::File1.top) + 60;
  ASSERT_NO_FATAL_FAILURE(DragFromHelper(source, x, y, [&] { return source.said("accepted"); }));
  const auto released = Clock::now();

  Rows last;
  const bool file = items.size() == 1 && items.front().endsWith("e-500Hz.wav");
  if (!GetParam().taken) {
    EXPECT_TRUE(source.said("result ignore")) << source.output().toStdString();
    EXPECT_FALSE(source.said("accepted"))
        << "taken while dragged: " << source.output().toStdString();
    EXPECT_TRUE(HearTone(*recorder_, 2s, 1000)) << programOutput();
    EXPECT_TRUE(WaitForRows({{"a-1000Hz.wav", true}, {"c-750Hz.wav"}}, &last)) << Describe(last);
  } else if (file) {
    EXPECT_TRUE(source.said("result copy")) << source.output().toStdString();
    const auto heard = HearTone(*recorder_, 10s, 500);
    ASSERT_TRUE(heard) << "the dropped file does not play; " << programOutput();
    std::cout
        << "[ figure   ] drop to sound "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - released).count()
        << " ms (heard within "
        << std::chrono::duration_cast<std::chrono::milliseconds>(*heard).count() << " ms)\n";
    EXPECT_TRUE(WaitForRows({{"e-500Hz.wav", true}, {"fake.wav"}}, &last)) << Describe(last);
  } else {
    EXPECT_TRUE(source.said("result copy")) << source.output().toStdString();
    EXPECT_TRUE(WaitForRows({{"e-500Hz.wav"}, {"fake.wav"}}, &last)) << Describe(last);
    EXPECT_TRUE(HearTone(*recorder_, 2s, 1000)) << programOutput();
  }
  EXPECT_TRUE(QFile::exists(other.filePath("e-500Hz.wav"))) << "the dropped file was moved";
}

INSTANTIATE_TEST_SUITE_P(
    Drop, DroppedOnTheWindow,
    testing::Values(Dropped{"OneWaveFile", {"OTHER/e-500Hz.wav"}, true},
                    Dropped{"OneFolder", {"OTHER"}, true},
                    Dropped{"TwoWaveFiles", {"OTHER/e-500Hz.wav", "OTHER/e-500Hz.wav"}, false},
                    Dropped{"RemoteAddress", {"https://example.com/e-500Hz.wav"}, false},
                    Dropped{"TextNamedAsAWaveFile", {"OTHER/fake.wav"}, false},
                    Dropped{"MissingFile", {"OTHER/gone.wav"}, false},
                    Dropped{"PlainText", {"text:e-500Hz.wav"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderAndFiles, ARowDraggedOutOffersItsFileAddress) {
  ASSERT_NO_FATAL_FAILURE(Start());
  DragHelper target(x_.display(), {"target"});
  ASSERT_TRUE(target.ready());
  const XInput::Geometry at = window();
  const XInput& input = program_->input();
  // The first row, then past the drag distance, then over the target.
  const int x = at.x + Pixels(controls::File1.left) + 20,
            y = at.y + Pixels(controls::File1.top) + 10;
  ASSERT_TRUE(input.press(x, y));
  for (int step = 1; step <= 4; ++step) ASSERT_TRUE(input.moveTo(x + 5 * step, y));
  const int targetX = DragHelper::X + DragHelper::Size / 2,
            targetY = DragHelper::Y + DragHelper::Size / 2;
  for (int step = 1; step <= 4; ++step)
    ASSERT_TRUE(input.moveTo(x + (targetX - x) * step / 4, y + (targetY - y) * step / 4));
  ASSERT_TRUE(target.WaitFor("enter text/uri-list text/plain")) << target.output().toStdString();
  ASSERT_TRUE(input.moveTo(targetX + 1, targetY));
  ASSERT_TRUE(input.release());
  const QString dropped =
      "dropped " +
      QUrl::fromLocalFile(QDir(folder_.path()).canonicalPath() + "/a-1000Hz.wav").toString();
  EXPECT_TRUE(target.WaitFor(dropped)) << target.output().toStdString();
  // Pressing the row selected it, as a click does.
  EXPECT_TRUE(HearTone(*recorder_, 5s, 1000)) << programOutput();
}

// --- Save a copy ---

TEST_F(FolderAndFiles, SaveACopyWritesTheBytesThatPlayAndNeverReplacesUnasked) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const QByteArray original = ReadAll(folder_.filePath("a-1000Hz.wav"));
  QByteArray edited;
  ASSERT_NO_FATAL_FAILURE(edited = PlayFirstRowSlowed(folder_.filePath("a-1000Hz.wav")));

  // Ctrl+S proposes "<name> edited.wav" beside the original: the Save button takes it.
  ASSERT_NO_FATAL_FAILURE(OpenSaveDialog());
  ASSERT_TRUE(client({"dialog-press", "Save a copy", "Save"}));
  const QString copy = folder_.filePath("a-1000Hz edited.wav");
  ASSERT_TRUE(PollUntil(10s, [&] { return ReadAll(copy) == edited; }))
      << "the copy holds " << ReadAll(copy).size() << " bytes, not the playing image; "
      << programOutput();
  // The copy is listed; selected, it plays what played when it was saved.
  Rows last;
  ASSERT_TRUE(
      WaitForRows({{"a-1000Hz edited.wav"}, {"a-1000Hz.wav", true}, {"c-750Hz.wav"}}, &last) ||
      WaitForRows({{"a-1000Hz.wav", true}, {"a-1000Hz edited.wav"}, {"c-750Hz.wav"}}, &last, 1s))
      << Describe(last);
  const int copyRow = last[0].name == "a-1000Hz edited.wav" ? 0 : 1;
  ASSERT_TRUE(client({"toggle-row", QString::number(copyRow)}));
  EXPECT_TRUE(HearTone(*recorder_, 5s, Slowed1000)) << programOutput();

  // Over the original's name the dialog asks first (its question has a No button); no keeps the
  // original as it is.
  ASSERT_NO_FATAL_FAILURE(OpenSaveDialog());
  ASSERT_NO_FATAL_FAILURE(SaveAs(folder_.filePath("a-1000Hz.wav")));
  ASSERT_TRUE(client({"dialog-press", "Save a copy", "No"}))
      << "no question before replacing; " << programOutput();
  ASSERT_TRUE(client({"dialog-press", "Save a copy", "Cancel"}));
  ASSERT_TRUE(PollUntil(10s, [&] { return !program_->input().findWindow("Save a copy"); }));
  EXPECT_EQ(ReadAll(folder_.filePath("a-1000Hz.wav")), original) << "replaced without asking";
}

// Where a copy cannot be written, and the reason the message gives.
enum class Refusal { ReadOnlyFolder, FullDisk, NameTooLong };

class SaveFailing : public FolderAndFiles, public testing::WithParamInterface<Refusal> {};

TEST_P(SaveFailing, SaysWhyLeavesNoFileAndKeepsTheSoundInMemory) {
  // Five seconds of tone: more than the small disk holds.
  ASSERT_TRUE(WriteMonoWave(folder_.filePath("a-1000Hz.wav"), FileRate, 8,
                            ToneSamples(1000, ToneLevel, FileRate, 5 * FileRate)));
  const QString target = folder_.filePath("target");
  ASSERT_TRUE(QDir(folder_.path()).mkdir("target"));
  std::optional<TmpfsMount> disk;
  QString name = "copy.wav", reason;
  switch (GetParam()) {
    case Refusal::ReadOnlyFolder:
      disk.emplace(target, "ro,size=1m");
      reason = "Read-only file system";
      break;
    case Refusal::FullDisk:
      disk.emplace(target, "size=64k");
      reason = "No space left on device";
      break;
    case Refusal::NameTooLong:
      // 130 letters of two bytes each: short enough for the dialog's count of characters, too
      // long for the file system's 255 bytes.
      name = QString(130, QChar(0xE9)) + ".wav";
      reason = "File name too long";
      break;
  }
  if (disk && !disk->mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";

  ASSERT_NO_FATAL_FAILURE(Start());
  QByteArray edited;
  ASSERT_NO_FATAL_FAILURE(edited = PlayFirstRowSlowed(folder_.filePath("a-1000Hz.wav")));

  ASSERT_NO_FATAL_FAILURE(OpenSaveDialog());
  ASSERT_NO_FATAL_FAILURE(SaveAs(target + '/' + name));
  ASSERT_TRUE(PollUntil(10s, [&] { return program_->standardError().contains(reason); }))
      << "no '" << reason.toStdString() << "'; " << programOutput();
  // The message box (the dialog is gone): over AT-SPI, with the reason, and its OK button.
  const auto box = client({"dialog-tree", "Save a copy"});
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->contains(reason.toUtf8())) << box->toStdString();
  EXPECT_TRUE(
      QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
      << "left behind: "
      << QDir(target)
             .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
             .join(", ")
             .toStdString();
  ASSERT_TRUE(client({"dialog-press", "Save a copy", "OK"}));
  ASSERT_TRUE(PollUntil(10s, [&] { return !program_->input().findWindow("Save a copy"); }));

  // Nothing was lost: the sound plays on, and a copy where there is room holds it whole.
  EXPECT_TRUE(HearTone(*recorder_, 2s, Slowed1000)) << programOutput();
  ASSERT_NO_FATAL_FAILURE(OpenSaveDialog());
  ASSERT_NO_FATAL_FAILURE(SaveAs(folder_.filePath("kept.wav")));
  EXPECT_TRUE(PollUntil(10s, [&] { return ReadAll(folder_.filePath("kept.wav")) == edited; }))
      << programOutput();
}

INSTANTIATE_TEST_SUITE_P(Save, SaveFailing,
                         testing::Values(Refusal::ReadOnlyFolder, Refusal::FullDisk,
                                         Refusal::NameTooLong),
                         [](const auto& info) {
                           switch (info.param) {
                             case Refusal::ReadOnlyFolder:
                               return "ReadOnlyFolder";
                             case Refusal::FullDisk:
                               return "FullDisk";
                             default:
                               return "NameTooLong";
                           }
                         });

// Before any sound is loaded there is nothing to save: a message says so and no file dialog opens.
TEST_F(FolderAndFiles, SavingBeforeAnySelectionSaysThereIsNothingToSave) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(OpenSaveDialog());
  const auto message = client({"dialog-tree", "Save a copy"});
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->contains("Nothing to save")) << message->toStdString();
  ASSERT_TRUE(client({"dialog-press", "Save a copy", "OK"}));
  ASSERT_TRUE(PollUntil(10s, [&] { return !program_->input().findWindow("Save a copy"); }));
  EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files).size(), 2);
}

// The list's context menu, opened from the keyboard and used over AT-SPI alone.
TEST_F(FolderAndFiles, TheContextMenuSavesACopyOverAccessibility) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(PlayFirstRow(1000));
  ASSERT_TRUE(program_->focusWindow());
  ASSERT_TRUE(client({"menu-item", "Save a copy..."}))
      << client({"windows"}).value_or("").toStdString() << programOutput();
  ASSERT_TRUE(PollUntil(15s, [&] { return program_->input().findWindow("Save a copy"); }));
  ASSERT_NO_FATAL_FAILURE(SaveAs(folder_.filePath("from the menu.wav")));
  EXPECT_TRUE(PollUntil(10s, [&] {
    return ReadAll(folder_.filePath("from the menu.wav")) ==
           ReadAll(folder_.filePath("a-1000Hz.wav"));
  })) << programOutput();
}

// What the window takes beyond its controls is told by --help.
TEST(Help, NamesTheShortcutTheMenuItemAndDragAndDrop) {
  const auto help = RunCommand(WAVELOOP_PROGRAM, {"--help"}, QProcessEnvironment(), 10s);
  ASSERT_TRUE(help);
  for (const char* told : {"Ctrl+S", "Save a copy...", "context menu", "drop a wave file",
                           "drop a folder", "drag a row out", "follows its folder"})
    EXPECT_TRUE(help->contains(told)) << told << " not in: " << help->toStdString();
}

}  // namespace
