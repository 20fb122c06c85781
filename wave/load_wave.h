#pragma once

#include <optional>
#include <string>
#include <string_view>

// Why a load failed: one line naming the file and the cause.
struct LoadFailure {
  std::string reason;
  // The image's memory could not be had. Memory that others still hold (a sound playing the old
  // image) may be what is missing, so the caller can release it and load again.
  bool outOfMemory = false;
};

// Reads the named file (relative to the working directory; the name's bytes are used as they are)
// whole into WaveBuffer, replacing what it held. On failure WaveBuffer is left empty and the
// reason is returned; nothing is thrown.
[[nodiscard]] std::optional<LoadFailure> LoadWave(std::string_view fileName);
