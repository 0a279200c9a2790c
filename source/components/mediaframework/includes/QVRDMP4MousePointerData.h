// One cursor image of a recorded MP4's side data. The decoders hand these out in a table
// (id → record) that stays theirs; the record owns its bytes.
#pragma once

#include "QVMediaFrameworkExport.h"

#include "QVPoint.h"

#include <cstdint>

class QVMEDIAFRAMEWORK_EXPORT QVRDMP4MousePointerData {
 public:
  QVRDMP4MousePointerData() = default;
  // Copies `length` bytes of `bits` when it is not null (a negative length copies none).
  QVRDMP4MousePointerData(const unsigned char* bits, int32_t length, int32_t width,
                          int32_t height, int32_t bitsPerPixel, QVPoint hotSpot);
  virtual ~QVRDMP4MousePointerData();
  QVRDMP4MousePointerData(const QVRDMP4MousePointerData&) = delete;
  QVRDMP4MousePointerData& operator=(const QVRDMP4MousePointerData&) = delete;

  // Same picture: equal length and size and equal bytes; bits per pixel, hot spot and id
  // are not compared.
  bool operator==(const QVRDMP4MousePointerData& other) const;
  bool Compare(const unsigned char* bits, int32_t length, int32_t width, int32_t height) const;
  // Ordering for sorting and keyed containers: by id, then by address.
  bool operator()(const QVRDMP4MousePointerData* a, const QVRDMP4MousePointerData* b) const;

  int32_t m_id = 0;
  unsigned char* m_data = nullptr;
  int32_t m_dataLength = -1;
  int32_t m_width = -1;
  int32_t m_height = -1;
  int32_t m_bitsPerPixel = -1;
  QVPoint m_hotSpot;
};
