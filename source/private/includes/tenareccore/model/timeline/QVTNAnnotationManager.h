// The annotations of a project in one array that its users keep in ascending timestamp
// order; the manager never sorts, and its searches rely on that order.
#pragma once

#include "QVTNAnnotation.h"
#include "TenarecCoreExport.h"

#include <cstdint>
#include <vector>

class TENARECCORE_EXPORT QVTNAnnotationManager {
 public:
  QVTNAnnotationManager();
  QVTNAnnotationManager(const QVTNAnnotationManager& other);
  QVTNAnnotationManager& operator=(const QVTNAnnotationManager& other);
  ~QVTNAnnotationManager();

  void push_back(const QVTNAnnotation& annotation);
  // Before the element at `index`; appends when the index is at or past the end.
  void insert(uint64_t index, const QVTNAnnotation& annotation);
  void clear();

  // Removes the annotation with exactly this timestamp; false when there is none.
  bool Delete(uint64_t timestamp);
  // The annotation showing at the time (both ends of its span included); false for none.
  bool GetAnnotationForTimeinMS(int timeMS, QVTNAnnotation& annotation) const;
  // Makes room for a recording of `lengthMS` inserted at `timeMS`: later annotations move
  // by the length and one that the insertion cuts is removed. Returns where the new
  // recording's annotations go (the count for a negative time, 0 for an empty list).
  uint64_t AdjustTimingsAfterAdditionalRecording(int timeMS, unsigned lengthMS);

  const std::vector<QVTNAnnotation>& GetAnnotationList() const { return m_annotations; }
  std::vector<QVTNAnnotation>& GetAnnotationList() { return m_annotations; }

 private:
  std::vector<QVTNAnnotation> m_annotations;
};
