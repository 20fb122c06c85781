#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "wave/echo_mix.h"
#include "wave/effects.h"
#include "wave/wave_buffer.h"

namespace {

// target[k] = EchoMix(source[k], target[k]). The two ranges must not overlap, so every step is
// independent and the loop vectorises.
__attribute__((target_clones("avx2", "default"))) void MixInto(
    std::uint8_t* __restrict target, const std::uint8_t* __restrict source, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) target[k] = EchoMix(source[k], target[k]);
}

}  // namespace

void AddEcho() {
  SharedBytes& image = *WaveBuffer;
  const std::size_t n = image.size();
  const std::span<const std::uint8_t> bytes = image.bytes();

  // Pass 1: byte i + EchoDelay = mix(byte i, byte i + EchoDelay) for i = 45, 46, ... in order. A
  // target is read again as a source EchoDelay steps later, so within any run of at most EchoDelay
  // consecutive steps no target is a source: each such run is one independent vector loop.
  image.EditRange(FirstSampleIndex + EchoDelay, n, [&](std::size_t first, std::span<std::uint8_t> part) {
    for (std::size_t done = 0; done < part.size();) {
      const std::size_t count = std::min(EchoDelay, part.size() - done);
      MixInto(part.data() + done, bytes.data() + first + done - EchoDelay, count);
      done += count;
    }
  });

  // Pass 2: byte i = mix(byte i, byte i + EchoDelay) for i = 45 to 45 + EchoDelay, only where
  // byte i + EchoDelay lies inside the image. Its last target (1545) is its first source, read
  // before it is written, as in the plain ascending loop this is.
  if (n <= FirstSampleIndex + EchoDelay) return;
  const std::size_t end = std::min(FirstSampleIndex + EchoDelay + 1, n - EchoDelay);
  image.EditRange(FirstSampleIndex, end, [&](std::size_t first, std::span<std::uint8_t> part) {
    for (std::size_t k = 0; k < part.size(); ++k) {
      part[k] = EchoMix(part[k], bytes[first + k + EchoDelay]);
    }
  });
}
