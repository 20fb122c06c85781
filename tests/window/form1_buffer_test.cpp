// Form1 with the real wave and playback procedures (no sound device): each user action, observed
// in the bytes of WaveBuffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/window/window_test_support.h"
#include "wave/effect_plan.h"
#include "wave/effects_with_plan.h"
#include "wave/wave_buffer.h"

namespace {

// Every byte value in turn (so both kinds of halves occur under scaling), 4000 sample bytes.
std::vector<std::uint8_t> AllByteValues() {
  std::vector<std::uint8_t> samples(4000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7);
  return Canonical8BitWave(samples);
}

class Form1Buffer : public ::testing::Test {
 protected:
  // The buffer once the work asked so far has been done.
  std::vector<std::uint8_t> Buffer() const {
    form->WaitForWork();
    const auto bytes = WaveBuffer->bytes();
    return {bytes.begin(), bytes.end()};
  }

  // Writes the file, starts the window and selects the file with the mouse.
  void LoadThroughTheList(const std::vector<std::uint8_t>& file) {
    fileBytes = file;
    directory.Write("sound.wav", fileBytes);
    directory.Write("other.wav", Canonical8BitWave(std::vector<std::uint8_t>(100, 128)));
    form = ShowForm();
    ClickFileEntry(*form, "sound.wav");
    ASSERT_EQ(Buffer(), fileBytes);
    ASSERT_TRUE(form->Frame1->isEnabled());
  }

  WorkingDirectory directory;
  std::vector<std::uint8_t> fileBytes;
  std::unique_ptr<Form1> form;
};

TEST_F(Form1Buffer, ASpeedStepWritesTheRateByteOnly) {
  LoadThroughTheList(AllByteValues());
  form->HScroll1->setFocus();
  QTest::keyClick(form->HScroll1, Qt::Key_Right);
  std::vector<std::uint8_t> expected = fileBytes;
  expected[RateByteIndex] = 41;
  EXPECT_EQ(Buffer(), expected);
}

TEST_F(Form1Buffer, AVolumeStepScalesTheSampleBytesOnce) {
  LoadThroughTheList(AllByteValues());
  QTest::mouseClick(form->HScroll2, Qt::LeftButton, {},
                    BarPart(form->HScroll2, QStyle::SC_ScrollBarSubLine).center());
  ASSERT_EQ(form->HScroll2->value(), 99);
  std::vector<std::uint8_t> expected = fileBytes;
  for (std::size_t i = FirstSampleIndex; i < expected.size(); ++i)
    expected[i] =
        static_cast<std::uint8_t>(std::nearbyint(expected[i] * 99.0 / 100.0));  // halves to even
  EXPECT_EQ(Buffer(), expected);
}

TEST_F(Form1Buffer, AddNoiseLowersEverySampleByteOnce) {
  std::vector<std::uint8_t> loud(4000, 250);
  LoadThroughTheList(Canonical8BitWave(loud));
  QTest::mouseClick(form->Command3, Qt::LeftButton);
  const std::vector<std::uint8_t> after = Buffer();
  ASSERT_EQ(after.size(), fileBytes.size());
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + FirstSampleIndex, fileBytes.begin()));
  const auto [lowest, highest] = std::minmax_element(after.begin() + FirstSampleIndex, after.end());
  // One factor of at least 0.2 keeps 250 at 50 or more; two factors would go below it many times.
  EXPECT_GE(*lowest, 50);
  EXPECT_LT(*lowest, 100);
  EXPECT_EQ(*highest, 250);
}

TEST_F(Form1Buffer, AddEchoMixesTheSampleBytesOnce) {
  std::vector<std::uint8_t> samples(20000 - 44, 0);
  samples[1] = 200;  // index 45
  LoadThroughTheList(Canonical8BitWave(samples));
  QTest::mouseClick(form->Command2, Qt::LeftButton);
  std::vector<std::uint8_t> expected = fileBytes;
  // One echo pass: the sound at 45 feeds forward every 1500 bytes at half strength.
  const std::pair<std::size_t, std::uint8_t> echoes[] = {{45, 128},  {1545, 75}, {3045, 50},
                                                         {4545, 25}, {6045, 12}, {7545, 6},
                                                         {9045, 3},  {10545, 2}, {12045, 1}};
  for (const auto& [index, value] : echoes) expected[index] = value;
  EXPECT_EQ(Buffer(), expected);
}

