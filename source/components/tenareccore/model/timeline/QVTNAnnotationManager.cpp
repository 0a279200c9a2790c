/*
 * Keeps a list of timed annotations and finds, deletes and shifts them by time. The searches are
 * binary and need the list sorted by timestamp, but adding does not sort, so callers must add in
 * time order. After an extra recording, AdjustTimingsAfterAdditionalRecording makes room and
 * returns an index that suits insert.
 */
#include "tenareccore/model/timeline/QVTNAnnotationManager.h"

#include <algorithm>
#include <cstddef>

QVTNAnnotationManager::QVTNAnnotationManager() = default;
QVTNAnnotationManager::QVTNAnnotationManager(const QVTNAnnotationManager& other) = default;
QVTNAnnotationManager& QVTNAnnotationManager::operator=(const QVTNAnnotationManager& other) =
    default;
QVTNAnnotationManager::~QVTNAnnotationManager() = default;

void QVTNAnnotationManager::push_back(const QVTNAnnotation& annotation) {
  m_annotations.push_back(annotation);
}

void QVTNAnnotationManager::insert(uint64_t index, const QVTNAnnotation& annotation) {
  // An index at or past the end appends, so the size returned for a negative time by the timing
  // adjustment works here.
  if (index >= m_annotations.size()) {
    m_annotations.push_back(annotation);
    return;
  }
  m_annotations.insert(m_annotations.begin() + static_cast<std::ptrdiff_t>(index), annotation);
}

void QVTNAnnotationManager::clear() { m_annotations.clear(); }

namespace {

// Annotation times are 100-ns ticks; the timeline counts milliseconds.
uint64_t TicksFromMS(int timeMS) { return static_cast<uint64_t>(static_cast<int64_t>(timeMS) * 10000); }

}  // namespace

bool QVTNAnnotationManager::Delete(uint64_t timestamp) {
  // An empty list has nothing to search; the search below needs a last index.
  if (m_annotations.empty()) return false;
  size_t low = 0;
  size_t high = m_annotations.size() - 1;
  while (low < high) {
    // The middle rounds down and so stays below high, which makes the window shrink on every pass.
    // It closes on the first timestamp not below the one sought, or on the last entry if all are
    // below, hence the equality test after the loop.
    const size_t middle = (low + high) / 2;
    if (m_annotations[middle].timestamp < timestamp) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (m_annotations[low].timestamp != timestamp) return false;
  m_annotations.erase(m_annotations.begin() + static_cast<std::ptrdiff_t>(low));
  return true;
}

bool QVTNAnnotationManager::GetAnnotationForTimeinMS(int timeMS, QVTNAnnotation& annotation) const {
  if (m_annotations.empty()) return false;
  const uint64_t key = TicksFromMS(timeMS);
  // Narrow a window of candidates, then test them in order.
  size_t start = 0;
  size_t last = m_annotations.size() - 1;
  size_t low = 0;
  size_t high = last;
  if (high > 1) {
    do {
      const size_t middle = (high + low) / 2;
      if (m_annotations[middle].timestamp < key) {
        // start trails one step behind low, because the annotation covering the key begins before
        // it. With starts at 0, 10, 20, 30 and 40 s and a key of 25 s, low jumps to 3 while start
        // stays 0, so entry 2 is still tested.
        start = low;
        low = middle + 1;
      } else {
        last = high;
        high = middle;
      }
    } while (low + 1 < high);
  }
  for (size_t i = start; i <= last; ++i) {
    const QVTNAnnotation& candidate = m_annotations[i];
    // Both ends are inclusive; where two annotations touch at the key, the earlier one wins.
    if (candidate.timestamp <= key && key <= candidate.timestamp + candidate.duration) {
      annotation = candidate;
      return true;
    }
  }
  return false;
}

uint64_t QVTNAnnotationManager::AdjustTimingsAfterAdditionalRecording(int timeMS,
                                                                      unsigned lengthMS) {
  if (timeMS < 0) return m_annotations.size();
  if (m_annotations.empty()) return 0;
  const uint64_t key = TicksFromMS(timeMS);
  // Finds the first annotation that starts after the key; one starting exactly at it counts as
  // cut, not as later.
  auto insertion = std::upper_bound(
      m_annotations.begin(), m_annotations.end(), key,
      [](uint64_t time, const QVTNAnnotation& a) { return time < a.timestamp; });
  size_t index = static_cast<size_t>(insertion - m_annotations.begin());
  // The annotation the insertion point cuts through cannot be kept.
  const bool cut = index > 0 &&
                   m_annotations[index - 1].timestamp + m_annotations[index - 1].duration >= key;
  // Widened before multiplying, since a 32-bit product would wrap for lengths above 429496 ms.
  const uint64_t shift = static_cast<uint64_t>(lengthMS) * 10000;
  for (size_t i = index; i < m_annotations.size(); ++i) m_annotations[i].timestamp += shift;
  if (cut) {
    // With 9 s annotations at 0, 10 and 20 s and 5 s recorded at 15 s, the third moves to 25 s,
    // the second is removed and 1 is returned.
    m_annotations.erase(m_annotations.begin() + static_cast<std::ptrdiff_t>(index - 1));
    --index;
  }
  return index;
}
