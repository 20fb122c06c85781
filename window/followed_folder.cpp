#include "window/followed_folder.h"

#include <sys/stat.h>

#include <QFile>
#include <QListWidgetItem>
#include <QSignalBlocker>
#include <iostream>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "window/wave_file_list.h"

namespace {

// The list keeps each file name's bytes on disk under this role, as the window reads them back.
constexpr int FileNameRole = Qt::UserRole;

// A burst of changes (a thousand files copied in) is read once it pauses this long, and at the
// latest this long after it began, so that a steady stream of changes still shows.
constexpr int QuietMilliseconds = 150;
constexpr qint64 LongestWaitMilliseconds = 600;

std::string NameOf(const QListWidgetItem* item) {
  return item->data(FileNameRole).toByteArray().toStdString();
}

QListWidgetItem* NewItem(const WaveFileEntry& entry) {
  auto* item = new QListWidgetItem(entry.displayName);  // owned by the list once inserted
  item->setData(FileNameRole, QByteArray::fromStdString(entry.name));
  return item;
}

// The same file system object, by device and inode.
bool SameObject(const char* a, const char* b) {
  struct stat first {};
  struct stat second {};
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Brings `list` to `entries` by removing the rows whose files left and inserting the new ones in
// place: rows that stay are the same items, so their selection and the list's scroll stay. Both
// are in the list's order, so the rows that stay come in `entries` in the same order.
void BringInStep(QListWidget& list, const std::vector<WaveFileEntry>& entries) {
  std::unordered_set<std::string_view> present;
  present.reserve(entries.size());
  for (const WaveFileEntry& entry : entries) present.insert(entry.name);

  bool selectionLeft = false;
  for (int row = list.count() - 1; row >= 0; --row) {
    if (present.contains(NameOf(list.item(row)))) continue;
    selectionLeft = selectionLeft || list.item(row)->isSelected();  // a taken item knows no view
    const std::unique_ptr<QListWidgetItem> taken(list.takeItem(row));
  }
  int row = 0;
  for (const WaveFileEntry& entry : entries) {
    if (row < list.count() && NameOf(list.item(row)) == entry.name) {
      ++row;
      continue;
    }
    list.insertItem(row++, NewItem(entry));
  }
  // The view may have moved the selection to a neighbour: no row is selected then, and as at the
  // start, with no current row, the first Down key selects the first file.
  if (selectionLeft) {
    list.clearSelection();
    list.setCurrentIndex(QModelIndex());
  }
}

}  // namespace

FollowedFolder::FollowedFolder(QListWidget& list) : list_(list) {
  std::error_code error;
  folder_ = std::filesystem::current_path(error);  // the list said already when it is gone
  quiet_.setSingleShot(true);
  quiet_.setInterval(QuietMilliseconds);
  QObject::connect(&quiet_, &QTimer::timeout, &list_, [this] { Refresh(); });
  QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &list_,
                   [this] { FolderChanged(); });
  mountTable_.setFileName("/proc/self/mountinfo");
  if (mountTable_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
    // A change shows as an exceptional condition (POLLPRI), once per change; the file always reads.
    mountsChanged_ =
        std::make_unique<QSocketNotifier>(mountTable_.handle(), QSocketNotifier::Exception);
    QObject::connect(mountsChanged_.get(), &QSocketNotifier::activated, &list_,
                     [this] { FolderChanged(); });
  }
  Watch();
}

void FollowedFolder::Watch() {
  if (folder_.empty() || gone_) return;
  const QString path = QFile::decodeName(QByteArray::fromStdString(folder_.native()));
  if (!watcher_.directories().contains(path) && !watcher_.addPath(path))
    std::cerr << "waveloop: cannot follow the folder '" << folder_.native()
              << "' for changes: the list shows it as it was\n";
}

void FollowedFolder::FolderChanged() {
  if (!quiet_.isActive()) burstStart_.start();
  // Each change restarts the wait, unless the burst has waited long enough already.
  if (!quiet_.isActive() || burstStart_.elapsed() < LongestWaitMilliseconds) quiet_.start();
}

bool FollowedFolder::FolderGone() const {
  // The working folder is the listed one: it is gone when its name no longer leads to it
  // (deleted, moved away, or another file system mounted over it or unmounted under it).
  return !SameObject(".", folder_.c_str());
}

void FollowedFolder::Refresh() {
  if (folder_.empty() || gone_) return;
  if (reading_) {
    readAgain_ = true;
    return;
  }
  reading_ = true;
  if (reader_.joinable()) reader_.join();  // it answered already: it has ended or is ending
  reader_ = std::jthread([this, folder = folder_, generation = generation_] {
    QMetaObject::invokeMethod(
        &answers_,
        [this, entries = ListWaveFiles(folder), generation] { Read(entries, generation); },
        Qt::QueuedConnection);
  });
}

void FollowedFolder::Read(const std::vector<WaveFileEntry>& entries, int generation) {
  reading_ = false;
  if (generation == generation_ && !gone_) {
    const QSignalBlocker quiet(list_);  // nothing the list does here is a user's selection
    if (FolderGone()) {
      gone_ = true;
      watcher_.removePaths(watcher_.directories());
      list_.clear();
      std::cerr << "waveloop: the folder '" << folder_.native()
                << "' is gone: no wave files listed\n";
      return;
    }
    BringInStep(list_, entries);
    Watch();  // the watch ends with some changes of the folder itself; take it up again
  }
  if (readAgain_) {
    readAgain_ = false;
    Refresh();
  }
}

std::optional<std::string> FollowedFolder::ListFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::current_path(folder, error);  // loading resolves the listed names against it
  if (error) return "cannot enter the folder '" + folder.native() + "': " + error.message();
  watcher_.removePaths(watcher_.directories());
  quiet_.stop();
  ++generation_;  // a reading of the folder listed before is dropped
  readAgain_ = false;
  folder_ = std::filesystem::current_path(error);
  gone_ = false;
  {
    const QSignalBlocker quiet(list_);
    list_.clear();
    for (const WaveFileEntry& entry : ListWaveFiles(".")) list_.addItem(NewItem(entry));
    list_.setCurrentIndex(QModelIndex());
  }
  Watch();
  return std::nullopt;
}
