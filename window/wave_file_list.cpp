#include "window/wave_file_list.h"

#include <QCollator>
#include <algorithm>
#include <cctype>
#include <string_view>
#include <system_error>

bool HasWaveName(std::string_view name) {
  constexpr std::string_view extension = ".wav";
  if (name.size() <= extension.size() || name.front() == '.') return false;
  return std::ranges::equal(
      name.substr(name.size() - extension.size()), extension,
      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

namespace {

// The user's collation, in numeric mode. Qt ignores numeric mode in the C locale (the usual locale
// of a bare system), so English collation stands in for it there.
QCollator NaturalOrder() {
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  QCollator collator(locale);
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

}  // namespace

std::vector<WaveFileEntry> ListWaveFiles(const std::filesystem::path& dir) {
  std::vector<WaveFileEntry> entries;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(dir, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().native();
    std::error_code statusError;
    if (HasWaveName(name) && it->is_regular_file(statusError)) {  // follows symbolic links
      QString displayName = QString::fromUtf8(name);
      entries.push_back({std::move(name), std::move(displayName)});
    }
  }
  const QCollator collator = NaturalOrder();
  std::ranges::sort(entries, [&collator](const WaveFileEntry& a, const WaveFileEntry& b) {
    const int order = collator.compare(a.displayName, b.displayName);
    return order != 0 ? order < 0
                      : a.name < b.name;  // names equal to the collator keep a fixed order
  });
  return entries;
}
