// A 128-bit globally unique identifier laid out as Windows' GUID, so identifiers of media
// types, filters and device classes compare by value wherever the system meets them.
#pragma once

#include <cstdint>
#include <cstring>

// The Windows layer declares the same record (guiddef.h); whichever header comes first
// defines it.
#ifndef GUID_DEFINED
#define GUID_DEFINED
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
#endif
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

inline bool operator==(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// The null identifier, carried by no real object.
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
