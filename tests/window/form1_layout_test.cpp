// Form1's window, controls, captions, ranges and steps as the program shows them at start.
#include <gtest/gtest.h>

#include <QMenuBar>

#include "tests/window/window_test_support.h"

namespace {

// directory is declared before form, so each test first enters a fresh empty folder, then builds
// the form there; at the end the form is destroyed before the folder is left and removed.
class Form1Layout : public ::testing::Test {
 protected:
  WorkingDirectory directory;
  std::unique_ptr<Form1> form = ShowForm();
};

TEST_F(Form1Layout, WindowHasItsCaptionSizeAndIcon) {
  EXPECT_EQ(form->windowTitle(), "PlaySound");
  // 4470 / 15 = 298 and 2565 / 15 = 171.
  EXPECT_EQ(form->size(), QSize(298, 171));  // 4470 x 2565 twips
  EXPECT_TRUE(form->isWindow());
  EXPECT_EQ(form->findChild<QMenuBar*>(), nullptr);
  const QList<QSize> iconSizes = form->windowIcon().availableSizes();
  // Stops the test on any other count, so front() below always has an element.
  ASSERT_EQ(iconSizes.size(), 1);
  EXPECT_EQ(iconSizes.front(), QSize(16, 16));
  const QImage icon = form->windowIcon().pixmap(16, 16).toImage();
  EXPECT_GE(icon.depth(), 24);
  // A centre pixel that differs from a corner pixel shows the icon has a drawn image.
  EXPECT_NE(icon.pixel(8, 8), icon.pixel(1, 1)) << "the icon is not one flat colour";
}

TEST_F(Form1Layout, ResizingLeavesTheControlsWhereTheyAre) {
  EXPECT_LT(form->minimumWidth(), form->maximumWidth()) << "the window can be resized";
  form->resize(600, 400);
  // Delivers the pending resize so the geometries below are read after it has taken effect.
  QApplication::processEvents();
  EXPECT_EQ(form->File1->geometry(), QRect(8, 8, 97, 149));
  EXPECT_EQ(form->Frame1->geometry(), QRect(112, 8, 177, 153));
}

struct ControlCase {
  const char* name;
  const char* container;
  QRect geometry;       // logical pixels: the layout's twips / 15
  const char* caption;  // empty for controls without one
};

// Lets gtest name a failing case by its control instead of dumping its bytes.
void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class Form1Controls : public Form1Layout, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(Form1Controls, SitsInItsContainerWithItsGeometryAndCaption) {
  const ControlCase& expected = GetParam();
  auto* control = form->findChild<QWidget*>(expected.name);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->parentWidget()->objectName(), expected.container);
  EXPECT_EQ(control->geometry(), expected.geometry);
  // property("text") works on any QWidget type that has a text property; an empty caption skips
  // the check.
  if (*expected.caption != '\0') {
    EXPECT_EQ(control->property("text").toString(), expected.caption);
  }
}

// The lambda names each case after its control, such as
// Table/Form1Controls.SitsInItsContainerWithItsGeometryAndCaption/Command3.
INSTANTIATE_TEST_SUITE_P(
    Table, Form1Controls,
    ::testing::Values(ControlCase{"File1", "Form1", {8, 8, 97, 149}, ""},
                      ControlCase{"Frame1", "Form1", {112, 8, 177, 153}, ""},
                      ControlCase{"Command3", "Frame1", {16, 16, 41, 41}, "Add noise"},
                      ControlCase{"Command2", "Frame1", {72, 16, 41, 41}, "Add echo"},
                      ControlCase{"Command1", "Frame1", {128, 16, 41, 41}, "Stop"},
                      ControlCase{"Label1", "Frame1", {16, 64, 121, 17}, "Speed"},
                      ControlCase{"HScroll1", "Frame1", {16, 80, 153, 17}, ""},
                      ControlCase{"Label2", "Frame1", {16, 104, 121, 17}, "Volume"},
                      ControlCase{"HScroll2", "Frame1", {16, 120, 153, 17}, ""}),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

struct BarRange {
  const char* name;
  int minimum, maximum, atStart;
};

void PrintTo(const BarRange& c, std::ostream* out) { *out << c.name; }

class Form1Bars : public Form1Layout, public ::testing::WithParamInterface<BarRange> {};

TEST_P(Form1Bars, HaveTheirRangeStartAndSteps) {
  auto* bar = form->findChild<QScrollBar*>(GetParam().name);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->orientation(), Qt::Horizontal);
  EXPECT_EQ(bar->minimum(), GetParam().minimum);
  EXPECT_EQ(bar->maximum(), GetParam().maximum);
  // HScroll2 starts at its maximum, 100, while HScroll1 starts at 40 inside 20 to 200.
  EXPECT_EQ(bar->value(), GetParam().atStart);
  EXPECT_EQ(bar->singleStep(), 1);
  // With a page step of 1, a click in the trough moves the bar by one, just like an arrow.
  EXPECT_EQ(bar->pageStep(), 1);
  EXPECT_EQ(bar->focusPolicy(), Qt::StrongFocus);
}

INSTANTIATE_TEST_SUITE_P(Table, Form1Bars,
                         ::testing::Values(BarRange{"HScroll1", 20, 200, 40},
                                           BarRange{"HScroll2", 20, 100, 100}),
                         [](const ::testing::TestParamInfo<BarRange>& info) {
                           return std::string(info.param.name);
                         });

// Each button's caption, wrapped at its spaces, fits inside the button's bevel: no word is cut.
TEST_F(Form1Layout, ButtonCaptionsWrapToFitTheirButtons) {
  for (WrappingButton* button : {form->Command1, form->Command2, form->Command3}) {
    SCOPED_TRACE(button->text().toStdString());
    const QRect area = button->CaptionArea();
    const QFontMetrics metrics(button->font());
    // Each word alone must fit the area's width, so a break at spaces never has to cut inside a
    // word.
    for (const QString& word : button->text().split(' '))
      EXPECT_LE(metrics.horizontalAdvance(word), area.width()) << word.toStdString();
    const QRect wrapped =
        metrics.boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, button->text());
    EXPECT_TRUE(area.contains(wrapped))
        << "caption block " << wrapped.width() << "x" << wrapped.height() << " in " << area.width()
        << "x" << area.height();
  }
  // Shows that the test really covers wrapping: on one line, Command3's caption is wider than its
  // area.
  EXPECT_GT(QFontMetrics(form->Command3->font()).horizontalAdvance("Add noise"),
            form->Command3->CaptionArea().width())
      << "this caption needs two lines";
}

// The wrapped caption is really painted: the ink of "Add noise" is taller than one line of text and
// stays clear of the caption area's sides (a clipped single line would run into both).
TEST_F(Form1Layout, AWrappedCaptionIsPaintedOnTwoLines) {
  // Enabled first, so the caption is painted as an enabled button's text.
  form->Frame1->setEnabled(true);
  const QImage image = form->Command3->grab().toImage();
  const QRect area = form->Command3->CaptionArea();
  // The top edge of the area, at its centre, is taken as the background.
  const QRgb background = image.pixel(area.center().x(), area.top());
  QRect ink;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(image.pixel(x, y)) + 60 < qGray(background)) ink |= QRect(x, y, 1, 1);
  ASSERT_FALSE(ink.isEmpty());
  // Ink taller than one line of text means two lines were painted.
  EXPECT_GT(ink.height(), QFontMetrics(form->Command3->font()).height());
  EXPECT_GT(ink.left(), area.left());
  EXPECT_LT(ink.right(), area.right());
}

}  // namespace
