// Form1 against recording stand-ins for the wave and playback procedures: which user action makes
// which calls, in which order, and whether Frame1 was enabled while each call ran.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QListWidget>
#include <QMenuBar>
#include <QSignalBlocker>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include "playback/playback_control.h"
#include "tests/window/window_test_support.h"
#include "wave/effects.h"
#include "wave/load_wave.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// What the stand-ins saw: one line per call, and the frame's state during it.
struct Recorder {
  std::vector<std::string> calls;
  std::vector<bool> frameEnabledDuring;
  const Form1* form = nullptr;
  std::deque<LoadFailure> nextLoadFailures;  // what the next loads return, in turn; then success

  void Record(std::string call) {
    static std::mutex mutex;  // the window thread stops the sound while the work thread loads
    const std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
    frameEnabledDuring.push_back(form != nullptr && form->Frame1->isEnabled());
  }
};
Recorder recorder;  // the stand-ins are free functions, so they report here

// Holds the next load in progress until the test lets it go or the load is abandoned, so that
// actions can be asked while a load runs.
class LoadGate {
 public:
  void Arm() {
    const std::lock_guard lock(mutex_);
    armed_ = true;
    reached_ = false;
  }
  // The test: whether the held load has begun (waits for it).
  bool WaitUntilReached() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return reached_; });
  }
  void Release() {
    const std::lock_guard lock(mutex_);
    armed_ = false;
    changed_.notify_all();
  }
  // The stand-in load: holds it when armed; true when it was abandoned while held.
  bool Hold(std::stop_token abandon) {
    std::unique_lock lock(mutex_);
    if (!armed_) return false;
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, abandon, [this] { return !armed_; });
    armed_ = false;
    return abandon.stop_requested();
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool armed_ = false, reached_ = false;
};
LoadGate gate;

}  // namespace

std::optional<LoadFailure> LoadWave(std::string_view fileName, const LoadWatch& watch) {
  recorder.Record("LoadWave " + std::string(fileName));
  if (gate.Hold(watch.abandon)) {
    recorder.Record("(abandoned)");
    return LoadFailure{"abandoned", false, true};
  }
  if (recorder.nextLoadFailures.empty()) return std::nullopt;
  LoadFailure failure = std::move(recorder.nextLoadFailures.front());
  recorder.nextLoadFailures.pop_front();
  return failure;
}
void PlayWave() { recorder.Record("PlayWave"); }
void StopWave() { recorder.Record("StopWave"); }
// The window registers its bar here when it is built; ChangeSpeed reads it back.
SpeedReader speedReader;
void SetSpeedReader(SpeedReader reader) { speedReader = std::move(reader); }
std::optional<std::int16_t> SpeedBarPosition() {
  if (!speedReader) return std::nullopt;
  return speedReader();
}
void ChangeSpeedTo(std::optional<std::int16_t> position, bool restart) {
  recorder.Record("ChangeSpeed reads " + std::to_string(position.value_or(-1)) +
                  (restart ? "" : " without restarting"));
}
void ChangeVolume(const float& percent) {
  std::ostringstream call;
  call << "ChangeVolume " << percent;  // a fraction would show
  recorder.Record(call.str());
}
void AddNoise() { recorder.Record("AddNoise"); }
void AddEcho() { recorder.Record("AddEcho"); }

namespace {

const std::uint8_t SomeSamples[] = {128, 140, 120, 128};

class Form1Calls : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"one.wav", "two.wav", "three.wav"})
      directory.Write(name, Canonical8BitWave(SomeSamples));
    form = ShowForm();
    recorder = Recorder{};
    recorder.form = form.get();
  }
  void TearDown() override { recorder = Recorder{}; }

  // Selects a file and forgets the calls it made, leaving Frame1 enabled.
  void SelectFirstFile() {
    ClickFileEntry(*form, "one.wav");
    ASSERT_TRUE(form->Frame1->isEnabled());
    recorder.calls.clear();
    recorder.frameEnabledDuring.clear();
  }

  WorkingDirectory directory;
  std::unique_ptr<Form1> form;
};

