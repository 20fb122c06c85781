/*
 * Tests build a WorkingDirectory first, write wave files into it and only then call ShowForm, so
 * the new form lists those files. ClickFileEntry then selects one entry by mouse, and BarPart
 * gives the rectangles of a scroll bar's parts as its style lays them out.
 */
#include "tests/window/window_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "demo/wave_writer.h"

// previous_ is set before the directory changes, so the destructor can return to it; mkdtemp fills
// in the XXXXXX in place, which is why the pattern is a writable string.
WorkingDirectory::WorkingDirectory() : previous_(std::filesystem::current_path()) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "waveloop-window-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

// Leaving comes before removal, and the error_code form keeps the destructor from throwing, for
// example when a test has already deleted the folder itself.
WorkingDirectory::~WorkingDirectory() {
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WorkingDirectory::Write(const std::string& name, std::span<const std::uint8_t> bytes) const {
  WriteFileBytes(path_ / name, bytes);
}

std::unique_ptr<Form1> ShowForm() {
  auto form = std::make_unique<Form1>();
  form->show();
  QApplication::setActiveWindow(form.get());
  // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT; on a
  // failure the form is still returned and the test goes on.
  EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
  return form;
}

// The option is filled the way the bar fills it for painting, so subControlRect gives the
// rectangles the bar actually draws.
QRect BarPart(QScrollBar* bar, QStyle::SubControl part) {
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.subControls = QStyle::SC_All;
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.upsideDown = bar->invertedAppearance();
  if (bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

void ClickFileEntry(Form1& form, const QString& text) {
  const QList<QListWidgetItem*> items = form.File1->findItems(text, Qt::MatchExactly);
  // ASSERT only leaves this helper, not the calling test; it needs exactly one entry with this
  // text, so a missing or duplicated name stops the click.
  ASSERT_EQ(items.size(), 1) << text.toStdString();
  const QPoint centre = form.File1->visualItemRect(items.front()).center();
  QTest::mouseClick(form.File1->viewport(), Qt::LeftButton, {}, centre);
  form.WaitForWork();
}

std::vector<std::uint8_t> Canonical8BitWave(std::span<const std::uint8_t> samples) {
  return WaveImage({1, 22050, 8}, samples);
}
