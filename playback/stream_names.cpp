#include "playback/stream_names.h"

#include <SDL_hints.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>

namespace {

constexpr const char* ApplicationName = "Waveloop";     // the desktop entry's Name
constexpr const char* ApplicationId = WAVELOOP_APP_ID;  // the desktop entry's id and icon name
constexpr const char* StreamRole = "music";

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 when there is none
// (Unicode's table of well-formed byte sequences: no overlong forms, surrogates or values past
// U+10FFFF).
std::size_t SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const auto continues = [&](std::size_t i, std::uint8_t low = 0x80, std::uint8_t high = 0xBF) {
    return i < text.size() && byte(i) >= low && byte(i) <= high;
  };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continues(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const std::uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
    const std::uint8_t high = lead == 0xED ? 0x9F : 0xBF;
    return continues(1, low, high) && continues(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const std::uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
    const std::uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
    return continues(1, low, high) && continues(2) && continues(3) ? 4 : 0;
  }
  return 0;
}

}  // namespace

void NameProgramSound() {
  // libpulse adds PULSE_PROP_<key> to every client's properties, and the server to its streams'.
  setenv("PULSE_PROP_application.id", ApplicationId, 0);
  setenv("PULSE_PROP_application.icon_name", ApplicationId, 0);
  setenv("PULSE_PROP_media.role", StreamRole, 0);
  // PipeWire adds PIPEWIRE_PROPS to every stream's properties (its PulseAudio service shows
  // "application.icon-name" as PulseAudio's "application.icon_name").
  setenv("PIPEWIRE_PROPS",
         (std::string("{ application.id = \"") + ApplicationId + "\" application.icon-name = \"" +
          ApplicationId + "\" }")
             .c_str(),
         0);
}

void NameNextStream(std::string_view fileName) {
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, ApplicationName);
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME,
              fileName.empty() ? ApplicationName : ValidUtf8(fileName).c_str());
  // Read by SDL's PipeWire driver only; PULSE_PROP_media.role names it for PulseAudio's.
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, StreamRole);
}

std::string ValidUtf8(std::string_view name) {
  std::string valid;
  valid.reserve(name.size());
  while (!name.empty()) {
    const std::size_t length = SequenceLength(name);
    if (length == 0) {
      valid += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
      name.remove_prefix(1);
    } else {
      valid += name.substr(0, length);
      name.remove_prefix(length);
    }
  }
  return valid;
}
