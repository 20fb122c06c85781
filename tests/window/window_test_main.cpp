#include <QApplication>
#include <gtest/gtest.h>

// The widget tests need a QApplication; they run on the offscreen platform, with no display.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