TEST_F(Form1Calls, StartsWithFileListFocusedAndFrameDisabled) {
  EXPECT_EQ(QApplication::focusWidget(), form->File1);
  EXPECT_FALSE(form->Frame1->isEnabled());
  EXPECT_EQ(form->HScroll1->value(), 40);
  EXPECT_EQ(form->HScroll2->value(), 100);
  EXPECT_EQ(form->File1->selectedItems().size(), 0);
}

TEST_F(Form1Calls, ControlsInTheDisabledFrameTakeNoInput) {
  for (QPushButton* button : {form->Command1, form->Command2, form->Command3})
    QTest::mouseClick(button, Qt::LeftButton);
  QTest::mouseClick(form->HScroll1, Qt::LeftButton, {},
                    BarPart(form->HScroll1, QStyle::SC_ScrollBarAddLine).center());
  QTest::keyClick(form->HScroll2, Qt::Key_Left);
  form->WaitForWork();
  EXPECT_THAT(recorder.calls, IsEmpty());
  EXPECT_EQ(form->HScroll1->value(), 40);
  EXPECT_EQ(form->HScroll2->value(), 100);
}

TEST_F(Form1Calls, SelectingAFileLoadsAndPlaysItThenEnablesTheFrame) {
  ClickFileEntry(*form, "two.wav");
  EXPECT_THAT(recorder.calls, ElementsAre("LoadWave two.wav", "PlayWave"));
  EXPECT_THAT(recorder.frameEnabledDuring, ElementsAre(false, false));
  EXPECT_TRUE(form->Frame1->isEnabled());

  ClickFileEntry(*form, "two.wav");  // the selection does not change
  EXPECT_THAT(recorder.calls, ElementsAre("LoadWave two.wav", "PlayWave"));

  ClickFileEntry(*form, "three.wav");
  EXPECT_THAT(recorder.calls,
              ElementsAre("LoadWave two.wav", "PlayWave", "LoadWave three.wav", "PlayWave"));
  EXPECT_TRUE(form->Frame1->isEnabled());
}

TEST_F(Form1Calls, EmptyingTheSelectionWithCtrlClickLoadsNothing) {
  ClickFileEntry(*form, "two.wav");
  const QPoint centre = form->File1->visualItemRect(form->File1->selectedItems().front()).center();
  QTest::mouseClick(form->File1->viewport(), Qt::LeftButton, Qt::ControlModifier, centre);
  form->WaitForWork();
  ASSERT_TRUE(form->File1->selectedItems().isEmpty());
  EXPECT_THAT(recorder.calls, ElementsAre("LoadWave two.wav", "PlayWave"));
}

TEST_F(Form1Calls, KeysMoveTheSelectionFromTheFirstFile) {
  // Each key's load is waited for: a later selection abandons a load still running.
  for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}) {
    QTest::keyClick(form->File1, key);
    form->WaitForWork();
  }
  EXPECT_THAT(recorder.calls, ElementsAre("LoadWave one.wav", "PlayWave", "LoadWave three.wav",
                                          "PlayWave", "LoadWave one.wav", "PlayWave"));
}

// Actions asked while a load runs (held by the gate): most wait their turn, three act at once.
class Form1CallsDuringALoad : public Form1Calls {
 protected:
  // one.wav loaded and playing, then two.wav's load begun and held.
  void StartHeldLoad() {
    SelectFirstFile();
    gate.Arm();
    form->SelectFile("two.wav");
    ASSERT_TRUE(gate.WaitUntilReached());
  }
  void TearDown() override {
    gate.Release();
    form->WaitForWork();
    Form1Calls::TearDown();
  }
};

TEST_F(Form1CallsDuringALoad, EffectsAndBarStepsFollowItInTheOrderAsked) {
  ASSERT_NO_FATAL_FAILURE(StartHeldLoad());
  QTest::mouseClick(form->Command3, Qt::LeftButton);
  QTest::mouseClick(form->Command2, Qt::LeftButton);
  QTest::keyClick(form->HScroll2, Qt::Key_Left);
  QTest::keyClick(form->HScroll1, Qt::Key_Right);
  QTest::keyClick(form->HScroll2, Qt::Key_Left);
  EXPECT_THAT(recorder.calls, ElementsAre("LoadWave two.wav")) << "nothing overtook the load";
  gate.Release();
  form->WaitForWork();
  EXPECT_THAT(recorder.calls,
              ElementsAre("LoadWave two.wav", "PlayWave", "AddNoise", "AddEcho", "ChangeVolume 99",
                          "ChangeSpeed reads 41", "ChangeVolume 98"));
}

