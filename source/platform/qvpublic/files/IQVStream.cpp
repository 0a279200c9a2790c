/*
 * Turns integers into bytes and back on top of a stream's own Read and Write, and does the
 * position arithmetic for seeks. Signed values pass through the unsigned type of the same width,
 * so one pair of templates serves all of them. Each transfer succeeds only when every byte of the
 * value moved.
 */
#include "IQVStream.h"

#include <cstddef>

namespace {

template <class T>
bool WriteLE(IQVStream& stream, T value) {
  unsigned char bytes[sizeof(T)];
  auto bits = static_cast<uint64_t>(value);
  for (size_t i = 0; i < sizeof(T); ++i) {
    // Shifting instead of copying memory fixes the order on any host: 0x01020304 is written as 04
    // 03 02 01.
    bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
  }
  return stream.Write(bytes, sizeof(T)) == sizeof(T);
}

template <class T>
bool ReadLE(IQVStream& stream, T& value) {
  unsigned char bytes[sizeof(T)];
  // A short read leaves the value alone, but the bytes it did get are consumed and the position
  // has moved.
  if (stream.Read(bytes, sizeof(T)) != sizeof(T)) {
    return false;
  }
  uint64_t bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  }
  value = static_cast<T>(bits);
  return true;
}

}  // namespace

IQVStream::~IQVStream() = default;

bool IQVStream::WriteInt32(int32_t value) { return WriteLE(*this, static_cast<uint32_t>(value)); }
bool IQVStream::WriteUInt32(uint32_t value) { return WriteLE(*this, value); }
bool IQVStream::WriteInt64(int64_t value) { return WriteLE(*this, static_cast<uint64_t>(value)); }
bool IQVStream::WriteUInt64(uint64_t value) { return WriteLE(*this, value); }

bool IQVStream::ReadInt32(int32_t& value) {
  uint32_t bits = 0;
  if (!ReadLE(*this, bits)) {
    return false;
  }
  value = static_cast<int32_t>(bits);
  return true;
}

bool IQVStream::ReadUInt32(uint32_t& value) { return ReadLE(*this, value); }

bool IQVStream::ReadInt64(int64_t& value) {
  uint64_t bits = 0;
  if (!ReadLE(*this, bits)) {
    return false;
  }
  value = static_cast<int64_t>(bits);
  return true;
}

bool IQVStream::ReadUInt64(uint64_t& value) { return ReadLE(*this, value); }

bool IQVStream::SeekTarget(uint64_t position, uint64_t size, int64_t offset,
                           QVStreamSeekOrigin origin, uint64_t limit, uint64_t& target) {
  uint64_t base = 0;
  switch (origin) {
    case kQVSeekFromStart: base = 0; break;
    case kQVSeekFromCurrent: base = position; break;
    case kQVSeekFromEnd: base = size; break;
    default: return false;
  }
  // In unsigned arithmetic a negative offset is a subtraction that must not wrap.
  uint64_t result = 0;
  // Negating after the cast gives the magnitude even for INT64_MIN, which has no positive int64_t.
  // From base 10, offset -3 subtracts 3 and gives 7, while -11 wraps and is refused.
  const bool wrapped =
      offset >= 0 ? __builtin_add_overflow(base, static_cast<uint64_t>(offset), &result)
                  : __builtin_sub_overflow(base, -static_cast<uint64_t>(offset), &result);
  if (wrapped || result > limit) {
    return false;
  }
  target = result;
  return true;
}
