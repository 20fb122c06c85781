/*
 * Reads up to the file's first 1 MiB and gives ReadWaveLayout only the bytes actually read, so a
 * short file is judged on what it holds.
 */
#include "window/playable_wave.h"

#include <cstdint>
#include <fstream>
#include <span>
#include <vector>

#include "playback/wave_layout.h"

std::optional<bool> PlaysAsWave(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::vector<char> start(1 << 20);
  stream.read(start.data(), static_cast<std::streamsize>(start.size()));
  // A file that cannot be opened reads nothing, so it, like an empty file, gives nullopt.
  if (stream.bad() || stream.gcount() == 0) return std::nullopt;
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(start.data()),
                        static_cast<std::size_t>(stream.gcount()));
  return ReadWaveLayout(bytes).has_value();
}
