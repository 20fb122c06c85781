/*
 * Converts samples between the image's packed little-endian bytes, floats from -1 to 1, and the
 * device's bytes. Decoding divides an integer by half its container's range; encoding multiplies
 * by the same number, rounds and clips, so an 8- or 16-bit sample decoded and encoded in its own
 * format comes back unchanged.
 */
#include "playback/sample_codec.h"

#include <SDL_endian.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Little-endian, as RIFF stores every sample.
std::uint32_t LittleEndian(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t value = 0;
  // Byte i goes to bits 8i and up, so bytes 0x34 0x12 give 0x1234.
  for (std::size_t i = 0; i < count; ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
  return value;
}

float Decode(SampleEncoding encoding, const std::uint8_t* sample) {
  switch (encoding) {
    case SampleEncoding::UnsignedPcm8:
      // Byte 0 gives -1, 128 gives 0 and 255 gives 127/128.
      return static_cast<float>(static_cast<int>(sample[0]) - 128) / 128.0f;
    case SampleEncoding::SignedPcm16:
      // The cast to int16_t restores the sign: 0xFFFF becomes -1, giving -1/32768.
      return static_cast<float>(static_cast<std::int16_t>(LittleEndian(sample, 2))) / 32768.0f;
    case SampleEncoding::SignedPcm24:
      // The 24 bits at the top of 32, so the sign comes with them.
      return static_cast<float>(static_cast<std::int32_t>(LittleEndian(sample, 3) << 8)) /
             2147483648.0f;
    case SampleEncoding::SignedPcm32:
      return static_cast<float>(static_cast<std::int32_t>(LittleEndian(sample, 4))) / 2147483648.0f;
    case SampleEncoding::Float32:
      return std::bit_cast<float>(LittleEndian(sample, 4));
  }
  // Reached only with a value outside the enumerators handled above; it decodes as silence.
  return 0.0f;
}

}  // namespace

// `bytes` must hold `frames` frames of bytesPerFrame each, and `out` must hold frames times
// channels floats; any bytes after the channels' samples in a frame are skipped.
void DecodeSamples(SampleEncoding encoding, std::span<const std::uint8_t> bytes,
                   std::size_t bytesPerFrame, std::size_t channels, std::size_t frames,
                   std::span<float> out) {
  const std::size_t sampleBytes = SampleBytes(encoding);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const std::uint8_t* from = bytes.data() + frame * bytesPerFrame;
    for (std::size_t channel = 0; channel < channels; ++channel)
      out[frame * channels + channel] = Decode(encoding, from + channel * sampleBytes);
  }
}

bool CanEncode(SDL_AudioFormat format) {
  return format == AUDIO_U8 || format == AUDIO_S16LSB || format == AUDIO_S32LSB ||
         format == AUDIO_F32LSB;
}

namespace {

// `value` times `scale`, rounded and clipped to the integers from -scale to scale - 1.
std::int64_t Scaled(float value, double scale) {
  // For example, with a scale of 128, 1.0 gives 128, clipped to 127, and -1.0 gives -128.
  return std::clamp<std::int64_t>(std::llround(static_cast<double>(value) * scale),
                                  -static_cast<std::int64_t>(scale),
                                  static_cast<std::int64_t>(scale) - 1);
}

void PutLittleEndian(std::uint32_t value, std::size_t count, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

void EncodeSamples(std::span<const float> samples, SDL_AudioFormat format, std::uint8_t* out) {
  // The program's own device takes float: the samples as they are (little-endian, as x86 holds
  // them), with no work per sample on the sound thread.
  if (format == AUDIO_F32LSB && SDL_BYTEORDER == SDL_LIL_ENDIAN) {
    std::memcpy(out, samples.data(), samples.size_bytes());
    return;
  }
  for (const float sample : samples) {
    switch (format) {
      case AUDIO_U8:
        *out++ = static_cast<std::uint8_t>(Scaled(sample, 128) + 128);
        break;
      case AUDIO_S16LSB:
        PutLittleEndian(static_cast<std::uint32_t>(Scaled(sample, 32768)), 2, out);
        out += 2;
        break;
      case AUDIO_S32LSB:
        PutLittleEndian(static_cast<std::uint32_t>(Scaled(sample, 2147483648.0)), 4, out);
        out += 4;
        break;
      // Reached for float on a big-endian host, where each sample's bits are written low byte
      // first.
      default:  // AUDIO_F32LSB
        PutLittleEndian(std::bit_cast<std::uint32_t>(sample), 4, out);
        out += 4;
        break;
    }
  }
}
