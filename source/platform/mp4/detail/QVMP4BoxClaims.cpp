#include "detail/QVMP4BoxClaims.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// A sample table's entry count and the bytes each entry takes: {box type, bytes before the
// count (after version and flags), bytes an entry}.
struct TableShape {
  const char* type;
  uint64_t beforeCount;
  uint64_t entryBytes;
};
// "stsz" holds its entries only when its common sample size is 0; "stz2" entries are
// counted in bits (see Fits).
const TableShape kTables[] = {{"stsz", 4, 4}, {"stco", 0, 4}, {"co64", 0, 8},
                              {"stsc", 0, 12}, {"stss", 0, 4}, {"stts", 0, 8},
                              {"ctts", 0, 8}, {"stps", 0, 4}, {"stz2", 4, 0}};
// The boxes on the way from the movie box to the sample tables.
const char* const kContainers[] = {"moov", "trak", "mdia", "minf", "stbl"};

class BoxReader {
 public:
  explicit BoxReader(const std::string& path) : m_file(path, std::ios::binary) {
    m_file.seekg(0, std::ios::end);
    m_size = m_file ? static_cast<uint64_t>(m_file.tellg()) : 0;
  }
  uint64_t Size() const { return m_size; }
  bool Read(uint64_t at, char* out, uint64_t count) {
    if (at > m_size || count > m_size - at) return false;
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(at));
    return static_cast<bool>(m_file.read(out, static_cast<std::streamsize>(count)));
  }
  bool Read32(uint64_t at, uint64_t& value) {
    unsigned char bytes[4];
    if (!Read(at, reinterpret_cast<char*>(bytes), 4)) return false;
    value = uint64_t{bytes[0]} << 24 | uint64_t{bytes[1]} << 16 | uint64_t{bytes[2]} << 8 |
            bytes[3];
    return true;
  }

 private:
  std::ifstream m_file;
  uint64_t m_size = 0;
};

struct Box {
  char type[5] = {};
  uint64_t payload = 0;  // where its contents start
  uint64_t end = 0;      // where it ends, as far as the file holds it
};

// The box at `at` inside [at, limit); false at the end or for a header the file does not
// hold.
bool ReadBox(BoxReader& reader, uint64_t at, uint64_t limit, Box& box) {
  uint64_t size = 0;
  if (at + 8 > limit || !reader.Read32(at, size) || !reader.Read(at + 4, box.type, 4)) {
    return false;
  }
  box.payload = at + 8;
  if (size == 1) {
    uint64_t high = 0;
    uint64_t low = 0;
    if (!reader.Read32(at + 8, high) || !reader.Read32(at + 12, low)) return false;
    size = high << 32 | low;
    box.payload = at + 16;
  } else if (size == 0) {
    size = limit - at;
  }
  if (size < box.payload - at) return false;
  // A box cut short by the end of the file holds what is there.
  box.end = size > limit - at ? limit : at + size;
  return true;
}

bool Fits(BoxReader& reader, const Box& box, const TableShape& shape, std::string& reason) {
  uint64_t commonSize = 0;
  uint64_t count = 0;
  const uint64_t countAt = box.payload + 4 + shape.beforeCount;
  if (!reader.Read32(countAt, count)) return true;  // too short to claim anything
  uint64_t bytes = count * shape.entryBytes;
  if (std::strcmp(shape.type, "stsz") == 0) {
    if (!reader.Read32(box.payload + 4, commonSize) || commonSize != 0) return true;
  } else if (std::strcmp(shape.type, "stz2") == 0) {
    uint64_t field = 0;
    reader.Read32(box.payload + 4, field);
    bytes = (count * (field & 0xFF) + 7) / 8;
  }
  const uint64_t held = box.end - (countAt + 4);
  if (bytes <= held) return true;
  reason = std::string("its '") + shape.type + "' box claims " + std::to_string(count) +
           " entries (" + std::to_string(bytes) + " bytes) and holds " + std::to_string(held) +
           " bytes";
  return false;
}

