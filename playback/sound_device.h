#pragma once

#include <SDL_audio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "playback/sound_meter.h"
#include "playback/voice.h"

// The one sound device of the program, kept alive by a thread of its own (the supervisor): it opens
// the device when a voice first needs it, opens it again when it is lost (a sound server that
// restarts or dies), and keeps trying, with a back-off, while none can be opened. A device that has
// had nothing to play for a second (after a stop, a failed play call, or the end of a one-shot
// sound) is closed, so that the sound server can suspend its output and the program sleeps; the
// next play call opens it again. Opening and
// closing an SDL device can block for as long as a sound server is hung, so neither ever happens
// on the caller's thread: exchanging the voice only swaps a pointer. The voice lives here, not in
// the device, so it carries on from where it was into a device opened again.

struct DeviceSettings {
  // 0: the rate the sound server runs at, so that a file at that rate reaches it with no rate
  // conversion at all and any other rate is converted once, here (48000 when the server does not
  // say).
  int rate = 0;
  SDL_AudioFormat format = AUDIO_F32SYS;
  int channels = 2;
  // Frames per callback (21 ms at 48 kHz). SDL asks the sound server for as much latency
  // (PulseAudio's target length, PipeWire's node latency), so this bounds the old sound still heard
  // after a play call (PulseAudio: mean 30 ms, worst 37). 384 frames halved that, but beside a
  // two-job build on a two-core machine they dropped out many times a second from the start, even
  // at real-time priority; 1024 frames played through it. Below 384 they dropped out on an idle
  // machine too.
  int bufferFrames = 1024;
  // How long a replaced sound fades out under what follows it, instead of a hard cut that clicks
  // (float devices only; zero: a cut).
  std::chrono::microseconds fade = std::chrono::milliseconds(4);
  // What the buffer grows to, once, after the device ran dry while a voice played (0: it never
  // grows): a machine that cannot keep the short buffer fed then drops out once, says so on
  // standard error, and plays on with more latency (43 ms at 48 kHz) instead of dropping out again.
  int bufferAfterDropout = 2048;
};

// What the device is opened with from now on (tests and benchmarks choose their own). An open
// device of other settings is closed first, waiting for it.
void ChooseDeviceSettings(const DeviceSettings& settings);

// The format voices are made for: the open device's, or the one it had when it was open last. A
// voice made for another format than the device opens with is made again for it before it plays.
DeviceFormat PlannedDeviceFormat();

// Makes `voice` (null: silence) the one the device plays from its next callback on, and hands back
// the one it played, for the caller to free. Never waits for the sound server: at most for the
// sound thread to finish the buffer it is filling. A voice wakes the supervisor to open the device
// if it is not open; silence with no device open opens nothing.
std::unique_ptr<Voice> ExchangeVoice(std::unique_ptr<Voice> voice);

// The name the device's stream shows on the sound server (the file that plays) for the voices
// exchanged from now on. A voice exchanged while the device is open under another name is held,
// silent, while the supervisor lets the replaced sound fade out, closes the device and opens it
// again under the new name (SDL cannot rename an open stream); it then plays from its start.
void SetStreamName(std::string name);

// Closes the device, waiting for its last buffers and for the supervisor to end, so that the next
// voice opens it afresh with the settings chosen then. Tests and benchmarks.
void CloseSoundDevice();

// At the program's end: ends the sound and closes the device, waiting at most `bound`. False when
// the sound server held the device longer: the caller should then end the process without running
// destructors, which would wait for it.
bool ShutDownSound(std::chrono::milliseconds bound);

// True when a device is open and playing (tests and benchmarks wait for it).
bool SoundDeviceOpen();

// What the device did since it was opened last (tests and benchmarks).
SoundCounters ReadSoundCounters();
