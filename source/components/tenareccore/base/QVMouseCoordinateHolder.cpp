#include "tenareccore/base/QVMouseCoordinateHolder.h"

#include "QVRect.h"

#include <cstddef>

namespace {

// Mouse coordinates within this distance count as equal.
const double kEpsilon = 0.00001;

// The samples' extent: an edge moves only when a sample lies beyond it by more than
// kEpsilon. The caller has checked that first <= last < samples.size().
QVRect Extent(const std::vector<QVMouseSample>& samples, size_t first, size_t last) {
  double left = samples[first].x;
  double right = left;
  double top = samples[first].y;
  double bottom = top;
  for (size_t i = first + 1; i <= last; ++i) {
    const double x = samples[i].x;
    const double y = samples[i].y;
    if (x < left - kEpsilon) {
      left = x;
    } else if (x > right + kEpsilon) {
      right = x;
    }
    if (y < top - kEpsilon) {
      top = y;
    } else if (y > bottom + kEpsilon) {
      bottom = y;
    }
  }
  return QVRect(left, top, right, bottom);
}

}  // namespace

void QVMouseCoordinateHolder::AddCtrlKeySample(int16_t state, uint64_t time) {
  if (!m_ctrlKeySamples.empty() && time <= m_ctrlKeySamples.back().time) return;
  m_ctrlKeySamples.push_back({state, time});
}

void QVMouseCoordinateHolder::GetBoundingRect(uint64_t first, uint64_t last, QVRect& rect) const {
  if (last >= m_mouseSamples.size() || first > last) return;
  rect = Extent(m_mouseSamples, first, last);
}

int QVMouseCoordinateHolder::IsClockwiseStroke(uint64_t first, uint64_t last) const {
  // Fewer than two samples after the first make no turn.
  if (last >= m_mouseSamples.size() || last < first + 2) return 0;
  const QVRect box = Extent(m_mouseSamples, first + 1, last);
  const double cx = box.CenterX();
  const double cy = box.CenterY();
  int sum = 0;
  for (size_t i = first + 1; i < last; ++i) {
    const QVMouseSample& a = m_mouseSamples[i];
    const QVMouseSample& b = m_mouseSamples[i + 1];
    // The turn of each step about the centre; with y downwards a positive one is clockwise.
    const double cross = (a.x - cx) * (b.y - cy) - (b.x - cx) * (a.y - cy);
    sum += cross > kEpsilon ? 1 : -1;
  }
  return sum > 0 ? 1 : 0;
}
