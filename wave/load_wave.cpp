#include "wave/load_wave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "wave/helper_thread.h"
#include "wave/wave_buffer.h"

namespace {

// The largest image a RIFF file can be: its 32-bit chunk size plus the 8 bytes of the chunk header.
constexpr std::uint64_t LargestImage = (std::uint64_t{1} << 32) + 8;

// Made at start-up, so that emptying WaveBuffer never needs memory when a load fails.
const std::shared_ptr<SharedBytes> EmptyImage = std::make_shared<SharedBytes>(0);

// An open file descriptor, closed when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

// The name as it can stand in one line of text: control bytes are shown as \xNN.
std::string Printable(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

LoadFailure Failure(std::string_view name, std::string_view cause) {
  return LoadFailure{"cannot load \"" + Printable(name) + "\": " + std::string(cause)};
}

// Fills all of `into` with the file's bytes from `offset` on, through short reads and interrupted
// calls. Returns 0, or the errno of the failed read, or -1 when the file ends before `into` is
// full.
int ReadWhole(int fd, std::span<std::uint8_t> into, std::size_t offset) {
  while (!into.empty()) {
    // The kernel caps one read near 2 GiB.
    const ssize_t got = pread(fd, into.data(), into.size(), static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return -1;
    into = into.subspan(static_cast<std::size_t>(got));
    offset += static_cast<std::size_t>(got);
  }
  return 0;
}

// Makes the kernel back every page of fresh memory before the read fills it. Faulting the pages in
// one write each (huge pages where the kernel gives them) measured 95 ms for 256 MiB, fault and
// read together; letting the read fault them in as it copies measured 130 ms to over a second.
void TouchEveryPage(std::span<std::uint8_t> fresh) {
  constexpr std::size_t Page = 4096;
  for (std::size_t i = 0; i < fresh.size(); i += Page) fresh[i] = 0;
}

// Fill's answer when the load was abandoned (errno values are positive, -1 is a short file).
constexpr int Abandoned = -2;

// One file being read into one image, perhaps by two threads: where it is read from, who may
// abandon it, and how far it has got.
class Reading {
 public:
  Reading(int fd, std::uint64_t total, const LoadWatch& watch)
      : fd_(fd), total_(total), watch_(watch) {}

  // Backs and reads the file's bytes into `image` from `offset` on, one huge page's worth at a
  // time: the kernel zeroes each fresh page as it backs it, and the read then overwrites those
  // zeros while they are still in the cache, instead of zeroing the whole image out to memory and
  // reading it all back in. Between blocks, an abandon request ends it.
  int Fill(std::span<std::uint8_t> image, std::size_t offset) {
    constexpr std::size_t Block = std::size_t{2} << 20;
    while (!image.empty()) {
      if (watch_.abandon.stop_requested()) return Abandoned;
      const std::span<std::uint8_t> block = image.first(std::min(Block, image.size()));
      TouchEveryPage(block);
      if (const int error = ReadWhole(fd_, block, offset); error != 0) return error;
      image = image.subspan(block.size());
      offset += block.size();
      Count(block.size());
    }
    return 0;
  }

 private:
  // Tells the watcher each hundredth of the file, once, whichever thread crosses it.
  void Count(std::size_t bytes) {
    if (!watch_.progress) return;
    const std::uint64_t after = read_.fetch_add(bytes) + bytes;
    const std::uint64_t before = after - bytes;
    if (before * 100 / total_ != after * 100 / total_)
      watch_.progress(static_cast<double>(after) / static_cast<double>(total_));
  }

  const int fd_;
  const std::uint64_t total_;
  const LoadWatch& watch_;
  std::atomic<std::uint64_t> read_{0};
};

// Fills the whole image from the file; a large one in two halves, one on each core, since backing
// fresh memory and copying from the page cache both take a core's time and neither waits for a
// disk. The second core is the program's helper thread, which shares the loading thread's low
// priority (see work_in_turn.cpp).
int FillAll(Reading& reading, std::span<std::uint8_t> image) {
  if (image.size() < SmallestSplitWork) return reading.Fill(image, 0);
  const std::size_t split =
      image.size() / 2 / (std::size_t{2} << 20) * (std::size_t{2} << 20);  // on a huge page
  int errors[2] = {0, 0};
  RunOnBothCores([&] { errors[0] = reading.Fill(image.first(split), 0); },
                 [&] { errors[1] = reading.Fill(image.subspan(split), split); });
  return errors[0] != 0 ? errors[0] : errors[1];
}

std::optional<LoadFailure> Load(std::string_view fileName, const LoadWatch& watch) {
  const std::string path(fileName);
  if (path.find('\0') != std::string::npos) return Failure(fileName, "the name holds a zero byte");

  // Non-blocking, so that a FIFO or a device under a wave file's name cannot hold the window up.
  const FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return Failure(fileName, std::strerror(errno));

  struct stat status {};
  if (fstat(file.get(), &status) != 0) return Failure(fileName, std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return Failure(fileName, "not a regular file");
  if (status.st_size == 0) return Failure(fileName, "the file is empty");
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > LargestImage) {
    return Failure(fileName, "the file is larger than any wave file can be (" +
                                 std::to_string(size) + " bytes)");
  }

  auto image = std::make_shared<SharedBytes>(static_cast<std::size_t>(size), path);
  Reading reading(file.get(), size, watch);
  const int error = FillAll(reading, image->unshared_bytes());
  if (error == Abandoned) {
    LoadFailure failure = Failure(fileName, "abandoned");
    failure.abandoned = true;
    return failure;
  }
  if (error == -1)
    return Failure(fileName, "the file ended before its size (it changed while being read)");
  if (error != 0) return Failure(fileName, std::strerror(error));
  WaveBuffer = std::move(image);
  return std::nullopt;
}

}  // namespace

std::optional<LoadFailure> LoadWave(std::string_view fileName, const LoadWatch& watch) {
  // The old image goes first, so that a load needs memory for one image only, and a failed load
  // leaves the buffer empty.
  WaveBuffer = EmptyImage;
  try {
    return Load(fileName, watch);
  } catch (const std::bad_alloc&) {  // the image's memory could not be had; it is released again
    LoadFailure failure = Failure(fileName, "not enough memory");
    failure.outOfMemory = true;
    return failure;
  }
}
