// Form1 with the real procedures under an address-space limit: selecting another file while a large
// one loops needs room for one image only.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/wave/address_space_limit.h"
#include "tests/window/window_test_support.h"
#include "wave/wave_buffer.h"

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr std::size_t SampleBytes = 256 * MiB;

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

    CapturedStderr captured;
    ClickFileEntry(*form, "b.wav");
    const std::string error = captured.Finish();
    EXPECT_EQ(error, "");
    EXPECT_TRUE(BufferHoldsFile(2));
    EXPECT_TRUE(form->Frame1->isEnabled());
  }
  EXPECT_TRUE(form->close());
}

}  // namespace
