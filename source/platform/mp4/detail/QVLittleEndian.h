// Little-endian packing of the side-data records, independent of the machine's order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

template <class T>
void QVPutLE(std::string& out, T value) {
  uint64_t bits = 0;
  if constexpr (std::is_floating_point_v<T>) {
    static_assert(sizeof(T) == sizeof(bits));
    std::memcpy(&bits, &value, sizeof(bits));
  } else {
    bits = static_cast<std::make_unsigned_t<T>>(value);
  }
  for (size_t i = 0; i < sizeof(T); ++i) {
    out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  }
}

// Reads one value at `pos` and moves past it; false (value untouched) when it does not fit.
template <class T>
bool QVGetLE(const std::string& in, size_t& pos, T& value) {
  if (pos > in.size() || in.size() - pos < sizeof(T)) {
    return false;
  }
  uint64_t bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    bits |= static_cast<uint64_t>(static_cast<uint8_t>(in[pos + i])) << (8 * i);
  }
  if constexpr (std::is_floating_point_v<T>) {
    static_assert(sizeof(T) == sizeof(bits));
    std::memcpy(&value, &bits, sizeof(bits));
  } else {
    value = static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits));
  }
  pos += sizeof(T);
  return true;
}
