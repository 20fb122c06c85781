#include <gtest/gtest.h>

#include <QApplication>

// The widget tests need a QApplication; they run on the offscreen platform, with no display, and
// play to SDL's silent dummy driver, never to a real sound server. (Set here: gtest_discover_tests
// keeps only the first of several ENVIRONMENT variables.)
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("SDL_AUDIODRIVER", "dummy");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