TEST_F(Form1CallsDuringALoad, StopSilencesAtOnceAndNothingAskedBeforeItPlays) {
  ASSERT_NO_FATAL_FAILURE(StartHeldLoad());
  QTest::keyClick(form->HScroll1, Qt::Key_Right);  // would restart the loop after the load
  QTest::mouseClick(form->Command1, Qt::LeftButton);
  EXPECT_THAT(recorder.calls, ElementsAre("LoadWave two.wav", "StopWave")) << "Stop waited";
  QTest::mouseClick(form->Command2, Qt::LeftButton);
  QTest::keyClick(form->HScroll1, Qt::Key_Right);  // asked after the Stop: restarts as ever
  gate.Release();
  form->WaitForWork();
  EXPECT_THAT(recorder.calls,
              ElementsAre("LoadWave two.wav", "StopWave", "ChangeSpeed reads 41 without restarting",
                          "AddEcho", "ChangeSpeed reads 42"));
  EXPECT_TRUE(form->Frame1->isEnabled());
}

TEST_F(Form1CallsDuringALoad, AnotherSelectionAbandonsTheLoadAndWhatWaitedForIt) {
  ASSERT_NO_FATAL_FAILURE(StartHeldLoad());
  QTest::mouseClick(form->Command3, Qt::LeftButton);  // would act on the abandoned image
  form->SelectFile("three.wav");
  ASSERT_TRUE(form->WaitForWork(std::chrono::seconds(20))) << "the held load was not abandoned";
  EXPECT_THAT(recorder.calls,
              ElementsAre("LoadWave two.wav", "(abandoned)", "LoadWave three.wav", "PlayWave"));
}

TEST_F(Form1CallsDuringALoad, ACloseStopsAndAbandonsItAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartHeldLoad());
  QTest::mouseClick(form->Command2, Qt::LeftButton);
  EXPECT_TRUE(form->close());
  ASSERT_TRUE(form->WaitForWork(std::chrono::seconds(20))) << "the held load was not abandoned";
  EXPECT_THAT(recorder.calls, ElementsAre("LoadWave two.wav", "StopWave", "(abandoned)"));
  EXPECT_FALSE(form->isVisible());
}

// A load that goes on shows a busy cursor over the window (after about half a second) until it
// ends; the window keeps its layout.
TEST_F(Form1CallsDuringALoad, ShowsABusyCursorUntilItEnds) {
  ASSERT_NO_FATAL_FAILURE(StartHeldLoad());
  const QRect geometry = form->Frame1->geometry();
  QTRY_COMPARE_WITH_TIMEOUT(form->cursor().shape(), Qt::BusyCursor, 20000);
  EXPECT_EQ(form->Frame1->geometry(), geometry);
  gate.Release();
  form->WaitForWork();
  EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
}

// Loads that fail: what the loads return in turn, the calls the selection makes, what it prints.
struct FailedLoadCase {
  const char* what;
  std::vector<LoadFailure> failures;
  std::vector<std::string> calls;
  std::string error;
};

void PrintTo(const FailedLoadCase& c, std::ostream* out) { *out << c.what; }

class Form1FailedLoadCalls : public Form1Calls,
                             public ::testing::WithParamInterface<FailedLoadCase> {};

TEST_P(Form1FailedLoadCalls, TheReasonGoesToStandardErrorAndTheSelectionStillPlaysAndEnables) {
  recorder.nextLoadFailures.assign(GetParam().failures.begin(), GetParam().failures.end());
  CapturedStderr captured;
  ClickFileEntry(*form, "one.wav");
  const std::string error = captured.Finish();
  EXPECT_EQ(error, GetParam().error);
  EXPECT_EQ(recorder.calls, GetParam().calls);
  EXPECT_TRUE(recorder.nextLoadFailures.empty()) << "a load too few";
  EXPECT_TRUE(form->Frame1->isEnabled());
}

