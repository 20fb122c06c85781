// Writes the demo folder's wave files into the directory given as the only argument: a few seconds
// each, every one looping without a click (whole periods, notes that fade in and out).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <vector>

#include "demo/wave_writer.h"

namespace {

// Rate of the 8-bit mono files.
constexpr std::uint32_t MonoRate = 22050;
// Rate of the 16-bit stereo file.
constexpr std::uint32_t StereoRate = 44100;

// One 8-bit sample: unsigned, 128 is silence.
std::uint8_t Unsigned8(double level) {
  // Maps a level in [-1, 1] to 28..228, so full scale never reaches 0 or 255; for example, 0.8
  // gives 208 and -0.8 gives 48.
  return static_cast<std::uint8_t>(std::lround(128.0 + 100.0 * level));
}

// Appends a sine note of `seconds`, with 10 ms fades so that notes join without clicks.
void AppendNote(std::vector<double>& levels, double frequency, double seconds, std::uint32_t rate) {
  // At 22050 Hz a 0.25 s note gives 5512 samples (5512.5 truncated) and a fade of 220.5 samples.
  const auto count = static_cast<std::size_t>(seconds * rate);
  const double fade = 0.010 * rate;
  for (std::size_t i = 0; i < count; ++i) {
    // The envelope is the smallest of the three terms: it is 0 at i = 0 and 1/220.5 at the last
    // sample, so each note starts and ends near silence.
    const double envelope = std::min({1.0, i / fade, (count - i) / fade});
    // The phase restarts at 0 for every note; the fades hide that jump.
    levels.push_back(envelope * std::sin(2.0 * std::numbers::pi * frequency * i / rate));
  }
}

std::vector<std::uint8_t> Encode8(const std::vector<double>& levels) {
  std::vector<std::uint8_t> bytes;
  for (double level : levels) bytes.push_back(Unsigned8(level));
  return bytes;
}

std::vector<std::uint8_t> Tone8(double frequency, double seconds) {
  std::vector<double> levels;
  // There are no fades here, so a click-free loop needs seconds times frequency to be whole: 440
  // Hz over 3 s is 1320 periods in 66150 samples, so the sample after the last is the first again.
  const auto count = static_cast<std::size_t>(seconds * MonoRate);
  for (std::size_t i = 0; i < count; ++i)
    levels.push_back(0.8 * std::sin(2.0 * std::numbers::pi * frequency * i / MonoRate));
  return Encode8(levels);
}

std::vector<std::uint8_t> Melody8() {
  // A rising and falling arpeggio, twice.
  const double notes[] = {523.25, 659.25, 783.99, 1046.50, 783.99, 659.25};
  std::vector<double> levels;
  for (int round = 0; round < 2; ++round)
    for (double note : notes) AppendNote(levels, note, 0.25, MonoRate);
  return Encode8(levels);
}

// 16-bit stereo: a different tone on each side.
std::vector<std::uint8_t> StereoTones16(double left, double right, double seconds) {
  std::vector<std::uint8_t> bytes;
  // 330 Hz and 495 Hz over 2 s give 660 and 990 whole periods. Each frame holds left then right.
  const auto count = static_cast<std::size_t>(seconds * StereoRate);
  for (std::size_t i = 0; i < count; ++i) {
    for (double frequency : {left, right}) {
      const auto value = static_cast<std::int16_t>(
          std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * frequency * i / StereoRate)));
      // The unsigned cast keeps the two's complement bits, so a negative value is also written low
      // byte first.
      const auto bits = static_cast<std::uint16_t>(value);
      bytes.push_back(static_cast<std::uint8_t>(bits & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
  }
  return bytes;
}

ExtraChunk InfoChunk(std::string_view software) {
  // The LIST body is the list type "INFO", then an "ISFT" subchunk: a 4-byte length that counts
  // the terminating zero, the text and the zero. For "waveloop demo" the length is 14 and the body
  // is 26 bytes, so no pad is added.
  ExtraChunk chunk{"LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T'}};
  const auto length = static_cast<std::uint32_t>(software.size() + 1);
  for (int i = 0; i < 4; ++i) chunk.body.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  chunk.body.insert(chunk.body.end(), software.begin(), software.end());
  chunk.body.push_back(0);
  if (chunk.body.size() % 2 != 0) chunk.body.push_back(0);
  return chunk;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status 2 means a usage error; 1 means a failed write.
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " DIRECTORY\n";
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const WaveFormat mono8{1, MonoRate, 8};
    WriteFileBytes(dir / "tone-440.wav", WaveImage(mono8, Tone8(440.0, 3.0)));
    WriteFileBytes(dir / "tone-660.wav", WaveImage(mono8, Tone8(660.0, 3.0)));
    WriteFileBytes(dir / "melody.wav", WaveImage(mono8, Melody8()));
    WriteFileBytes(dir / "stereo-16.wav",
                   WaveImage({2, StereoRate, 16}, StereoTones16(330.0, 495.0, 2.0)));
    const ExtraChunk info[] = {InfoChunk("waveloop demo")};
    // WaveImage puts this chunk between fmt and data, so the samples do not start right after a
    // 44-byte header.
    WriteFileBytes(dir / "long-head.wav", WaveImage(mono8, Tone8(500.0, 2.0), info));
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
