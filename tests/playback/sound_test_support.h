#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "demo/wave_writer.h"
#include "playback/sound_device.h"
#include "tests/wave/wave_test_support.h"
#include "wave/wave_buffer.h"

// A canonical RIFF/WAVE image: the 44-byte header, then `data`.
struct SoundFormat {
  std::uint16_t tag = 1;  // 1 PCM, 3 float
  std::uint16_t channels = 1;
  std::uint32_t rate = 8000;
  std::uint16_t bits = 16;
};

inline Bytes MakeWaveImage(const SoundFormat& format, const Bytes& data) {
  return WaveImage({.channels = format.channels,
                    .sampleRate = format.rate,
                    .bitsPerSample = format.bits,
                    .formatTag = format.tag},
                   data);
}

inline constexpr std::size_t CanonicalHeaderBytes = 44;

// Bytes that look like noise, the same on every run, none of them `avoid` (a silence value).
inline Bytes NoiseBytes(std::size_t size, std::uint8_t avoid) {
  Bytes bytes(size);
  std::uint32_t state = 12345;
  for (auto& b : bytes) {
    do {
      state = state * 1664525u + 1013904223u;
      b = static_cast<std::uint8_t>(state >> 24);
    } while (b == avoid);
  }
  return bytes;
}

// Waits, for at most 10 s, until the device's counters satisfy `done`.
template <class Done>
bool WaitForCounters(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done(ReadSoundCounters())) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

inline bool WaitForVoiceFrames(std::uint64_t frames) {
  return WaitForCounters([frames](const SoundCounters& c) { return c.voiceFrames >= frames; });
}

inline bool WaitForMoreCallbacks(std::uint64_t more) {
  const std::uint64_t until = ReadSoundCounters().callbacks + more;
  return WaitForCounters([until](const SoundCounters& c) { return c.callbacks >= until; });
}

// Sends the device's sound to `file` through SDL's disk driver (SDL_AUDIODRIVER=disk comes from the
// test's environment) as fast as it can write. Its thread then never sleeps, and as a real-time
// thread under the limit on real-time CPU time that SDL sets before it asks rtkit (RLIMIT_RTTIME),
// the kernel would end the test (SIGXCPU): SDL asks no one here (an environment variable outranks
// the sound layer's hint), and the thread asks the kernel itself as it does where there is no
// rtkit.
inline void WriteSoundAtFullSpeedTo(const char* file) {
  ASSERT_EQ(setenv("SDL_DISKAUDIOFILE", file, 1), 0);
  ASSERT_EQ(setenv("SDL_DISKAUDIODELAY", "0", 1), 0);
  ASSERT_EQ(setenv("SDL_THREAD_FORCE_REALTIME_TIME_CRITICAL", "0", 1), 0);
}

// Runs the device on SDL's disk driver (SDL_AUDIODRIVER=disk comes from the test's environment) as
// fast as it can write, into a file of this test's own.
class DiskOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name.begin(), name.end(), '/', '_');
    file_ = std::filesystem::temp_directory_path() /
            ("waveloop-" + std::to_string(getpid()) + "-" + name + ".raw");
    WriteSoundAtFullSpeedTo(file_.c_str());
  }

  void TearDown() override {
    CloseSoundDevice();
    std::filesystem::remove(file_);
    WaveBuffer = std::make_shared<SharedBytes>(0);
  }

  // While SDL closes a device it may write one more buffer, of silence, whatever the callback would
  // give: the bytes played while sound was still coming, without that last silent buffer.
  Bytes StopAndReadLoop(std::size_t bufferBytes, std::uint8_t silence) {
    Bytes played = StopAndRead();
    if (played.size() >= bufferBytes &&
        std::all_of(played.end() - static_cast<std::ptrdiff_t>(bufferBytes), played.end(),
                    [silence](std::uint8_t b) { return b == silence; })) {
      played.resize(played.size() - bufferBytes);
    }
    return played;
  }

  // Closes the device and gives every byte it played.
  Bytes StopAndRead() {
    CloseSoundDevice();
    std::ifstream in(file_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path file_;
};

// Where `loop` starts, at a device buffer's boundary, in `played`, and then plays on byte for byte;
// it may start again from its first byte at later buffer boundaries (a restart). Gives the offsets
// of each start and where the loop stopped being played (the end of `played` if it never did).
struct LoopRun {
  std::vector<std::size_t> starts;
  std::size_t end = 0;
};

inline std::optional<LoopRun> FindLoop(const Bytes& played, const Bytes& loop,
                                       std::size_t bufferBytes) {
  const auto startsHere = [&](std::size_t at) {
    const std::size_t n = std::min(loop.size(), played.size() - at);
    return n > 0 && std::equal(loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(n),
                               played.begin() + static_cast<std::ptrdiff_t>(at));
  };
  std::size_t at = 0;
  while (at < played.size() && !startsHere(at)) at += bufferBytes;
  if (at >= played.size()) return std::nullopt;

  LoopRun run{{at}, played.size()};
  std::size_t phase = 0;
  for (std::size_t i = at; i < played.size(); ++i) {
    if (played[i] == loop[phase]) {
      phase = (phase + 1) % loop.size();
      continue;
    }
    // A mismatch: either a restart at the last buffer boundary, or the loop's end.
    const std::size_t boundary = i - i % bufferBytes;
    if (boundary > run.starts.back() && startsHere(boundary)) {
      run.starts.push_back(boundary);
      i = boundary;
      phase = 1 % loop.size();
      continue;
    }
    run.end = i;
    break;
  }
  return run;
}