const LoadFailure Missing{"one.wav: No such file or directory"};
const LoadFailure NoMemory{"one.wav: not enough memory", true};

INSTANTIATE_TEST_SUITE_P(
    Failures, Form1FailedLoadCalls,
    ::testing::Values(
        // Only a shortage of memory is worth a second try.
        FailedLoadCase{"Missing",
                       {Missing},
                       {"LoadWave one.wav", "PlayWave"},
                       "one.wav: No such file or directory\n"},
        // The sound ends, releasing the image it plays, and the second load succeeds: nothing
        // printed.
        FailedLoadCase{"MemoryShortOnce",
                       {NoMemory},
                       {"LoadWave one.wav", "StopWave", "LoadWave one.wav", "PlayWave"},
                       ""},
        // Tried twice at most; the second reason is printed once.
        FailedLoadCase{"MemoryShortTwice",
                       {NoMemory, NoMemory},
                       {"LoadWave one.wav", "StopWave", "LoadWave one.wav", "PlayWave"},
                       "one.wav: not enough memory\n"},
        FailedLoadCase{"MemoryShortThenMissing",
                       {NoMemory, Missing},
                       {"LoadWave one.wav", "StopWave", "LoadWave one.wav", "PlayWave"},
                       "one.wav: No such file or directory\n"}),
    [](const ::testing::TestParamInfo<FailedLoadCase>& info) {
      return std::string(info.param.what);
    });

struct ButtonCase {
  const char* button;
  const char* call;
};

// "Command1_StopWave": the button and the call it makes.
std::string Name(const ButtonCase& c) { return std::string(c.button) + '_' + c.call; }
void PrintTo(const ButtonCase& c, std::ostream* out) { *out << Name(c); }

class Form1ButtonCalls : public Form1Calls, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(Form1ButtonCalls, AClickMakesItsOneCall) {
  SelectFirstFile();
  auto* button = form->findChild<QPushButton*>(GetParam().button);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  form->WaitForWork();
  EXPECT_THAT(recorder.calls, ElementsAre(GetParam().call));
  QTest::mouseClick(button, Qt::LeftButton);
  form->WaitForWork();
  EXPECT_THAT(recorder.calls, ElementsAre(GetParam().call, GetParam().call));
}

INSTANTIATE_TEST_SUITE_P(Buttons, Form1ButtonCalls,
                         ::testing::Values(ButtonCase{"Command1", "StopWave"},
                                           ButtonCase{"Command2", "AddEcho"},
                                           ButtonCase{"Command3", "AddNoise"}),
                         [](const ::testing::TestParamInfo<ButtonCase>& info) {
                           return Name(info.param);
                         });

// One user action on a bar, and the calls it must make from the bar's start position.
enum class BarAction {
  RightArrow,
  LeftArrow,
  TroughRight,
  TroughLeft,
  KeyRight,
  KeyUp,
  KeyLeft,
  KeyDown,
  KeyPageUp
};

struct BarCase {
  const char* bar;
  BarAction action;
  std::vector<std::string> calls;
};

// The actions' names, in the enum's order.
constexpr const char* ActionNames[] = {"RightArrow", "LeftArrow", "TroughRight",
                                       "TroughLeft", "KeyRight",  "KeyUp",
                                       "KeyLeft",    "KeyDown",   "KeyPageUp"};
const char* ActionName(BarAction action) { return ActionNames[static_cast<int>(action)]; }

// "HScroll1_RightArrow": the bar and the action on it.
std::string Name(const BarCase& c) { return std::string(c.bar) + '_' + ActionName(c.action); }
void PrintTo(const BarCase& c, std::ostream* out) { *out << Name(c); }

