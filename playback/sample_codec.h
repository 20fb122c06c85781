#pragma once

#include <SDL_audio.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "playback/wave_layout.h"

// Decodes `frames` frames of packed image bytes (`bytesPerFrame` apart, `channels` samples at the
// start of each) into interleaved float samples from -1 to 1: an integer sample is divided by half
// its container's range, so every value is exact in float and a sample of fewer valid bits (its
// padding bits zero) keeps its level. Float samples are copied as they are.
// Written by hand: SDL converts whole buffers of tightly packed samples only, and has no 24-bit
// format; frames here may carry padding after their samples.
void DecodeSamples(SampleEncoding encoding, std::span<const std::uint8_t> bytes,
                   std::size_t bytesPerFrame, std::size_t channels, std::size_t frames,
                   std::span<float> out);

// The device's sample formats the voice writes: 8-bit unsigned, 16- and 32-bit signed, 32-bit
// float, little-endian.
bool CanEncode(SDL_AudioFormat format);

// Encodes float samples into `out` in the device's `format` (CanEncode), as the exact inverse of
// DecodeSamples: an image played on a device of its own format arrives byte for byte, as far as
// float carries it (all of 8, 16 and 24 bits; the top 24 of 32). Values beyond full scale are
// clipped. Written by hand: SDL's float-to-integer conversions scale by 127 and 32767, so they are
// not the inverse of the decoding.
void EncodeSamples(std::span<const float> samples, SDL_AudioFormat format, std::uint8_t* out);
