// Where and how a render object is drawn: translation, scale, a rotation (axis and angle in
// degrees) and a colour, and the matrix built from them. The matrix can also be set or
// changed directly; setting a component rebuilds it from the components.
#pragma once

#include "QVColor4f.h"
#include "QVMatrix4x4f.h"
#include "QVPublicExport.h"
#include "QVVector3f.h"

class QVPUBLIC_EXPORT QVTransform {
 public:
  // No translation, unit scale, no rotation (about the z axis), opaque black: the plain
  // picture (the renderer draws a texture under colour (0, 0, 0, a) at opacity a).
  QVTransform();
  QVTransform(const QVVector3f& translation, const QVVector3f& scale,
              const QVVector3f& rotationAxis, float rotationAngleDegrees, const QVColor4f& color);

  const QVVector3f& GetTranslation() const { return m_translation; }
  const QVVector3f& GetScale() const { return m_scale; }
  const QVVector3f& GetRotationAxis() const { return m_rotationAxis; }
  float GetRotationAngle() const { return m_rotationAngleDegrees; }
  const QVColor4f& GetColor() const { return m_color; }
  // Translation, then rotation, then scale: T * R * S.
  const QVMatrix4x4f& GetMatrix() const { return m_matrix; }
  QVMatrix4x4f& GetMatrix() { return m_matrix; }

  void SetTranslation(const QVVector3f& translation);
  void SetScale(const QVVector3f& scale);
  void SetRotation(const QVVector3f& axis, float angleDegrees);
  // The colour does not take part in the matrix.
  void SetColor(const QVColor4f& color) { m_color = color; }
  void SetMatrix(const QVMatrix4x4f& matrix) { m_matrix = matrix; }

  bool operator==(const QVTransform& other) const;
  bool operator!=(const QVTransform& other) const { return !(*this == other); }

 private:
  void RebuildMatrix();

  QVVector3f m_translation;
  QVVector3f m_scale{1.0f, 1.0f, 1.0f};
  QVVector3f m_rotationAxis{0.0f, 0.0f, 1.0f};
  float m_rotationAngleDegrees = 0.0f;
  QVColor4f m_color{0.0f, 0.0f, 0.0f, 1.0f};
  QVMatrix4x4f m_matrix;
};
