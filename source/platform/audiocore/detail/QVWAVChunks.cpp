/*
 * Walks a RIFF WAVE stream chunk by chunk until the samples are found. After the 12-byte RIFF
 * header it takes the format fields from "fmt ", skips chunks it does not know and stops at "data"
 * without reading a sample, so on success the stream stands at the first one. Each refusal goes
 * through one lambda that fills in the reason when the caller asked for it.
 */
#include "detail/QVWAVChunks.h"

#include "IQVStream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

uint16_t LE16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by 24
// would run into the sign bit.
uint32_t LE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool ReadExactly(IQVStream* stream, unsigned char* buffer, uint64_t size) {
  return stream->Read(buffer, size) == size;
}

}  // namespace

bool QVReadWAVLayout(IQVStream* stream, QVWAVLayout& layout, std::string* why) {
  layout = QVWAVLayout();
  const auto refuse = [why](const char* words) {
    if (why != nullptr) *why = words;
    return false;
  };
  const char* const kEndsInHeader = "it ends inside its header";
  if (stream == nullptr || !stream->CanRead() || !stream->Seek(0, kQVSeekFromStart)) {
    return refuse("it cannot be read from its start");
  }
  layout.streamSize = stream->GetSize();
  unsigned char riff[12];
  if (!ReadExactly(stream, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return refuse("it is not a WAVE file");
  }
  layout.riffSize = LE32(riff + 4);
  bool haveFormat = false;
  unsigned char chunk[8];
  while (ReadExactly(stream, chunk, sizeof chunk)) {
    const uint32_t size = LE32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return refuse("its samples come before any format chunk (\"fmt \")");
      layout.dataOffset = stream->GetPosition();
      layout.dataSize = size;
      // The min keeps the subtraction from wrapping below zero when the position lies past the
      // reported size.
      const uint64_t held = layout.streamSize - std::min(layout.streamSize, layout.dataOffset);
      // Example: a header with riffSize 36 and an empty data chunk at offset 44, in a stream of
      // 1044 bytes. 36 + 8 is less than 1044 and 1000 bytes are held, so dataSize becomes 1000 and
      // riffSize 44 - 8 + 1000 = 1036. A file of just 44 bytes holds nothing and stays an ordinary
      // empty recording. The sum is done in 64 bits so that a riffSize near the 32-bit limit
      // cannot wrap.
      if (size == 0 && held > 0 && uint64_t{layout.riffSize} + 8 < layout.streamSize) {
        layout.sizesNeverWritten = true;
        layout.dataSize = static_cast<uint32_t>(std::min<uint64_t>(held, kQVWAVMaxDataBytes));
        layout.riffSize = static_cast<uint32_t>(layout.dataOffset - 8 + layout.dataSize);
      }
      return true;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // Two formats make the samples mean two things; neither is the file's.
      if (haveFormat) {
        return refuse("it has a second format chunk (\"fmt \"), which gives its samples a "
                      "second meaning");
      }
      unsigned char format[16];
      if (size < sizeof format) {
        return refuse("its format chunk (\"fmt \") is shorter than the 16 bytes of a format");
      }
      if (!ReadExactly(stream, format, sizeof format)) return refuse(kEndsInHeader);
      layout.formatChunkSize = size;
      layout.audioFormat = LE16(format);
      layout.numChannels = LE16(format + 2);
      layout.sampleRate = LE32(format + 4);
      layout.byteRate = LE32(format + 8);
      layout.blockAlign = LE16(format + 12);
      layout.bitsPerSample = LE16(format + 14);
      haveFormat = true;
      // Skip the rest of the chunk and the pad byte of an odd size.
      if (!stream->Seek(static_cast<int64_t>(size - sizeof format + (size & 1)),
                        kQVSeekFromCurrent)) {
        return refuse(kEndsInHeader);
      }
      continue;
    }
    // Chunks are padded to an even length, so a size of 5 skips 6 bytes. Widening first keeps
    // 0xFFFFFFFF + 1 from wrapping to 0.
    if (!stream->Seek(static_cast<int64_t>(size) + (size & 1), kQVSeekFromCurrent)) {
      return refuse(kEndsInHeader);
    }
  }
  return refuse(haveFormat ? "it ends before its samples (no \"data\" chunk)" : kEndsInHeader);
}