void Perform(QScrollBar* bar, BarAction action) {
  const auto click = [bar](QStyle::SubControl part) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, BarPart(bar, part).center());
  };
  switch (action) {
    case BarAction::RightArrow:
      return click(QStyle::SC_ScrollBarAddLine);
    case BarAction::LeftArrow:
      return click(QStyle::SC_ScrollBarSubLine);
    case BarAction::TroughRight:
      return click(QStyle::SC_ScrollBarAddPage);
    case BarAction::TroughLeft:
      return click(QStyle::SC_ScrollBarSubPage);
    case BarAction::KeyRight:
      return QTest::keyClick(bar, Qt::Key_Right);
    case BarAction::KeyUp:
      return QTest::keyClick(bar, Qt::Key_Up);
    case BarAction::KeyLeft:
      return QTest::keyClick(bar, Qt::Key_Left);
    case BarAction::KeyDown:
      return QTest::keyClick(bar, Qt::Key_Down);
    case BarAction::KeyPageUp:
      return QTest::keyClick(bar, Qt::Key_PageUp);
  }
}

class Form1BarCalls : public Form1Calls, public ::testing::WithParamInterface<BarCase> {};

TEST_P(Form1BarCalls, OneStepMakesOneCall) {
  SelectFirstFile();
  auto* bar = form->findChild<QScrollBar*>(GetParam().bar);
  ASSERT_NE(bar, nullptr);
  bar->setFocus();
  Perform(bar, GetParam().action);
  form->WaitForWork();
  EXPECT_EQ(recorder.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Form1BarCalls,
    ::testing::Values(
        BarCase{"HScroll1", BarAction::RightArrow, {"ChangeSpeed reads 41"}},
        BarCase{"HScroll1", BarAction::LeftArrow, {"ChangeSpeed reads 39"}},
        BarCase{"HScroll1", BarAction::TroughRight, {"ChangeSpeed reads 41"}},
        BarCase{"HScroll1", BarAction::TroughLeft, {"ChangeSpeed reads 39"}},
        BarCase{"HScroll1", BarAction::KeyRight, {"ChangeSpeed reads 41"}},
        BarCase{"HScroll1", BarAction::KeyUp, {"ChangeSpeed reads 41"}},
        BarCase{"HScroll1", BarAction::KeyLeft, {"ChangeSpeed reads 39"}},
        BarCase{"HScroll1", BarAction::KeyDown, {"ChangeSpeed reads 39"}},
        BarCase{"HScroll1", BarAction::KeyPageUp, {"ChangeSpeed reads 41"}},
        BarCase{"HScroll2", BarAction::LeftArrow, {"ChangeVolume 99"}},
        BarCase{"HScroll2", BarAction::TroughLeft, {"ChangeVolume 99"}},
        BarCase{"HScroll2", BarAction::KeyLeft, {"ChangeVolume 99"}},
        BarCase{"HScroll2", BarAction::KeyDown, {"ChangeVolume 99"}},
        // The Volume bar starts at its maximum: a step up changes nothing and calls nothing.
        BarCase{"HScroll2", BarAction::RightArrow, {}},
        BarCase{"HScroll2", BarAction::KeyRight, {}}),
    [](const ::testing::TestParamInfo<BarCase>& info) { return Name(info.param); });

TEST_F(Form1Calls, StepsOfTheVolumeBarDownToItsMinimumCallOncePerStep) {
  SelectFirstFile();
  form->HScroll2->setFocus();
  std::vector<std::string> expected;
  for (int percent = 99; percent >= 20; --percent)
    expected.push_back("ChangeVolume " + std::to_string(percent));
  for (int step = 0; step < 81; ++step)
    QTest::keyClick(form->HScroll2, Qt::Key_Left);  // the last one at 20
  form->WaitForWork();
  EXPECT_EQ(recorder.calls, expected);
}

TEST_F(Form1Calls, ADraggedThumbCallsOnceOnRelease) {
  SelectFirstFile();
  QScrollBar* bar = form->HScroll1;
  const QPoint start = BarPart(bar, QStyle::SC_ScrollBarSlider).center();
  QTest::mousePress(bar, Qt::LeftButton, {}, start);
  for (int dx = 5; dx <= 40; dx += 5) QTest::mouseMove(bar, start + QPoint(dx, 0));
  form->WaitForWork();
  EXPECT_THAT(recorder.calls, IsEmpty()) << "no call while the thumb moves";
  EXPECT_GT(bar->sliderPosition(), 40) << "the thumb did move";
  QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(40, 0));
  form->WaitForWork();
  ASSERT_GT(bar->value(), 40);
  EXPECT_THAT(recorder.calls, ElementsAre("ChangeSpeed reads " + std::to_string(bar->value())));
}

