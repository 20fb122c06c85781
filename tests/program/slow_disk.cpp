/*
 * Creates a kernel control group that caps how fast its processes read the disk holding a folder,
 * using the version 1 blkio or version 2 io controller. The constructor works in steps: find the
 * disk, pick the controller, make the group, write the limit. The first step that fails sets
 * failure_ and returns, so ready_ is set only when every step succeeds. wrap starts a command
 * inside the group, bytesRead parses the group's statistics file for the same disk, and the
 * destructor removes the group directory. EvictFromCache is separate and drops a file from the
 * page cache.
 */
#include "slow_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QUuid>

namespace {

constexpr const char* Version1Root = "/sys/fs/cgroup/blkio";
constexpr const char* Version2Root = "/sys/fs/cgroup";

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

bool WriteLine(const QString& path, const QByteArray& line) {
  QFile file(path);
  // The written count includes the newline, so success needs line.size() + 1 bytes. flush pushes
  // the buffered line into the control file, so a value the kernel rejects shows up here as false.
  return file.open(QIODevice::WriteOnly) && file.write(line + '\n') == line.size() + 1 &&
         file.flush();
}

// "major:minor" of the whole disk that holds `folder` (a partition's rule goes on its disk).
QString DiskOf(const QString& folder) {
  struct stat status {};
  if (stat(QFile::encodeName(folder).constData(), &status) != 0) return {};
  // For example, major 8 and minor 3 give "8:3".
  const QString device = QString("%1:%2").arg(major(status.st_dev)).arg(minor(status.st_dev));
  const QString sysfs = "/sys/dev/block/" + device;
  if (!QFile::exists(sysfs)) return {};  // not a block device (tmpfs, overlay)
  // Only a partition's sysfs entry has a "partition" file. The parent directory's "dev" holds the
  // whole disk's numbers, followed by a newline that trimmed removes.
  if (QFile::exists(sysfs + "/partition")) return QString(ReadAll(sysfs + "/../dev")).trimmed();
  return device;
}

}  // namespace

SlowDisk::SlowDisk(const QString& folder, std::uint64_t bytesPerSecond) {
  device_ = DiskOf(folder);
  if (device_.isEmpty()) {
    failure_ = "the folder is on no block device";
    return;
  }
  const QString name = "waveloop-test-" + QUuid::createUuid().toString(QUuid::Id128);
  // Version 2 is chosen only when the blkio hierarchy is absent and the root's subtree_control
  // offers io to child groups.
  version2_ = !QFile::exists(Version1Root) &&
              ReadAll(QString(Version2Root) + "/cgroup.subtree_control").contains("io");
  if (!version2_ && !QFile::exists(Version1Root)) {
    failure_ = "no block I/O controller";
    return;
  }
  // The UUID in the name keeps groups made at the same time apart.
  group_ = QString(version2_ ? Version2Root : Version1Root) + "/" + name;
  if (!QDir().mkdir(group_)) {
    failure_ = "cannot make the control group " + group_;
    // Clearing group_ keeps the destructor from removing a directory that was never made.
    group_.clear();
    return;
  }
  const bool limited =
      version2_ ? WriteLine(group_ + "/io.max",
                            (device_ + " rbps=" + QString::number(bytesPerSecond)).toUtf8())
                : WriteLine(group_ + "/blkio.throttle.read_bps_device",
                            (device_ + " " + QString::number(bytesPerSecond)).toUtf8());
  // group_ stays set here, so the destructor still removes the directory that was made.
  if (!limited) {
    failure_ = "cannot limit reading in " + group_;
    return;
  }
  ready_ = true;
}

SlowDisk::~SlowDisk() {
  // Its processes have ended by now; an empty group can go.
  if (!group_.isEmpty()) QDir().rmdir(group_);
}

QStringList SlowDisk::wrap(const QStringList& command) const {
  // "sh" becomes $0, so the command's words are "$@". $$ is the shell's own pid, which enters the
  // group before exec replaces the shell, so the command and its children read under the limit.
  return QStringList{"/bin/sh", "-c", "echo $$ > '" + group_ + "/cgroup.procs' && exec \"$@\"",
                     "sh"} +
         command;
}

std::uint64_t SlowDisk::bytesRead() const {
  if (version2_) {
    // "major:minor rbytes=N wbytes=..." per device
    for (const QByteArray& line : ReadAll(group_ + "/io.stat").split('\n')) {
      // The trailing space keeps "8:1" from matching a line for "8:10".
      if (!line.startsWith(device_.toUtf8() + ' ')) continue;
      for (const QByteArray& field : line.split(' '))
        if (field.startsWith("rbytes=")) return field.mid(7).toULongLong();
    }
    // Returns 0 while the disk has no line yet, as before any read.
    return 0;
  }
  // "major:minor Read N" per device
  for (const QByteArray& line : ReadAll(group_ + "/blkio.throttle.io_service_bytes").split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() == 3 && fields[0] == device_.toUtf8() && fields[1] == "Read")
      return fields[2].toULongLong();
  }
  return 0;
}

bool EvictFromCache(const QString& path) {
  const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // fdatasync writes dirty pages first, because the advice leaves dirty pages in the cache. Offset
  // 0 with length 0 covers the whole file.
  const bool evicted = fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  close(fd);
  return evicted;
}
