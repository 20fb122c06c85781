// Form1 with the real procedures under an address-space limit: selecting another file while a large
// one loops needs room for one image only.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/window/window_test_support.h"
#include "wave/wave_buffer.h"

// Sanitizers reserve terabytes of address space, so an address-space limit cannot work with them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WAVELOOP_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define WAVELOOP_SANITIZED_BUILD 1
#endif
#endif

namespace {

#ifdef WAVELOOP_SANITIZED_BUILD
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr std::size_t SampleBytes = 256 * MiB;

// The process's address space now (VmSize), in bytes.
std::size_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmSize:")) return std::stoul(line.substr(7)) * 1024;  // "VmSize:  123 kB"
  ADD_FAILURE() << "no VmSize in /proc/self/status";
  return 0;
}

// Lowers the address-space limit for its lifetime and puts the previous one back afterwards.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(std::size_t bytes) {
    EXPECT_EQ(getrlimit(RLIMIT_AS, &previous_), 0);
    rlimit lowered = previous_;
    lowered.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
  }
  ~AddressSpaceLimit() { EXPECT_EQ(setrlimit(RLIMIT_AS, &previous_), 0); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

 private:
  rlimit previous_{};
};

// Sample bytes that differ between the two files at every position.
std::uint8_t Sample(std::size_t index, std::uint8_t file) {
  return static_cast<std::uint8_t>(index * 31 + file);
}

void WriteLargeFile(const WorkingDirectory& directory, const std::string& name, std::uint8_t file) {
  std::vector<std::uint8_t> samples(SampleBytes);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = Sample(i, file);
  directory.Write(name, Canonical8BitWave(samples));
}

// Whether WaveBuffer holds the image of that file, compared without another copy of it.
bool BufferHoldsFile(std::uint8_t file) {
  const auto bytes = WaveBuffer->bytes();
  if (bytes.size() != 44 + SampleBytes) return false;
  for (std::size_t i = 0; i < SampleBytes; ++i)
    if (bytes[44 + i] != Sample(i, file)) return false;
  return true;
}

TEST(Form1LowMemory, SelectingAnotherFileWhileALargeOneLoopsEndsTheLoopToMakeRoom) {
  if (Sanitized)
    GTEST_SKIP() << "an address-space limit does not work beside a sanitizer's shadow memory";
  WorkingDirectory directory;
  WriteLargeFile(directory, "a.wav", 1);
  WriteLargeFile(directory, "b.wav", 2);  // the test's own copies are gone again when this returns
  const auto form = ShowForm();
  ClickFileEntry(*form, "a.wav");  // loaded, and looping on SDL's dummy device, which holds it
  ASSERT_TRUE(BufferHoldsFile(1));

  // Half an image of room beside a.wav: b.wav alone fits, b.wav beside a.wav does not.
  const std::size_t image = 44 + SampleBytes;
  {
    const AddressSpaceLimit limit(AddressSpaceInUse() + image / 2);
    void* second = mmap(nullptr, image, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (second != MAP_FAILED) munmap(second, image);
    ASSERT_EQ(second, MAP_FAILED) << "the limit leaves room for a second image";

    ::testing::internal::CaptureStderr();
    ClickFileEntry(*form, "b.wav");
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "");
    EXPECT_TRUE(BufferHoldsFile(2));
    EXPECT_TRUE(form->Frame1->isEnabled());
  }
  EXPECT_TRUE(form->close());
}

}  // namespace
