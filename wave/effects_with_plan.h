#pragma once

#include <cstdint>

#include "wave/effect_plan.h"
#include "wave/shared_bytes.h"

// The effects on any image with a chosen plan; ChangeVolume, AddNoise and AddEcho are these on
// WaveBuffer with DefaultPlan. For checking every kernel and split against the plain loops.

void ChangeVolumeWithPlan(SharedBytes& image, float percent, const EffectPlan& plan);

// Draws numbers nextNumber, nextNumber + 1, ... for the sample bytes in order, and leaves
// nextNumber at the first number not drawn.
void AddNoiseWithPlan(SharedBytes& image, std::uint64_t& nextNumber, const EffectPlan& plan);

// The number of the noise sequence that the next AddNoise draws first.
std::uint64_t NextNoiseNumber();

// Only the plan's split is used: the echo's loops are compiled for every level and the best one is
// picked when the program starts.
void AddEchoWithPlan(SharedBytes& image, const EffectPlan& plan);
