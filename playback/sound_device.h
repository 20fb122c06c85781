#pragma once

#include <SDL_audio.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "playback/voice.h"

// The one sound device of the program: opened when first needed, then kept open, because closing an
// SDL device waits for two of its buffers (hours at a rate of 1 Hz). Every image is converted to
// its fixed format by its voice.

struct DeviceSettings {
  int rate = 48000;
  SDL_AudioFormat format = AUDIO_F32SYS;
  int channels = 2;
  // Frames per callback (21 ms at 48 kHz). SDL's PulseAudio driver queues about one buffer ahead,
  // so this bounds the old sound heard after a play call (measured at most 36 ms) and the stalls
  // the loop rides out: with both cores busy, 30 s without a dropout; 512 dropped out, and 1536
  // let up to 88 ms of old sound through under load.
  int bufferFrames = 1024;
};

// What the device is opened with at its next opening (tests and benchmarks choose their own).
void ChooseDeviceSettings(const DeviceSettings& settings);

// Opens the device when first needed; the format it runs at, or nullopt when there is none (the
// reason is then written once to standard error, and later calls do not try again).
std::optional<DeviceFormat> OpenSoundDevice();

// Makes `voice` (null: silence) the one the device plays from its next callback on, and hands back
// the one it played, for the caller to free outside the device's lock. Without a device it hands
// back `voice`.
std::unique_ptr<Voice> ExchangeVoice(std::unique_ptr<Voice> voice);

// Closes the device, waiting for its last buffers, so that the next use opens it afresh with the
// settings chosen then. Tests and benchmarks only: the program keeps its device to the end.
void CloseSoundDevice();

// What the device did since it was opened.
struct SoundCounters {
  std::uint64_t callbacks = 0;
  std::uint64_t voiceFrames = 0;    // device frames supplied by a voice
  std::uint64_t lateCallbacks = 0;  // callbacks that came after the device must have run dry
  std::uint64_t missingFrames = 0;  // frames a playing voice could not supply (silence instead)
};
SoundCounters ReadSoundCounters();
