/*
 * Makes 8-bit unsigned mono tone samples and writes them as a WAVE file. ToneSamples produces the
 * raw bytes, and WriteMonoWave wraps them in WaveImage's header and writes the whole image.
 */
#include "tone_file.h"

#include <QFile>
#include <cmath>
#include <numbers>

#include "demo/wave_writer.h"

std::vector<std::uint8_t> ToneSamples(double frequency, int amplitude, std::uint32_t sampleRate,
                                      std::size_t samples) {
  std::vector<std::uint8_t> bytes(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate;
    // With amplitude 100, a phase of π/2 gives 128 + 100 = 228. An amplitude from 1 to 127 keeps
    // every byte within 1 to 255.
    bytes[i] = static_cast<std::uint8_t>(std::lround(128 + amplitude * std::sin(phase)));
  }
  return bytes;
}

bool WriteMonoWave(const QString& path, std::uint32_t sampleRate, std::uint16_t bitsPerSample,
                   std::span<const std::uint8_t> samples) {
  const std::vector<std::uint8_t> image = WaveImage({1, sampleRate, bitsPerSample}, samples);
  QFile file(path);
  // True only when the file opens and every byte of the image is written; a short write returns
  // false.
  return file.open(QIODevice::WriteOnly) &&
         file.write(reinterpret_cast<const char*>(image.data()),
                    static_cast<qint64>(image.size())) == static_cast<qint64>(image.size());
}
