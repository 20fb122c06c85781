#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

// The sample bytes of an 8-bit unsigned mono tone: a sine of `frequency` Hz around the mid value
// 128 with a peak of `amplitude` (1 to 127), `samples` bytes at `sampleRate`. With a whole number
// of periods in the file, it loops without a click.
std::vector<std::uint8_t> ToneSamples(double frequency, int amplitude, std::uint32_t sampleRate,
                                      std::size_t samples);

// Writes a canonical 44-byte-header RIFF/WAVE file of mono samples, already encoded (unsigned
// bytes for 8 bits, little-endian signed pairs for 16). False on an I/O failure.
bool WriteMonoWave(const QString& path, std::uint32_t sampleRate, std::uint16_t bitsPerSample,
                   std::span<const std::uint8_t> samples);
