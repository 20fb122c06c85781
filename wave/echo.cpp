#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "wave/echo_mix.h"
#include "wave/effects.h"
#include "wave/vector_clones.h"
#include "wave/wave_buffer.h"

namespace {

// The forward pass over one part, in ascending order: each target byte becomes its mix with the
// byte EchoDelay before it. That source lies further back than any vector is wide, so the compiler
// vectorises this plain loop; the sources before the part belong to earlier parts, finished
// already.
WAVELOOP_VECTOR_CLONES void MixForward(std::span<std::uint8_t> target) {
  std::uint8_t* const t = target.data();
  const std::uint8_t* const source = t - EchoDelay;
  for (std::size_t k = 0; k < target.size(); ++k) t[k] = EchoMix(source[k], t[k]);
}

}  // namespace

void AddEcho() {
  SharedBytes& image = *WaveBuffer;
  const std::size_t n = image.size();
  const std::span<const std::uint8_t> bytes = image.bytes();

  // Pass 1: byte i + EchoDelay = mix(byte i, byte i + EchoDelay) for i = 45, 46, ... in order, each
  // step reading what earlier steps wrote.
  image.EditRange(FirstSampleIndex + EchoDelay, n,
                  [](std::size_t, std::span<std::uint8_t> part) { MixForward(part); });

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
