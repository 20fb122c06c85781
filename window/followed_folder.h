#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemWatcher>
#include <QListWidget>
#include <QSocketNotifier>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "window/wave_file_list.h"

// Keeps a file list in step with the folder it lists (the working folder): files created, removed
// or renamed there appear in or leave the list, in the list's own filter and order. The kernel
// tells of each change (inotify, through Qt's watcher); a burst of changes becomes one re-reading
// of the folder once it has been quiet for a moment. The folder is read and sorted on a thread of
// its own (a large folder takes longer than a frame), and the list brought in step on the window's
// thread. The selected entry stays selected by name and the list's selection signals stay silent,
// so nothing is loaded or restarted by a re-reading. A folder that is deleted or unmounted empties
// the list, with one line on standard error.
class FollowedFolder {
 public:
  // Follows the working folder, which `list` shows already.
  explicit FollowedFolder(QListWidget& list);
  FollowedFolder(const FollowedFolder&) = delete;
  FollowedFolder& operator=(const FollowedFolder&) = delete;

  // Makes `folder` the working folder and lists it with nothing selected; the reason when it
  // cannot be entered (the list is then left as it was).
  std::optional<std::string> ListFolder(const std::filesystem::path& folder);

  // Reads the folder again and brings the list in step with it once it is read (on the window's
  // thread, from its event loop). A re-reading asked for while one runs follows it.
  void Refresh();

 private:
  void Read(const std::vector<WaveFileEntry>& entries, int generation);
  void FolderChanged();
  bool FolderGone() const;
  void Watch();

  QListWidget& list_;
  std::filesystem::path folder_;  // absolute; empty when the working folder could not be found
  bool gone_ = false;             // the folder went away while listed (already said)
  QFileSystemWatcher watcher_;
  // The kernel flags this process's mount table when a file system is mounted or unmounted: the
  // folder's own file system detached while the program works in it gives no inotify event.
  QFile mountTable_;
  std::unique_ptr<QSocketNotifier> mountsChanged_;
  QTimer quiet_;              // single shot: fires once the changes have paused
  QElapsedTimer burstStart_;  // since the first change not yet read
  int generation_ = 0;        // counts the folders listed: a reading of an earlier one is dropped
  bool reading_ = false;      // a reader runs or its answer is on its way
  bool readAgain_ = false;    // a change came while reading
  // The reader's answers are delivered to this object on the window's thread; its end drops an
  // answer not yet delivered. The reader owns only the copies it was given.
  QObject answers_;
  std::jthread reader_;  // last: joined before anything it reaches goes
};
