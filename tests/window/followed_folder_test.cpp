// A file list following its folder through the kernel's change events: a burst of changes is read
// in a few passes, not one per file, and a re-reading never speaks as the user's selection.
#include "window/followed_folder.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <iostream>

#include "tests/window/window_test_support.h"

namespace {

const std::uint8_t SomeSamples[] = {128, 140, 120, 128};

// Counts the passes that changed the list's rows: every row a pass inserts or removes comes
// before the event loop turns again, and a zero timer marks each turn.
class PassCounter {
 public:
  explicit PassCounter(QListWidget& list) {
    const auto changed = [this] {
      if (!changedThisTurn_) ++passes_;
      changedThisTurn_ = true;
    };
    QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, &turn_, changed);
    QObject::connect(list.model(), &QAbstractItemModel::rowsRemoved, &turn_, changed);
    QObject::connect(&turn_, &QTimer::timeout, [this] { changedThisTurn_ = false; });
    turn_.start(0);
  }
  int passes() const { return passes_; }

 private:
  QTimer turn_;
  bool changedThisTurn_ = false;
  int passes_ = 0;
};

TEST(FollowedFolder, AThousandFilesWrittenAtOnceAreReadInAFewPassesWithTheSelectionSilent) {
  const WorkingDirectory directory;
  directory.Write("a.wav", Canonical8BitWave(SomeSamples));
  QListWidget list;
  FollowedFolder followed(list);
  ASSERT_EQ(followed.ListFolder(directory.path()), std::nullopt);
  ASSERT_EQ(list.count(), 1);
  list.setCurrentRow(0);
  int selectionSignals = 0;
  QObject::connect(&list, &QListWidget::itemSelectionChanged, [&] { ++selectionSignals; });
  const PassCounter counter(list);

  for (int i = 0; i < 1000; ++i)
    std::ofstream(directory.path() / QString("b%1.wav").arg(i).toStdString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.count() == 1001; }, 30000)) << list.count();
  // One pass per file would be a thousand; a pause in the writing on a busy machine may split the
  // burst into a few.
  EXPECT_LT(counter.passes(), 10);
  std::cout << "[ figure   ] a burst of 1000 files read in " << counter.passes() << " pass(es)\n";
  EXPECT_EQ(list.item(0)->text(), "a.wav");
  EXPECT_TRUE(list.item(0)->isSelected());
  EXPECT_EQ(selectionSignals, 0);

  // The selected file removed: its row leaves, silently, and nothing is current.
  std::filesystem::remove(directory.path() / "a.wav");
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.count() == 1000; }, 30000)) << list.count();
  EXPECT_TRUE(list.selectedItems().isEmpty());
  EXPECT_FALSE(list.currentIndex().isValid());
  EXPECT_EQ(selectionSignals, 0);
}

}  // namespace
