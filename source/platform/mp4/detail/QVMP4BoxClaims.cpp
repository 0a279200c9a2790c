#include "detail/QVMP4BoxClaims.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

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

bool ContainerFits(BoxReader& reader, uint64_t from, uint64_t to, int depth,
                   std::string& reason) {
  Box box;
  for (uint64_t at = from; ReadBox(reader, at, to, box); at = box.end) {
    if (depth < static_cast<int>(std::size(kContainers)) &&
        std::strcmp(box.type, kContainers[depth]) == 0 &&
        !ContainerFits(reader, box.payload, box.end, depth + 1, reason)) {
      return false;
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
