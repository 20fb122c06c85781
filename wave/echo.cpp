#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "wave/echo_mix.h"
#include "wave/effects.h"
#include "wave/effects_with_plan.h"
#include "wave/helper_thread.h"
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

void MixForwardRange(SharedBytes& image, std::size_t begin, std::size_t end) {
  image.EditRange(begin, end, [](std::size_t, std::span<std::uint8_t> part) { MixForward(part); });
}

// The forward pass is EchoDelay independent chains, one per byte position modulo EchoDelay, each
// state the mix of the one before with the next byte. Mixing is non-decreasing in both bytes, so a
// chain followed from its lowest and its highest possible state (0 and 255) brackets the true one;
// once the two meet, the chain's state no longer depends on where it started. That lets the helper
// thread start in the middle of the image without the bytes before it.
using ChainStates = std::array<std::uint8_t, EchoDelay>;

// One period of EchoDelay bytes mixed into both bounds; true when every chain's bounds have met.
WAVELOOP_VECTOR_CLONES bool MixBounds(std::span<const std::uint8_t, EchoDelay> bytes,
                                      ChainStates& low, ChainStates& high) {
  std::uint8_t differ = 0;
  for (std::size_t k = 0; k < EchoDelay; ++k) {
    low[k] = EchoMix(low[k], bytes[k]);
    high[k] = EchoMix(high[k], bytes[k]);
    differ |= static_cast<std::uint8_t>(low[k] ^ high[k]);
  }
  return differ == 0;
}

// On random-looking sound every chain settles within about a dozen periods. A chain that keeps two
// states apart (a constant odd byte has two fixed points) leaves the work to one thread; the cap
// bounds what the helper reads in vain.
constexpr std::size_t MostSettlingPeriods = 256;

// Reads [begin, end) one whole period at a time, unwritten, until every chain has settled; returns
// where that period starts, with the settled states.
std::optional<std::size_t> FindSettledPeriod(std::span<const std::uint8_t> bytes, std::size_t begin,
                                             std::size_t end, ChainStates& states) {
  ChainStates high;
  states.fill(0);
  high.fill(255);
  for (std::size_t period = 0; period < MostSettlingPeriods; ++period) {
    const std::size_t start = begin + period * EchoDelay;
    if (end - start < EchoDelay) return std::nullopt;
    if (MixBounds(bytes.subspan(start).first<EchoDelay>(), states, high)) return start;
  }
  return std::nullopt;
}

// The helper's share of the forward pass, [begin, end): finds the first period whose states are
// settled, writes them, and mixes forward from there. Returns where its final bytes start; the
// bytes before that are left as they were for the calling thread to mix once the bytes before
// begin are final. Returns end when the chains did not settle and everything is left.
std::size_t MixForwardFromSettledPeriod(SharedBytes& image, std::size_t begin, std::size_t end) {
  ChainStates states;
  const std::optional<std::size_t> settled = FindSettledPeriod(image.bytes(), begin, end, states);
  if (!settled) return end;
  image.EditRange(*settled, *settled + EchoDelay,
                  [&](std::size_t first, std::span<std::uint8_t> part) {
                    std::copy_n(states.begin() + (first - *settled), part.size(), part.begin());
                  });
  MixForwardRange(image, *settled + EchoDelay, end);
  return *settled;
}

}  // namespace

void AddEchoWithPlan(SharedBytes& image, const EffectPlan& plan) {
  const std::size_t n = image.size();
  const std::span<const std::uint8_t> bytes = image.bytes();

  // Pass 1: byte i + EchoDelay = mix(byte i, byte i + EchoDelay) for i = 45, 46, ... in order, each
  // step reading what earlier steps wrote. With a split the helper takes the bytes from splitAt on
  // and the calling thread mixes what the helper had to leave once its own bytes are done.
  const std::size_t begin = FirstSampleIndex + EchoDelay;
  if (plan.splitAt <= begin || plan.splitAt >= n) {
    MixForwardRange(image, begin, n);
  } else {
    std::size_t helperFinalFrom = n;
    RunOnBothCores([&] { MixForwardRange(image, begin, plan.splitAt); },
                   [&] { helperFinalFrom = MixForwardFromSettledPeriod(image, plan.splitAt, n); });
    MixForwardRange(image, plan.splitAt, helperFinalFrom);
  }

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

void AddEcho() {
  SharedBytes& image = *WaveBuffer;
  AddEchoWithPlan(image, DefaultPlan(FirstSampleIndex + EchoDelay, image.size()));
}
