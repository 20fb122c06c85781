// Figures of the sound layer. The device is the program's own: with a sound server reachable (say a
// private PulseAudio with a null sink, PULSE_SERVER=unix:DIR/native) it plays there in real time;
// without one the benchmarks use SDL's dummy driver, which records nothing and whose clock falls
// behind real time, so its late_callbacks mean nothing: count underruns against a server.
//   PlayCall             time of a play call (the voice is made, exchanged and the old one freed)
//   EffectWhilePlaying   each effect over a 256 MiB buffer while it loops (volume by a whole and by
//                        a fractional percent, noise, echo): late_callbacks and missing_frames
//                        count underruns (goal 0)
//   LoopWithBusyCores    30 s of looping while a thread per core keeps them busy, with the device's
//                        buffer and with the one it grows to after a dropout (goal 0 underruns)
//   OldSoundLeft         after a play call, the most of the old sound still heard (goal: worst
//                        <= 8 ms), per device buffer size, measured by recording the sink's
//                        monitor; needs the server
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "playback/playback_control.h"
#include "playback/sound_call.h"
#include "playback/sound_device.h"
#include "wave/effects.h"
#include "wave/wave_buffer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A canonical 16-bit image of `frames` frames of `channels` channels, every sample `value`.
std::shared_ptr<SharedBytes> ConstantImage(std::size_t frames, std::uint16_t channels,
                                           std::int16_t value, std::uint32_t rate = 44100) {
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * channels * 2);
  auto image = std::make_shared<SharedBytes>(44 + std::size_t{dataBytes});
  const std::span<std::uint8_t> bytes = image->unshared_bytes();
  const auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  std::memcpy(bytes.data(), "RIFF", 4);
  put(4, 36 + dataBytes, 4);
  std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, channels, 2);
  put(24, rate, 4);
  put(28, rate * channels * 2u, 4);
  put(32, channels * 2u, 2);
  put(34, 16, 2);
  std::memcpy(bytes.data() + 36, "data", 4);
  put(40, dataBytes, 4);
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
    put(i, static_cast<std::uint16_t>(value), 2);
  return image;
}

// ConstantImage with every sample byte pseudo-random instead: loud noise. On a constant level the
// echo's chains never settle and it keeps to one thread; on this it uses both.
std::shared_ptr<SharedBytes> NoiseImage(std::size_t frames, std::uint16_t channels) {
  std::shared_ptr<SharedBytes> image = ConstantImage(frames, channels, 0);
  std::uint32_t x = 2463534242;
  for (std::uint8_t& b : image->unshared_bytes().subspan(44)) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return image;
}

// Whether the run was given a sound server or driver (before OpenDevice chooses the dummy one).
bool ServerGiven() {
  static const bool given =
      std::getenv("PULSE_SERVER") != nullptr || std::getenv("SDL_AUDIODRIVER") != nullptr;
  return given;
}

// (Re)opens the device with `bufferFrames` per callback, playing a silent loop until the caller
// plays its own; false when no device opened within 5 s.
bool OpenDevice(int bufferFrames) {
  if (!ServerGiven()) setenv("SDL_AUDIODRIVER", "dummy", 1);
  CloseSoundDevice();
  SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");  // for OldSoundLeft's recording
  DeviceSettings settings{48000, AUDIO_F32SYS, 2, bufferFrames};
  settings.bufferAfterDropout = 0;  // the underruns are counted at this size
  ChooseDeviceSettings(settings);
  PlaySoundA({ConstantImage(4800, 2, 0), 0}, 0, SND_LOOP | SND_MEMORY | SND_ASYNC);
  for (const auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(5);) {
    if (SoundDeviceOpen()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Waits until the device has called back a few times: a device reopened on the sound server can
// take the better part of a second before its first callbacks, and counting from before then would
// measure nothing.
bool WaitUntilPlaying() {
  const std::uint64_t first = ReadSoundCounters().callbacks;
  for (const auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(5);) {
    if (ReadSoundCounters().callbacks >= first + 3) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

void ReportUnderruns(benchmark::State& state, const SoundCounters& before) {
  const SoundCounters after = ReadSoundCounters();
  state.counters["late_callbacks"] =
      static_cast<double>(after.lateCallbacks - before.lateCallbacks);
  state.counters["missing_frames"] =
      static_cast<double>(after.missingFrames - before.missingFrames);
  state.counters["callbacks"] = static_cast<double>(after.callbacks - before.callbacks);
  state.counters["frames"] = static_cast<double>(after.voiceFrames - before.voiceFrames);
  state.SetLabel(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "");
}

void PlayCall(benchmark::State& state) {
  if (!OpenDevice(DeviceSettings{}.bufferFrames)) return state.SkipWithError("no sound device");
  WaveBuffer = ConstantImage(1 << 20, 2, 1000);
  for (auto _ : state) PlayWave();
  StopWave();
}
BENCHMARK(PlayCall)->Unit(benchmark::kMicrosecond);

void EffectWhilePlaying(benchmark::State& state, void (*effect)()) {
  if (!OpenDevice(DeviceSettings{}.bufferFrames)) return state.SkipWithError("no sound device");
  WaveBuffer = NoiseImage((std::size_t{256} << 20) / 4, 2);
  PlayWave();
  if (!WaitUntilPlaying()) return state.SkipWithError("the device never called back");
  const SoundCounters before = ReadSoundCounters();
  for (auto _ : state) effect();
  ReportUnderruns(state, before);
  StopWave();
  WaveBuffer = std::make_shared<SharedBytes>(0);
}
BENCHMARK_CAPTURE(EffectWhilePlaying, Volume99, [] { ChangeVolume(99); })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);
BENCHMARK_CAPTURE(EffectWhilePlaying, Volume93_3, [] { ChangeVolume(93.3f); })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);
BENCHMARK_CAPTURE(EffectWhilePlaying, Noise, AddNoise)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);
BENCHMARK_CAPTURE(EffectWhilePlaying, Echo, AddEcho)->Unit(benchmark::kMillisecond)->Iterations(60);

void LoopWithBusyCores(benchmark::State& state) {
  if (!OpenDevice(static_cast<int>(state.range(0)))) return state.SkipWithError("no sound device");
  WaveBuffer = ConstantImage(44100, 2, 1000);
  PlayWave();
  if (!WaitUntilPlaying()) return state.SkipWithError("the device never called back");
  const SoundCounters before = ReadSoundCounters();
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
      busy.emplace_back([&stop] {
        volatile std::uint64_t x = 0;
        while (!stop.load(std::memory_order_relaxed)) x = x + 1;
      });
    }
    std::this_thread::sleep_for(std::chrono::seconds(30));
    stop = true;
    for (auto& thread : busy) thread.join();
  }
  ReportUnderruns(state, before);
  StopWave();
  CloseSoundDevice();
}
BENCHMARK(LoopWithBusyCores)
    ->Arg(DeviceSettings{}.bufferFrames)
    ->Arg(DeviceSettings{}.bufferAfterDropout)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Records the server's monitor of the sink the device plays to, and notes when the sound's sign
