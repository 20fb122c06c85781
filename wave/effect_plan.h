#pragma once

#include <cstddef>

#include "wave/vector_level.h"

// How the effects do their work: which kernels ChangeVolume and AddNoise use, and where the bytes
// are split between the calling thread (before splitAt) and the helper thread (from splitAt on).
// The effects use DefaultPlan; tests choose others to check every kernel and split against the
// plain loops.
struct EffectPlan {
  VectorLevel level = VectorLevel::Plain;
  std::size_t splitAt = 0;  // at or past the end: all on the calling thread
};

// The best kernels, and for an edit of [begin, end) large enough to repay waking the helper, a
// split at the 64 KiB chunk border nearest the middle; a smaller one stays on the calling thread.
EffectPlan DefaultPlan(std::size_t begin, std::size_t end);
