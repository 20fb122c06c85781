#include "playback/sound_device.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <span>

#include "playback/late_callbacks.h"

namespace {

// Everything about the one open device. It is process-wide state of its own, beside WaveBuffer,
// because SDL's audio subsystem is process-wide and the device must outlive every play call.
struct Output {
  // At the program's end the device is still open: it is closed before the rest is destroyed, so
  // the sound thread never runs on a destroyed voice.
  ~Output() { Close(); }

  // The calling side holds `mutex`, or nobody else is left (at the end).
  void Close() {
    if (state == State::Open) {
      SDL_CloseAudioDevice(id);
      voice.reset();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    state = State::Closed;
  }

  std::mutex mutex;  // the calling side: opening, closing, exchanging voices
  DeviceSettings settings;
  enum class State { Closed, Open, Missing } state = State::Closed;
  SDL_AudioDeviceID id = 0;
  DeviceFormat format;

  // Set before the device starts, then read by the sound thread.
  std::uint8_t silence = 0;
  std::size_t frameBytes = 1;
  std::optional<LateCallbacks> lateness;
  // Used by the sound thread under the device's lock, exchanged under the same lock.
  std::unique_ptr<Voice> voice;

  std::atomic<std::uint64_t> callbacks{0};
  std::atomic<std::uint64_t> voiceFrames{0};
  std::atomic<std::uint64_t> lateCallbacks{0};
  std::atomic<std::uint64_t> missingFrames{0};
};

Output& TheOutput() {
  static Output output;
  return output;
}

// The device's callback, on SDL's sound thread: the playing voice's next frames, silence after.
void FillBuffer(void* userdata, Uint8* stream, int length) {
  Output& out = *static_cast<Output*>(userdata);
  const std::span<std::uint8_t> buffer(stream, static_cast<std::size_t>(length));
  const std::size_t frames = buffer.size() / out.frameBytes;
  if (out.lateness->Late(LateCallbacks::Clock::now(), frames)) out.lateCallbacks.fetch_add(1);
  out.callbacks.fetch_add(1, std::memory_order_relaxed);

  std::size_t filled = 0;
  if (out.voice) {
    filled = out.voice->Render(buffer);
    out.voiceFrames.fetch_add(filled / out.frameBytes, std::memory_order_relaxed);
    if (filled < buffer.size() && !out.voice->finished()) {
      out.missingFrames.fetch_add((buffer.size() - filled) / out.frameBytes);
    }
  }
  std::memset(buffer.data() + filled, out.silence, buffer.size() - filled);
}

void GiveUp(Output& out, const char* what) {
  std::fprintf(stderr, "waveloop: no sound (%s: %s); carrying on silently\n", what, SDL_GetError());
  out.state = Output::State::Missing;
}

}  // namespace

void ChooseDeviceSettings(const DeviceSettings& settings) {
  Output& out = TheOutput();
  std::lock_guard lock(out.mutex);
  out.settings = settings;
}

std::optional<DeviceFormat> OpenSoundDevice() {
  Output& out = TheOutput();
  std::lock_guard lock(out.mutex);
  if (out.state == Output::State::Open) return out.format;
  if (out.state == Output::State::Missing) return std::nullopt;

  // Without this hint SDL takes over SIGINT and SIGTERM, and the program no longer ends on them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    GiveUp(out, "SDL audio");
    return std::nullopt;
  }
  const DeviceSettings& settings = out.settings;
  SDL_AudioSpec want{};
  want.freq = settings.rate;
  want.format = settings.format;
  want.channels = static_cast<Uint8>(settings.channels);
  want.samples = static_cast<Uint16>(settings.bufferFrames);
  want.callback = FillBuffer;
  want.userdata = &out;
  // What the callback needs is set before the device (and its thread) exists.
  out.silence = settings.format == AUDIO_U8 ? 0x80 : 0x00;
  out.frameBytes = SDL_AUDIO_BITSIZE(settings.format) / 8 * static_cast<std::size_t>(settings.channels);
  out.lateness.emplace(settings.rate, static_cast<std::size_t>(settings.bufferFrames));
  out.callbacks = out.voiceFrames = out.lateCallbacks = out.missingFrames = 0;

  // No changes allowed: SDL converts to whatever the hardware takes, so the format is known here.
  out.id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (out.id == 0) {
    GiveUp(out, "no sound device");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::nullopt;
  }
  out.format = {settings.rate, settings.format, settings.channels};
  out.state = Output::State::Open;
  SDL_PauseAudioDevice(out.id, 0);
  return out.format;
}

std::unique_ptr<Voice> ExchangeVoice(std::unique_ptr<Voice> voice) {
  Output& out = TheOutput();
  std::lock_guard lock(out.mutex);
  if (out.state != Output::State::Open) return voice;
  SDL_LockAudioDevice(out.id);
  out.voice.swap(voice);
  SDL_UnlockAudioDevice(out.id);
  return voice;
}

void CloseSoundDevice() {
  Output& out = TheOutput();
  std::lock_guard lock(out.mutex);
  out.Close();
}

SoundCounters ReadSoundCounters() {
  const Output& out = TheOutput();
  return {out.callbacks.load(), out.voiceFrames.load(), out.lateCallbacks.load(), out.missingFrames.load()};
}
