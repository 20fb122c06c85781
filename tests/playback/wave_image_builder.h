#pragma once

// RIFF/WAVE images built field by field, for the tests of the header reader and of the formats the
// sound layer plays.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

using Image = std::vector<std::uint8_t>;

// The lowest `bytes` bytes of `value`, little-endian.
inline void PutLe(Image& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void PutLe16(Image& out, std::uint16_t value) { PutLe(out, value, 2); }
inline void PutLe32(Image& out, std::uint32_t value) { PutLe(out, value, 4); }

inline void PutId(Image& out, std::string_view id) { out.insert(out.end(), id.begin(), id.end()); }

// The fields of a "fmt " body. The extensible fields are written only when `extensible` is set.
struct Format {
  std::uint16_t tag = 1;
  std::uint16_t channels = 2;
  std::uint32_t sampleRate = 44100;
  std::uint16_t blockAlign = 4;
  std::uint16_t bitsPerSample = 16;
  bool extensible = false;
  std::uint16_t extraBytes = 22;
  std::uint16_t validBits = 16;
  std::uint16_t subTag = 1;
  std::uint8_t lastGuidByte = 0x71;
};

inline Image FormatBody(const Format& f) {
  Image body;
  PutLe16(body, f.extensible ? 0xFFFE : f.tag);
  PutLe16(body, f.channels);
  PutLe32(body, f.sampleRate);
  PutLe32(body, f.sampleRate * f.blockAlign);
  PutLe16(body, f.blockAlign);
  PutLe16(body, f.bitsPerSample);
  if (f.extensible) {
    PutLe16(body, f.extraBytes);
    PutLe16(body, f.validBits);
    PutLe32(body, 0);  // channel mask
    PutLe16(body, f.subTag);
    for (std::uint8_t b :
         {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B}) {
      body.push_back(b);
    }
    body.push_back(f.lastGuidByte);
  }
  return body;
}

// Distinct sample bytes, so a wrong offset cannot go unseen where bytes are compared.
inline Image Samples(std::size_t count) {
  Image bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// Builds a RIFF image chunk by chunk. Each chunk's size field is its body's length unless told
// otherwise, and an odd body gets its pad byte unless told otherwise.
class ImageBuilder {
 public:
  explicit ImageBuilder(std::string_view riff = "RIFF", std::string_view form = "WAVE") {
    PutId(bytes_, riff);
    PutLe32(bytes_, 0);  // set by Build
    PutId(bytes_, form);
  }

  ImageBuilder& Chunk(std::string_view id, const Image& body,
                      std::optional<std::uint32_t> size = {}, bool pad = true) {
    PutId(bytes_, id);
    PutLe32(bytes_, size.value_or(static_cast<std::uint32_t>(body.size())));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    if (pad && body.size() % 2 == 1) bytes_.push_back(0);
    return *this;
  }
  ImageBuilder& Fmt(const Format& f) { return Chunk("fmt ", FormatBody(f)); }
  ImageBuilder& Data(std::size_t bytes, std::optional<std::uint32_t> size = {}) {
    return Chunk("data", Samples(bytes), size);
  }
  // Bytes as they stand, outside any chunk.
  ImageBuilder& Raw(const Image& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  // The RIFF size is the true one unless told otherwise.
  Image Build(std::optional<std::uint32_t> riffSize = {}) const {
    Image image = bytes_;
    const auto size = riffSize.value_or(static_cast<std::uint32_t>(image.size() - 8));
    for (int i = 0; i < 4; ++i) image[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return image;
  }

 private:
  Image bytes_;
};
