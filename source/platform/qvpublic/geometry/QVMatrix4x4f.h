// A 4x4 matrix of floats in column-major order, as OpenGL takes it (m[12], m[13], m[14]
// hold the translation). Operations multiply on the right, like the fixed-function
// pipeline's glTranslatef and glRotatef.
#pragma once

#include "QVPublicExport.h"
#include "QVVector3f.h"

class QVPUBLIC_EXPORT QVMatrix4x4f {
 public:
  // The identity.
  QVMatrix4x4f();

  static QVMatrix4x4f Identity() { return QVMatrix4x4f(); }

  // this := this * translation(x, y, z).
  QVMatrix4x4f& Translate(float x, float y, float z);
  // this := this * rotation by angleDegrees about the axis (x, y, z), counter-clockwise
  // when looking down the axis towards the origin. A zero axis leaves the matrix as it is.
  QVMatrix4x4f& Rotate(float angleDegrees, float x, float y, float z);
  // this := this * scaling(x, y, z).
  QVMatrix4x4f& Scale(float x, float y, float z);

  QVMatrix4x4f operator*(const QVMatrix4x4f& right) const;
  // The point (x, y, z, 1) transformed, divided by w when w is neither 0 nor 1.
  QVVector3f TransformPoint(const QVVector3f& point) const;

  const float* GetData() const { return m_data; }
  float* GetData() { return m_data; }
  // Element of row `row` and column `column`.
  float At(int row, int column) const { return m_data[column * 4 + row]; }

  bool operator==(const QVMatrix4x4f& other) const;
  bool operator!=(const QVMatrix4x4f& other) const { return !(*this == other); }

 private:
  float m_data[16];
};
