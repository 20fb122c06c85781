#include <gtest/gtest.h>

#include <QCoreApplication>

// QProcess wants an application object; the tests drive it with its waitFor calls, no event loop.
int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
