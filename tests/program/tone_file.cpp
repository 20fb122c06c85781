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

QByteArray MonoWaveHeader(std::uint32_t sampleRate, std::uint16_t bitsPerSample,
                          std::uint32_t dataBytes) {
  const std::uint16_t frameBytes = bitsPerSample / 8;
  QByteArray header("RIFF");
  AppendLittleEndian(header, 36 + dataBytes, 4);
  header.append("WAVEfmt ");
  AppendLittleEndian(header, 16, 4);                       // fmt chunk size
  AppendLittleEndian(header, 1, 2);                        // PCM
  AppendLittleEndian(header, 1, 2);                        // mono
  AppendLittleEndian(header, sampleRate, 4);               // offsets 24 to 27
  AppendLittleEndian(header, sampleRate * frameBytes, 4);  // byte rate
  AppendLittleEndian(header, frameBytes, 2);               // block align
  AppendLittleEndian(header, bitsPerSample, 2);
  header.append("data");
  AppendLittleEndian(header, dataBytes, 4);
  return header;
}

bool WriteWave8Mono(const QString& path, std::uint32_t sampleRate,
                    const std::vector<std::uint8_t>& samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size());
  QByteArray image = MonoWaveHeader(sampleRate, 8, dataBytes);
  image.append(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(dataBytes));
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(image) == image.size();
}
