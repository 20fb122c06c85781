// libFuzzer target for ReadWaveLayout: any input must either be refused or give a layout that
// describes whole frames inside the input.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "playback/wave_layout.h"
#include "tests/playback/read_exactly.h"

namespace {

// Aborts rather than returning, so libFuzzer keeps the input as a crash, with the broken rule
// printed to standard error first.
void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "wave layout broken: %s\n", what);
  std::abort();
}

// Whether the four bytes at offset `at` spell `id`; the string's terminating zero is not compared,
// and the four bytes must lie inside the image.
bool IdAt(std::span<const std::uint8_t> image, std::uint64_t at, const char (&id)[5]) {
  return std::equal(id, id + 4, image.begin() + static_cast<std::ptrdiff_t>(at));
}

// Equal only when all six fields match, so any difference the cut makes is caught.
bool SameLayout(const WaveLayout& a, const WaveLayout& b) {
  return a.encoding == b.encoding && a.channels == b.channels && a.sampleRate == b.sampleRate &&
         a.bytesPerFrame == b.bytesPerFrame && a.dataOffset == b.dataOffset &&
         a.dataBytes == b.dataBytes;
}

void CheckLayout(std::span<const std::uint8_t> image, const WaveLayout& layout) {
  Require(layout.channels >= 1 && layout.channels <= kMaxChannels,
          "channels outside 1..kMaxChannels");
  Require(layout.sampleRate >= 1 && layout.sampleRate <= kMaxSampleRate,
          "rate outside 1..kMaxSampleRate");
  // For example, two channels of 16-bit samples make four bytes per frame.
  Require(layout.bytesPerFrame == layout.channels * SampleBytes(layout.encoding),
          "frame size is not channels times sample size");
  // The shortest header: RIFF header 12, "fmt " chunk 8 + 16, "data" chunk header 8.
  Require(layout.dataOffset >= 44, "data starts inside the shortest header");
  Require(layout.dataBytes > 0, "no data");
  Require(layout.dataBytes % layout.bytesPerFrame == 0, "data is not whole frames");
  Require(layout.dataBytes <= image.size() - layout.dataOffset, "data runs past the image");
  Require(IdAt(image, 0, "RIFF") && IdAt(image, 8, "WAVE"), "not a RIFF/WAVE image");
  // A chunk header is its four-character id and a four-byte size, so the id of the chunk holding
  // the data starts eight bytes before it.
  Require(IdAt(image, layout.dataOffset - 8, "data"),
          "data does not follow a \"data\" chunk header");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> image(data, size);
  const std::optional<WaveLayout> layout = ReadExactly(image);
  // A refused input is not a failure: only an accepted layout must keep these rules.
  if (!layout) return 0;
  CheckLayout(image, *layout);
  // Nothing after the last frame played may change what is read.
  const std::optional<WaveLayout> cut =
      ReadExactly(image.first(layout->dataOffset + layout->dataBytes));
  // For example, a chunk after "data" or stray bytes at the end must neither be needed nor change
  // any field.
  Require(cut && SameLayout(*cut, *layout), "the image cut after its last frame reads differently");
  return 0;
}