// changes: the loops played below are constant, one positive and one negative.
struct Recorder {
  std::atomic<int> sign{0};
  std::atomic<std::int64_t> changedAt{0};  // Clock ticks at which the recorded sign last changed

  static void Record(void* userdata, Uint8* stream, int length) {
    auto& self = *static_cast<Recorder*>(userdata);
    const auto now = Clock::now();
    const std::size_t frames = static_cast<std::size_t>(length) / sizeof(float);
    for (std::size_t i = 0; i < frames; ++i) {
      float sample;
      std::memcpy(&sample, stream + i * sizeof sample, sizeof sample);
      const int sign = sample > 0.25f ? 1 : sample < -0.25f ? -1 : 0;
      if (sign != 0 && sign != self.sign.load(std::memory_order_relaxed)) {
        self.sign = sign;
        // Frame i was recorded (frames - i) / rate before the buffer came in: at the latest.
        const auto when = now - std::chrono::microseconds((frames - i) * 1'000'000 / 48000);
        self.changedAt = when.time_since_epoch().count();
      }
    }
  }
};

void OldSoundLeft(benchmark::State& state) {
  if (!ServerGiven() || !OpenDevice(static_cast<int>(state.range(0)))) {
    return state.SkipWithError("needs a sound server whose monitor can be recorded (PULSE_SERVER)");
  }
  // The recorder's own hold on SDL's audio: the sound layer starts and ends its own with its
  // device.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return state.SkipWithError(SDL_GetError());
  std::string monitor;
  for (int i = 0; i < SDL_GetNumAudioDevices(1); ++i) {
    const std::string name = SDL_GetAudioDeviceName(i, 1);
    if (name.find("Monitor") != std::string::npos) monitor = name;
  }
  if (monitor.empty()) return state.SkipWithError("no monitor source to record");
  Recorder recorder;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 128;
  want.callback = Recorder::Record;
  want.userdata = &recorder;
  const SDL_AudioDeviceID capture = SDL_OpenAudioDevice(monitor.c_str(), 1, &want, nullptr, 0);
  if (capture == 0) return state.SkipWithError(SDL_GetError());
  SDL_PauseAudioDevice(capture, 0);

  const std::shared_ptr<SharedBytes> images[] = {ConstantImage(44100, 2, 16000),
                                                 ConstantImage(44100, 2, -16000)};
  // Untimed first: the recording takes a while to start.
  PlaySoundA({images[1], 0}, 0, SND_LOOP | SND_MEMORY | SND_ASYNC);
  for (const auto start = Clock::now();
       recorder.sign != -1 && Clock::now() - start < std::chrono::seconds(3);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (recorder.sign != -1) return state.SkipWithError("the recording heard nothing");
  double worst = 0, total = 0;
  int calls = 0;
  for (auto _ : state) {
    for (int which : {0, 1}) {
      PlaySoundA({images[which], 0}, 0, SND_LOOP | SND_MEMORY | SND_ASYNC);
      const auto called = Clock::now();
      const int expected = which == 0 ? 1 : -1;
      while (recorder.sign != expected && Clock::now() - called < std::chrono::seconds(2)) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      const Clock::time_point heard{Clock::duration(recorder.changedAt.load())};
      const double ms = std::chrono::duration<double, std::milli>(heard - called).count();
      worst = std::max(worst, ms);
      total += ms;
      ++calls;
      std::this_thread::sleep_for(std::chrono::milliseconds(137 + 31 * (calls % 5)));
    }
  }
  SDL_CloseAudioDevice(capture);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  StopWave();
  state.counters["worst_ms"] = worst;
  state.counters["mean_ms"] = total / calls;
}
BENCHMARK(OldSoundLeft)
    ->Arg(128)
    ->Arg(DeviceSettings{}.bufferFrames)
    ->Arg(256)
    ->Arg(DeviceSettings{}.bufferAfterDropout)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
