/*
 * Keeps a transform's components and its matrix in step: the full constructor and the setters here
 * store their values, then rebuild the whole matrix from all components.
 */
#include "QVTransform.h"

QVTransform::QVTransform() = default;

QVTransform::QVTransform(const QVVector3f& translation, const QVVector3f& scale,
                         const QVVector3f& rotationAxis, float rotationAngleDegrees,
                         const QVColor4f& color)
    : m_translation(translation),
      m_scale(scale),
      m_rotationAxis(rotationAxis),
      m_rotationAngleDegrees(rotationAngleDegrees),
      m_color(color) {
  RebuildMatrix();
}

void QVTransform::SetTranslation(const QVVector3f& translation) {
  m_translation = translation;
  RebuildMatrix();
}

void QVTransform::SetScale(const QVVector3f& scale) {
  m_scale = scale;
  RebuildMatrix();
}

void QVTransform::SetRotation(const QVVector3f& axis, float angleDegrees) {
  m_rotationAxis = axis;
  m_rotationAngleDegrees = angleDegrees;
  RebuildMatrix();
}

void QVTransform::RebuildMatrix() {
  // Starting from identity drops any matrix set directly. The order makes scale act on a point
  // first and translation last: with scale 2 and translation 10, x = 1 lands at 12, not 22.
  m_matrix = QVMatrix4x4f::Identity();
  m_matrix.Translate(m_translation.x, m_translation.y, m_translation.z);
  m_matrix.Rotate(m_rotationAngleDegrees, m_rotationAxis.x, m_rotationAxis.y, m_rotationAxis.z);
  m_matrix.Scale(m_scale.x, m_scale.y, m_scale.z);
}

bool QVTransform::operator==(const QVTransform& other) const {
  // The matrix is compared too, since it can be changed without touching the components.
  return m_translation == other.m_translation && m_scale == other.m_scale &&
         m_rotationAxis == other.m_rotationAxis &&
         m_rotationAngleDegrees == other.m_rotationAngleDegrees && m_color == other.m_color &&
         m_matrix == other.m_matrix;
}