TEST_F(Form1Calls, SettingABarFromCodeWithSignalsBlockedCallsNothing) {
  SelectFirstFile();
  {
    const QSignalBlocker blocker(form->HScroll1);
    form->HScroll1->setValue(150);
  }
  form->WaitForWork();
  EXPECT_THAT(recorder.calls, IsEmpty());
  QTest::keyClick(form->HScroll1, Qt::Key_Right);
  form->WaitForWork();
  EXPECT_THAT(recorder.calls, ElementsAre("ChangeSpeed reads 151"));
}

TEST_F(Form1Calls, TabVisitsTheControlsInTheirOrder) {
  SelectFirstFile();
  form->File1->setFocus();
  std::vector<std::string> visited;
  for (int step = 0; step < 6; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.push_back(QApplication::focusWidget()->objectName().toStdString());
  }
  EXPECT_THAT(visited,
              ElementsAre("HScroll1", "Command1", "Command3", "HScroll2", "Command2", "File1"));
}

TEST_F(Form1Calls, ClosingTheWindowStopsTheSoundAndCloses) {
  SelectFirstFile();
  EXPECT_TRUE(form->close());
  EXPECT_THAT(recorder.calls, ElementsAre("StopWave"));
  EXPECT_FALSE(form->isVisible());
}

TEST_F(Form1Calls, ClosingBeforeAnyLoadStillStopsAndCloses) {
  EXPECT_TRUE(form->close());
  EXPECT_THAT(recorder.calls, ElementsAre("StopWave"));
}

// ChangeSpeed reads the bar of the window that exists, and none once it is gone (no dangling bar).
TEST_F(Form1Calls, TheWindowLendsItsSpeedBarForItsLifetime) {
  ASSERT_TRUE(speedReader);
  form->HScroll1->setValue(77);
  EXPECT_EQ(speedReader(), 77);
  form.reset();
  EXPECT_FALSE(speedReader);
}

// The file list, from a directory holding every kind of entry that could be mistaken for a wave
// file.
class Form1FileList : public ::testing::Test {
 protected:
  WorkingDirectory directory;
};

TEST_F(Form1FileList, ShowsRegularWaveFilesOnlyInNaturalOrderAndLoadsRawNames) {
  const std::uint8_t none[] = {128};
  for (const char* name : {"b.wav", "A10.wav", "a2.WAV", "LOUD.WAV", "notes.txt", "x.wav.bak",
                           ".hidden.wav", "wav", "caf\xE9.wav"})
    directory.Write(name, Canonical8BitWave(none));
  std::filesystem::create_directory("folder.wav");
  std::filesystem::create_symlink("b.wav", "link.wav");
  std::filesystem::create_symlink("missing", "broken.wav");
  ASSERT_EQ(mkfifo("pipe.wav", 0600), 0);

  const auto form = ShowForm();
  std::vector<std::string> shown;
  for (int row = 0; row < form->File1->count(); ++row)
    shown.push_back(form->File1->item(row)->text().toStdString());
  EXPECT_THAT(shown,
              ElementsAre("a2.WAV", "A10.wav", "b.wav", "caf\uFFFD.wav", "link.wav", "LOUD.WAV"));

  recorder = Recorder{};
  ClickFileEntry(*form, QString::fromUtf8("caf\uFFFD.wav"));
  ClickFileEntry(*form, "link.wav");
  EXPECT_THAT(recorder.calls,
              ElementsAre("LoadWave caf\xE9.wav", "PlayWave", "LoadWave link.wav", "PlayWave"));
  recorder = Recorder{};
}

TEST_F(Form1FileList, IsNotRefreshedAfterTheStart) {
  const std::uint8_t none[] = {128};
  directory.Write("first.wav", Canonical8BitWave(none));
  const auto form = ShowForm();
  directory.Write("later.wav", Canonical8BitWave(none));
  QTest::qWait(50);
  ASSERT_EQ(form->File1->count(), 1);
  EXPECT_EQ(form->File1->item(0)->text(), "first.wav");
}

}  // namespace
