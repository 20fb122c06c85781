// Form1 started in a working folder that was deleted: an empty list, one line on standard error,
// and a window that works and closes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/window/window_test_support.h"

namespace {

TEST(Form1WorkingFolder, AFolderThatIsGoneGivesAnEmptyListAndOneLineOnStandardError) {
  const WorkingDirectory directory;  // puts the previous working directory back at the end
  directory.Write("sound.wav", Canonical8BitWave(std::vector<std::uint8_t>(100, 128)));
  std::filesystem::remove_all(directory.path());
  std::error_code gone;
  static_cast<void>(std::filesystem::current_path(gone));
  ASSERT_TRUE(gone) << "the working folder is still there";

  CapturedStderr captured;
  const auto form = ShowForm();
  const std::string error = captured.Finish();

  EXPECT_EQ(form->File1->count(), 0);
  EXPECT_TRUE(error.starts_with("waveloop: ")) << error;
  EXPECT_NE(error.find("working folder"), std::string::npos) << error;
  ASSERT_FALSE(error.empty());
  EXPECT_EQ(error.find('\n'), error.size() - 1) << "one line: " << error;
  QTest::keyClick(form->File1, Qt::Key_Down);  // nothing to select
  EXPECT_FALSE(form->Frame1->isEnabled());
  EXPECT_TRUE(form->close());
}

}  // namespace