// Effects and bar steps asked while a large file loads wait for it and for each other: the bytes
// at the end are those of the same actions each applied to the loaded file in turn.
TEST_F(Form1Buffer, ActionsAskedDuringALoadGiveTheBytesOfActionsThatWaited) {
  std::vector<std::uint8_t> samples(std::size_t{48} << 20);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  const std::vector<std::uint8_t> large = Canonical8BitWave(samples);
  samples = {};
  directory.Write("large.wav", large);
  LoadThroughTheList(AllByteValues());  // enables the frame

  const std::uint64_t firstNumber = NextNoiseNumber();
  form->SelectFile("large.wav");  // asks for the load; the actions below come while it runs
  QTest::mouseClick(form->Command3, Qt::LeftButton);
  QTest::mouseClick(form->Command2, Qt::LeftButton);
  QTest::keyClick(form->HScroll2, Qt::Key_Left);
  QTest::keyClick(form->HScroll1, Qt::Key_Right);
  QTest::mouseClick(form->Command3, Qt::LeftButton);
  QTest::keyClick(form->HScroll2, Qt::Key_Left);
  const std::vector<std::uint8_t> after = Buffer();

  SharedBytes expected(large.size());
  std::copy(large.begin(), large.end(), expected.unshared_bytes().begin());
  const EffectPlan plan = DefaultPlan(FirstSampleIndex, large.size());
  std::uint64_t number = firstNumber;
  AddNoiseWithPlan(expected, number, plan);
  AddEchoWithPlan(expected, plan);
  ChangeVolumeWithPlan(expected, 99, plan);
  expected.Store(RateByteIndex, 41);
  AddNoiseWithPlan(expected, number, plan);
  ChangeVolumeWithPlan(expected, 98, plan);
  ASSERT_EQ(after.size(), large.size());
  EXPECT_TRUE(std::equal(after.begin(), after.end(), expected.bytes().begin()));
  EXPECT_EQ(NextNoiseNumber(), number);
}

TEST_F(Form1Buffer, SelectingAFileAgainBringsBackItsBytesOnDisk) {
  LoadThroughTheList(AllByteValues());
  QTest::mouseClick(form->Command3, Qt::LeftButton);
  QTest::mouseClick(form->Command2, Qt::LeftButton);
  ASSERT_NE(Buffer(), fileBytes);
  ClickFileEntry(*form, "other.wav");
  ClickFileEntry(*form, "sound.wav");
  EXPECT_EQ(Buffer(), fileBytes);
}

TEST_F(Form1Buffer, AFileThatCannotBeLoadedEmptiesTheBufferAndSaysWhyOnStandardError) {
  LoadThroughTheList(AllByteValues());
  std::filesystem::remove("other.wav");
  CapturedStderr captured;
  ClickFileEntry(*form, "other.wav");
  const std::string error = captured.Finish();
  EXPECT_NE(error.find("other.wav"), std::string::npos) << error;
  EXPECT_EQ(Buffer().size(), 0u);
  EXPECT_TRUE(form->Frame1->isEnabled());
  // Every control still works on the empty buffer, and the window closes.
  QTest::mouseClick(form->Command1, Qt::LeftButton);
  QTest::mouseClick(form->Command2, Qt::LeftButton);
  QTest::mouseClick(form->Command3, Qt::LeftButton);
  QTest::keyClick(form->HScroll1, Qt::Key_Right);
  QTest::keyClick(form->HScroll2, Qt::Key_Left);
  EXPECT_EQ(Buffer().size(), 0u);
  EXPECT_TRUE(form->close());
}

TEST_F(Form1Buffer, EveryControlInTurnThenClose) {
  LoadThroughTheList(AllByteValues());
  QTest::mouseClick(form->Command1, Qt::LeftButton);
  EXPECT_EQ(Buffer(), fileBytes) << "Stop leaves the bytes alone";
  QTest::keyClick(form->HScroll1, Qt::Key_Left);
  QTest::mouseClick(form->Command3, Qt::LeftButton);
  QTest::mouseClick(form->Command2, Qt::LeftButton);
  QTest::keyClick(form->HScroll2, Qt::Key_Left);
  EXPECT_EQ(Buffer()[RateByteIndex], 39);
  EXPECT_TRUE(form->close());
}

}  // namespace
