/*
 * Builds a RIFF WAVE image in memory and writes byte images to files. WaveImage first fills the
 * fmt chunk's body from the format, then builds the body: the "WAVE" tag, the fmt chunk, any extra
 * chunks in the order given, and last the data chunk. Each chunk goes through PutChunk, which
 * writes the id, a little-endian 32-bit size and an even-length pad. The RIFF header's size is
 * that body's size. WriteFileBytes replaces a file's contents and throws std::runtime_error when
 * the stream fails.
 */
#include "demo/wave_writer.h"

#include <fstream>
#include <stdexcept>

namespace {

// Byte by byte: GCC 12 at -O3 wrongly warns of an overflow when a string_view is inserted whole.
void PutTag(std::vector<std::uint8_t>& out, std::string_view tag) {
  for (const char c : tag) out.push_back(static_cast<std::uint8_t>(c));
}

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  // Low byte first: 44100 in 4 bytes gives 0x44 0xAC 0x00 0x00.
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutChunk(std::vector<std::uint8_t>& out, std::string_view id,
              std::span<const std::uint8_t> body) {
  PutTag(out, id);
  // The size excludes the pad byte.
  PutLittleEndian(out, static_cast<std::uint32_t>(body.size()), 4);
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) out.push_back(0);  // chunks are padded to an even length
}

}  // namespace

std::vector<std::uint8_t> WaveImage(const WaveFormat& format, std::span<const std::uint8_t> samples,
                                    std::span<const ExtraChunk> extraChunks) {
  // For example, 2 channels at 16 bits give 4 bytes per frame and 176400 bytes per second at 44100
  // Hz.
  const std::uint32_t blockAlign = format.channels * (format.bitsPerSample / 8u);
  std::vector<std::uint8_t> fmt;
  PutLittleEndian(fmt, format.formatTag, 2);
  PutLittleEndian(fmt, format.channels, 2);
  PutLittleEndian(fmt, format.sampleRate, 4);
  PutLittleEndian(fmt, format.sampleRate * blockAlign, 4);
  PutLittleEndian(fmt, blockAlign, 2);
  PutLittleEndian(fmt, format.bitsPerSample, 2);

  std::vector<std::uint8_t> body;
  PutTag(body, "WAVE");
  PutChunk(body, "fmt ", fmt);
  for (const ExtraChunk& chunk : extraChunks) PutChunk(body, chunk.id, chunk.body);
  PutChunk(body, "data", samples);

  std::vector<std::uint8_t> image;
  PutTag(image, "RIFF");
  // This counts everything after the size field: for a 3 s mono tone it is 4 + 24 + 8 + 66150 =
  // 66186.
  PutLittleEndian(image, static_cast<std::uint32_t>(body.size()), 4);
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

void WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // Closing first means that a failed final flush also shows in the stream state.
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path.string());
}
