/*
 * Keeps a private copy of a pointer image with its size and hot spot, and offers equality by
 * content as well as an ordering for sorted containers. The two are independent: equality looks at
 * the image, the ordering at m_id and address.
 */
#include "QVRDMP4MousePointerData.h"

#include "QVAssert.h"

#include <cstring>
#include <functional>

QVRDMP4MousePointerData::QVRDMP4MousePointerData(const unsigned char* bits, int32_t length,
                                                 int32_t width, int32_t height,
                                                 int32_t bitsPerPixel, QVPoint hotSpot)
    : m_dataLength(length),
      m_width(width),
      m_height(height),
      m_bitsPerPixel(bitsPerPixel),
      m_hotSpot(hotSpot) {
  if (bits != nullptr && length >= 0) {
    m_data = new unsigned char[static_cast<size_t>(length)];
    std::memcpy(m_data, bits, static_cast<size_t>(length));
  }
}

QVRDMP4MousePointerData::~QVRDMP4MousePointerData() { delete[] m_data; }

bool QVRDMP4MousePointerData::operator==(const QVRDMP4MousePointerData& other) const {
  return other.Compare(m_data, m_dataLength, m_width, m_height);
}

// Missing image data never matches, even when both sides lack it. Two non-null buffers of length
// zero do match.
bool QVRDMP4MousePointerData::Compare(const unsigned char* bits, int32_t length, int32_t width,
                                      int32_t height) const {
  if (length != m_dataLength || width != m_width || height != m_height) {
    return false;
  }
  if (bits == nullptr || m_data == nullptr) {
    return false;
  }
  return length <= 0 || std::memcmp(bits, m_data, static_cast<size_t>(length)) == 0;
}

bool QVRDMP4MousePointerData::operator()(const QVRDMP4MousePointerData* a,
                                         const QVRDMP4MousePointerData* b) const {
  if (a == nullptr || b == nullptr) {
    QV_ASSERT_FAILED("QVRDMP4MousePointerData ()");
    return false;
  }
  if (a->m_id != b->m_id) {
    return a->m_id < b->m_id;
  }
  // Equal ids fall back to the address, so distinct objects never count as equivalent. std::less
  // guarantees a total order for unrelated pointers, which the plain operator does not.
  return std::less<const QVRDMP4MousePointerData*>()(a, b);
}
