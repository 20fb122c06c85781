#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// A control group of the kernel's block I/O controller that caps how fast its processes read the
// disk holding a folder: a disk of a chosen speed for a program started in it, as a hard disk or a
// network share reads. Version 1 (blkio) or version 2 (io) of the controller, whichever the system
// has; not ready where neither can be used (no permission, no controller). Removed when it goes.
class SlowDisk {
 public:
  SlowDisk(const QString& folder, std::uint64_t bytesPerSecond);
  ~SlowDisk();
  SlowDisk(const SlowDisk&) = delete;
  SlowDisk& operator=(const SlowDisk&) = delete;

  bool ready() const { return ready_; }
  QString failure() const { return failure_; }

  // The command, started inside the group (a shell moves itself in, then execs it).
  QStringList wrap(const QStringList& command) const;
  // Bytes that the group's processes have read from the disk so far.
  std::uint64_t bytesRead() const;

 private:
  QString group_;
  QString device_;  // "major:minor" of the whole disk
  bool version2_ = false;
  bool ready_ = false;
  QString failure_;
};

// Writes the file's bytes out to the disk and drops them from the page cache, so that the next
// read of it comes from the disk. False when that fails.
bool EvictFromCache(const QString& path);