uint64_t BigEndian(const unsigned char* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

// A sample table's entries as its box holds them (the count already checked against the
// box): the count and the entries' bytes.
bool ReadEntries(BoxReader& reader, const Box& box, const TableShape& shape, uint64_t& count,
                 std::string& entries) {
  const uint64_t countAt = box.payload + 4 + shape.beforeCount;
  if (!reader.Read32(countAt, count)) return false;
  entries.resize(count * shape.entryBytes);
  return reader.Read(countAt + 4, entries.data(), entries.size());
}

// Where a track's samples lie, from one sample table box ("stbl"): each chunk's offset
// ("stco"/"co64"), the samples each chunk holds ("stsc") and each sample's size ("stsz").
// FFmpeg reads a chunk past the end as samples that fail to decode: a track whose first
// chunk starts there has nothing in the file (it played as nothing, and a publish drew the
// background in its place), and a chunk that runs past the end with a chunk starting in the
// file after it is no file cut short but a table that lies. A file cut short (from some
// point on nothing in the file) still opens with what it holds.
bool ChunksFit(BoxReader& reader, uint64_t from, uint64_t to, std::string& reason) {
  std::vector<uint64_t> offsets;
  std::string samplesPerChunk;  // stsc: {first chunk, samples per chunk, description}
  uint64_t stscCount = 0;
  std::string sizes;  // stsz entries, when there is no common size
  uint64_t commonSize = 0;
  uint64_t sampleCount = 0;
  bool haveOffsets = false;
  bool haveSizes = false;
  Box box;
  for (uint64_t at = from; ReadBox(reader, at, to, box); at = box.end) {
    for (const TableShape& shape : kTables) {
      if (std::strcmp(box.type, shape.type) != 0) continue;
      uint64_t count = 0;
      std::string entries;
      if (std::strcmp(shape.type, "stco") == 0 || std::strcmp(shape.type, "co64") == 0) {
        if (!ReadEntries(reader, box, shape, count, entries)) return true;
        const int width = static_cast<int>(shape.entryBytes);
        offsets.clear();
        for (uint64_t i = 0; i < count; ++i) {
          offsets.push_back(BigEndian(
              reinterpret_cast<const unsigned char*>(entries.data()) + i * width, width));
        }
        haveOffsets = true;
      } else if (std::strcmp(shape.type, "stsc") == 0) {
        if (!ReadEntries(reader, box, shape, stscCount, samplesPerChunk)) return true;
      } else if (std::strcmp(shape.type, "stsz") == 0) {
        if (!reader.Read32(box.payload + 4, commonSize) ||
            !reader.Read32(box.payload + 8, sampleCount)) {
          return true;
        }
        if (commonSize == 0 && !ReadEntries(reader, box, shape, sampleCount, sizes)) return true;
        haveSizes = true;
      }
    }
    if (box.end <= at) break;
  }
  if (!haveOffsets || !haveSizes || stscCount == 0) return true;
  const auto* runs = reinterpret_cast<const unsigned char*>(samplesPerChunk.data());
  const auto* sizeBytes = reinterpret_cast<const unsigned char*>(sizes.data());
  uint64_t sample = 0;
  uint64_t run = 0;
  uint64_t firstPast = 0;  // the first chunk not wholly in the file, from 1; 0 none
  bool insideAfter = false;  // a chunk that starts in the file after it
  bool anyInside = false;    // a chunk that starts in the file
  for (uint64_t chunk = 0; chunk < offsets.size() && sample < sampleCount; ++chunk) {
    // The run of chunks this one belongs to: the last whose first chunk (from 1) is not
    // after it.
    while (run + 1 < stscCount && BigEndian(runs + (run + 1) * 12, 4) <= chunk + 1) ++run;
    const uint64_t take = std::min(BigEndian(runs + run * 12 + 4, 4), sampleCount - sample);
    uint64_t bytes = take * commonSize;
    if (commonSize == 0) {
      for (uint64_t i = sample; i < sample + take; ++i) bytes += BigEndian(sizeBytes + i * 4, 4);
    }
    sample += take;
    if (take == 0) continue;
    const uint64_t offset = offsets[chunk];
    const bool starts = offset < reader.Size();
    const bool whole = starts && bytes <= reader.Size() - offset;
    if (starts && firstPast != 0) {
      insideAfter = true;
      break;
    }
    if (!whole && firstPast == 0) firstPast = chunk + 1;
    anyInside = anyInside || starts;
  }
  if (firstPast == 0 || (anyInside && !insideAfter)) return true;
  reason = "chunk " + std::to_string(firstPast) + " of a track lies at byte " +
           std::to_string(offsets[firstPast - 1]) + ", past the end of the file (" +
           std::to_string(reader.Size()) + " bytes), " +
           (insideAfter ? "with chunks in the file after it" : "and none of the track is in it");
  return false;
}

bool ContainerFits(BoxReader& reader, uint64_t from, uint64_t to, int depth,
                   std::string& reason) {
  Box box;
  for (uint64_t at = from; ReadBox(reader, at, to, box); at = box.end) {
    if (depth < static_cast<int>(std::size(kContainers)) &&
        std::strcmp(box.type, kContainers[depth]) == 0) {
      if (!ContainerFits(reader, box.payload, box.end, depth + 1, reason)) return false;
      // The tables fit their boxes: what they say of the file can be read.
      if (depth + 1 == static_cast<int>(std::size(kContainers)) &&
          !ChunksFit(reader, box.payload, box.end, reason)) {
        return false;
      }
    }
    if (depth == static_cast<int>(std::size(kContainers))) {
      for (const TableShape& shape : kTables) {
        if (std::strcmp(box.type, shape.type) == 0 && !Fits(reader, box, shape, reason)) {
          return false;
        }
      }
    }
    if (box.end <= at) break;
  }
  return true;
}

}  // namespace

bool QVMP4BoxClaimsFit(const std::string& path, std::string& reason) {
  BoxReader reader(path);
  Box first;
  if (!ReadBox(reader, 0, reader.Size(), first)) return true;
  // The box types FFmpeg's MOV demuxer recognises a file by.
  static const char* const kFirstBoxes[] = {"ftyp", "moov", "mdat", "free", "skip",
                                            "wide", "pnot", "udta", "uuid", "prfl"};
  bool iso = false;
  for (const char* type : kFirstBoxes) iso = iso || std::strcmp(first.type, type) == 0;
  if (!iso || ContainerFits(reader, 0, reader.Size(), 0, reason)) return true;
  reason = "'" + path + "': " + reason;
  return false;
}
