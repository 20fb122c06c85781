#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// The sample bytes of an 8-bit unsigned mono tone: a sine of `frequency` Hz around the mid value
// 128 with a peak of `amplitude` (1 to 127), `samples` bytes at `sampleRate`. With a whole number
// of periods in the file, it loops without a click.
std::vector<std::uint8_t> ToneSamples(double frequency, int amplitude, std::uint32_t sampleRate,
                                      std::size_t samples);

// The canonical 44-byte header of a mono PCM RIFF/WAVE file (8 or 16 bits per sample).
QByteArray MonoWaveHeader(std::uint32_t sampleRate, std::uint16_t bitsPerSample,
                          std::uint32_t dataBytes);

// Writes a canonical 44-byte-header RIFF/WAVE file of 8-bit unsigned mono samples. False on an
// I/O failure.
bool WriteWave8Mono(const QString& path, std::uint32_t sampleRate,
                    const std::vector<std::uint8_t>& samples);
