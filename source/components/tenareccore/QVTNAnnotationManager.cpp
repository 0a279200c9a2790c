/*
 * Keeps annotations in the order the caller gives them, by appending or by inserting at an index;
 * copying the manager goes member by member.
 */
#include "tenareccore/QVTNAnnotationManager.h"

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
  // An index at or past the end appends: with 3 annotations, index 7 puts the new one at index 3.
  if (index >= m_annotations.size()) {
    m_annotations.push_back(annotation);
    return;
  }
  m_annotations.insert(m_annotations.begin() + static_cast<std::ptrdiff_t>(index), annotation);
}

void QVTNAnnotationManager::clear() { m_annotations.clear(); }
