#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "wave/vector_level.h"

// What each of the 256 byte values becomes.
using ByteTable = std::array<std::uint8_t, 256>;

// Replaces every byte b by table[b], with the kernel of the given level.
void MapBytes(std::span<std::uint8_t> bytes, const ByteTable& table, VectorLevel level);
