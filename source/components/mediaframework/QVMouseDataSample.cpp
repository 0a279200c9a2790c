/*
 * Carries one state of the mouse pointer as a media sample: the cursor image with its bounds and
 * hot spot, and the visibility and click values set after construction. IsSameAs and IsValid let a
 * caller tell repeated or unusable states apart.
 */
#include "QVMouseDataSample.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double kHotSpotTolerance = 0.00001;
}  // namespace

QVMouseDataSample::QVMouseDataSample(unsigned char* cursorBits, uint32_t size, uint64_t time,
                                     QVIntRect bounds, int32_t bitsPerPixel, QVPoint hotSpot,
                                     bool takeOver)
    : IQVMediaSample(kQVMediaSampleMouseData),
      m_bitsPerPixel(bitsPerPixel),
      m_hotSpot(hotSpot),
      m_bounds(bounds) {
  SetInitializationParams(cursorBits, size, time, takeOver);
}

QVMouseDataSample::~QVMouseDataSample() = default;

int16_t QVMouseDataSample::GetShowMouse() { return m_show; }

QVPoint QVMouseDataSample::GetHotSpot() { return m_hotSpot; }

QVIntRect QVMouseDataSample::GetBounds() { return m_bounds; }

int32_t QVMouseDataSample::GetBitsPerPixel() { return m_bitsPerPixel; }

QVMouseButtonEnum QVMouseDataSample::GetMouseButton() { return m_button; }

uint32_t QVMouseDataSample::GetMouseButtonClickCount() { return m_clickCount; }

void QVMouseDataSample::SetMouseClickInformation(QVMouseButtonEnum button, uint32_t clickCount) {
  m_button = button;
  m_clickCount = clickCount;
}

void QVMouseDataSample::ShowMouse(int16_t show) { m_show = show; }

// Compares the plain fields first and the image bytes last, when both sizes are known to match.
// Sample times are not compared, so the same pointer state at two moments counts as equal.
bool QVMouseDataSample::IsSameAs(QVMouseDataSample& other) {
  if (m_size != other.m_size || m_show != other.m_show || m_bitsPerPixel != other.m_bitsPerPixel) {
    return false;
  }
  // Hot spots are floating point, so tiny differences are ignored: 10.0 and 10.000001 match, 10.0
  // and 10.001 do not.
  if (std::fabs(m_hotSpot.x - other.m_hotSpot.x) >= kHotSpotTolerance ||
      std::fabs(m_hotSpot.y - other.m_hotSpot.y) >= kHotSpotTolerance) {
    return false;
  }
  if (m_bounds != other.m_bounds || m_button != other.m_button ||
      m_clickCount != other.m_clickCount) {
    return false;
  }
  // Without image bytes there is nothing left to compare, and the buffers may be null.
  if (m_size == 0) {
    return true;
  }
  const unsigned char* mine = GetSampleBuffer();
  const unsigned char* theirs = other.GetSampleBuffer();
  return mine != nullptr && theirs != nullptr && std::memcmp(mine, theirs, m_size) == 0;
}

bool QVMouseDataSample::IsValid() {
  return GetSampleBuffer() != nullptr && m_size > 0 && m_bounds.Width() > 0 &&
         m_bounds.Height() > 0;
}
