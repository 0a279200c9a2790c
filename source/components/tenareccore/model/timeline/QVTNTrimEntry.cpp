/*
 * Copies a trim's start and duration; self-assignment is reported through the assert and leaves
 * the trim unchanged.
 */
#include "tenareccore/model/timeline/QVTNTrimEntry.h"

#include "QVAssert.h"

QVTNTrimEntry& QVTNTrimEntry::operator=(const QVTNTrimEntry& other) {
  if (this == &other) {
    QV_ASSERT_FAILED("Self assignment in QVTNTrimEntry& operator=");
    return *this;
  }
  startTimeMS = other.startTimeMS;
  durationMS = other.durationMS;
  return *this;
}
