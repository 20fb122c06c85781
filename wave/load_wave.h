#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

// Why a load failed: one line naming the file and the cause.
struct LoadFailure {
  std::string reason;
  // The image's memory could not be had. Memory that others still hold (a sound playing the old
  // image) may be what is missing, so the caller can release it and load again.
  bool outOfMemory = false;
  // The load was abandoned on request; nothing is wrong with the file.
  bool abandoned = false;
};

// What a load running on a thread of its own is told and tells as it reads.
struct LoadWatch {
  // Once requested, the load stops within one block of reading and releases what it read.
  std::stop_token abandon;
  // Called with the share of the file read so far (0 to 1) whenever it has grown by a hundredth,
  // from whichever thread read the bytes (two read at once for a large file).
  std::function<void(double)> progress;
};

// Reads the named file (relative to the working directory; the name's bytes are used as they are)
// whole into WaveBuffer, replacing what it held. On failure WaveBuffer is left empty and the
// reason is returned; nothing is thrown.
[[nodiscard]] std::optional<LoadFailure> LoadWave(std::string_view fileName,
                                                  const LoadWatch& watch = {});
