/*
 * Picks the kernel level and, for large enough edits, where the helper thread's share begins.
 */
#include "wave/effect_plan.h"

#include "wave/helper_thread.h"
#include "wave/shared_bytes.h"

EffectPlan DefaultPlan(std::size_t begin, std::size_t end) {
  EffectPlan plan{BestVectorLevel(), end};
  if (end > begin && end - begin >= SmallestSplitWork) {
    const std::size_t middle = begin + (end - begin) / 2;
    // Adding half a chunk before truncating rounds the middle to the nearest chunk multiple; with
    // a chunk of 64, a middle of 100 gives 128.
    plan.splitAt =
        (middle + SharedBytes::ChunkSize / 2) / SharedBytes::ChunkSize * SharedBytes::ChunkSize;
  }
  return plan;
}
