// Windows' GUID record, for the layer's records that carry one (device-interface classes).
// The foundation declares the same record; whichever header comes first defines it.
#pragma once

#include <cstdint>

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
