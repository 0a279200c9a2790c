/*
 * Appends Ctrl-key samples in strictly rising time; an earlier or repeated time is dropped.
 */
#include "tenareccore/QVMouseCoordinateHolder.h"

void QVMouseCoordinateHolder::AddCtrlKeySample(int16_t state, uint64_t time) {
  if (!m_ctrlKeySamples.empty() && time <= m_ctrlKeySamples.back().time) return;
  m_ctrlKeySamples.push_back({state, time});
}
