#pragma once

#include <filesystem>
#include <optional>

// Whether the player can play the file, judged by its own header reader on the file's first
// megabyte (far more than any header); nullopt when the file cannot be read.
std::optional<bool> PlaysAsWave(const std::filesystem::path& file);
