#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// One entry of the file list.
struct WaveFileEntry {
  std::string name;     // the name's bytes as they are on disk, which is what a load must be given
  QString displayName;  // a readable form of it (invalid UTF-8 shows as replacement characters)
};

// Whether the list would show a regular file of this name: it ends in ".wav", letter case ignored,
// and does not start with a dot.
bool HasWaveName(std::string_view name);

// The regular files of `dir` (symbolic links to regular files too) whose names end in ".wav",
// letter case ignored, in natural order ("a2" before "a10"), letter case ignored. Names starting
// with a dot are hidden files and left out, as a shell's "*.wav" leaves them out. An unreadable
// directory gives no entries.
std::vector<WaveFileEntry> ListWaveFiles(const std::filesystem::path& dir);
