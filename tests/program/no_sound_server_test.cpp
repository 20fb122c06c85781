// The whole program when no sound server can be reached: every input is taken and the window
// closes normally.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "private_servers.h"
#include "running_program.h"
#include "tone_file.h"

using namespace std::chrono_literals;

namespace {

TEST(ProgramWithoutSoundServer, TakesEveryInputAndClosesWithStatusZero) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ASSERT_TRUE(
      WriteMonoWave(folder.filePath("tone.wav"), 22050, 8, ToneSamples(1000, 100, 22050, 22050)));
  PrivateXServer x;
  ASSERT_TRUE(x.ready()) << x.failure().toStdString();
  // A server address that leads nowhere; the program picks its sound output by itself.
  RunningProgram program(folder.path(), x.display(), "unix:" + folder.filePath("no-such-socket"));
  ASSERT_TRUE(program.ready()) << program.failure().toStdString();
  const auto output = [&] { return "program stderr: " + program.standardError().toStdString(); };

  // Before any selection the controls take no input; clicking them must not matter either.
  ASSERT_TRUE(program.clickCentre(controls::Command1));
  ASSERT_TRUE(program.clickRightArrow(controls::HScroll1));

  ASSERT_TRUE(program.clickFirstRow(controls::File1));
  ASSERT_TRUE(program.clickCentre(controls::Command3));  // Add noise
  ASSERT_TRUE(program.clickCentre(controls::Command2));  // Add echo
  ASSERT_TRUE(program.clickRightArrow(controls::HScroll1));
  ASSERT_TRUE(program.clickTroughRightEnd(controls::HScroll1));
  ASSERT_TRUE(program.clickLeftArrow(controls::HScroll1));
  ASSERT_TRUE(program.clickLeftArrow(controls::HScroll2));
  ASSERT_TRUE(program.clickTroughLeftEnd(controls::HScroll2));
  ASSERT_TRUE(program.clickRightArrow(controls::HScroll2));
  ASSERT_TRUE(program.clickCentre(controls::Command1));  // Stop
  ASSERT_TRUE(program.clickFirstRow(controls::File1));   // the same entry again
  ASSERT_TRUE(program.focusWindow());
  ASSERT_TRUE(program.input().keys({"Tab", "Right", "Right", "Tab", "space", "Tab", "space", "Tab",
                                    "Left", "Left", "Tab", "space"}));
  ASSERT_TRUE(program.running()) << output();

  ASSERT_TRUE(program.requestClose());
  EXPECT_EQ(program.waitForExit(5s), std::optional<int>(0)) << output();
}

}  // namespace
