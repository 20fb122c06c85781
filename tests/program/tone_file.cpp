#include "tone_file.h"

#include <QFile>

#include <cmath>
#include <numbers>

std::vector<std::uint8_t> ToneSamples(double frequency, int amplitude, std::uint32_t sampleRate,
                                      std::size_t samples) {
  std::vector<std::uint8_t> bytes(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / sampleRate;
    bytes[i] = static_cast<std::uint8_t>(std::lround(128 + amplitude * std::sin(phase)));
  }
  return bytes;
}

namespace {
void AppendLittleEndian(QByteArray& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}
}  // namespace

bool WriteWave8Mono(const QString& path, std::uint32_t sampleRate,
                    const std::vector<std::uint8_t>& samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size());
  QByteArray image;
  image.append("RIFF");
  AppendLittleEndian(image, 36 + dataBytes, 4);
  image.append("WAVEfmt ");
  AppendLittleEndian(image, 16, 4);          // fmt chunk size
  AppendLittleEndian(image, 1, 2);           // PCM
  AppendLittleEndian(image, 1, 2);           // mono
  AppendLittleEndian(image, sampleRate, 4);  // offsets 24 to 27
  AppendLittleEndian(image, sampleRate, 4);  // byte rate: one byte per frame
  AppendLittleEndian(image, 1, 2);           // block align
  AppendLittleEndian(image, 8, 2);           // bits per sample
  image.append("data");
  AppendLittleEndian(image, dataBytes, 4);
  image.append(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(dataBytes));

  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(image) == image.size();
}
