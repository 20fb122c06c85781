/*
 * Detects at run time which kernel level the processor runs, and derives from it the usable levels
 * and their names.
 */
#include "wave/vector_level.h"

VectorLevel BestVectorLevel() {
#if defined(WAVELOOP_BASELINE_ONLY)
  return VectorLevel::Plain;
#else
  // Asked on every call (a few instructions): no state, and nothing runs before the runtime is up.
  __builtin_cpu_init();
  // Avx512 needs all five features, VBMI among them; lacking any, the Avx2 check below decides.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512vbmi")) {
    return VectorLevel::Avx512;
  }
  if (__builtin_cpu_supports("avx2")) return VectorLevel::Avx2;
  return VectorLevel::Plain;
#endif
}

std::vector<VectorLevel> UsableVectorLevels() {
  std::vector<VectorLevel> levels;
  for (const VectorLevel level : {VectorLevel::Plain, VectorLevel::Avx2, VectorLevel::Avx512}) {
    // This relies on the enum's order Plain < Avx2 < Avx512: with Avx2 best, the list is Plain,
    // Avx2.
    if (level <= BestVectorLevel()) levels.push_back(level);
  }
  return levels;
}

const char* VectorLevelName(VectorLevel level) {
  switch (level) {
    case VectorLevel::Plain:
      return "plain";
    case VectorLevel::Avx2:
      return "avx2";
    case VectorLevel::Avx512:
      return "avx512";
  }
  return "?";
}
