#include <cstddef>
#include <cstdint>
#include <span>

#include "wave/effects.h"
#include "wave/effects_with_plan.h"
#include "wave/noise_kernels.h"
#include "wave/split_edit.h"
#include "wave/wave_buffer.h"

namespace {

// Where the run's noise sequence has got to. Module-level like WaveBuffer because the sequence
// must carry on from one AddNoise to the next; only the working thread, which alone calls the
// effects, touches it.
std::uint64_t NextNumber = 0;

}  // namespace

void AddNoiseWithPlan(SharedBytes& image, std::uint64_t& nextNumber, const EffectPlan& plan) {
  const std::size_t begin = FirstSampleIndex, end = image.size();
  if (end <= begin) return;
  // Byte i takes number first + (i - begin), whichever thread edits it.
  const std::uint64_t first = nextNumber;
  EditSplit(image, begin, end, plan.splitAt,
            [first, level = plan.level](std::size_t at, std::span<std::uint8_t> part) {
              ApplyNoise(part, first + (at - FirstSampleIndex), level);
            });
  nextNumber = first + (end - begin);
}

std::uint64_t NextNoiseNumber() { return NextNumber; }

void AddNoise() {
  SharedBytes& image = *WaveBuffer;
  AddNoiseWithPlan(image, NextNumber, DefaultPlan(FirstSampleIndex, image.size()));
}
