#include "wave/effect_plan.h"

#include "wave/shared_bytes.h"

namespace {

// Waking the helper and waiting for it costs tens of microseconds, about what 1 MiB of the slowest
// effect takes; below this size the second thread is not worth it.
constexpr std::size_t SmallestSplitEdit = std::size_t{4} << 20;

}  // namespace

EffectPlan DefaultPlan(std::size_t begin, std::size_t end) {
  EffectPlan plan{BestVectorLevel(), end};
  if (end > begin && end - begin >= SmallestSplitEdit) {
    const std::size_t middle = begin + (end - begin) / 2;
    plan.splitAt = (middle + SharedBytes::ChunkSize / 2) / SharedBytes::ChunkSize * SharedBytes::ChunkSize;
  }
  return plan;
}
