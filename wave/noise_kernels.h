#pragma once

#include <cstdint>
#include <span>

#include "wave/vector_level.h"

// AddNoise's work on any bytes: byte k is scaled by the factor 0.2 + r * 0.8 (double precision),
// r being number firstNumber + k of the noise sequence, and rounded half to even.
void ApplyNoise(std::span<std::uint8_t> bytes, std::uint64_t firstNumber, VectorLevel level);
