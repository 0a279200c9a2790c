/*
 * Builds transforms by multiplying on the right, so the one added last acts on a point first:
 * after Translate and then Scale, a point is scaled before it is moved. Translate, Rotate and
 * Scale change the matrix in place and return it, so calls can be chained.
 */
#include "QVMatrix4x4f.h"

#include <cmath>

QVMatrix4x4f::QVMatrix4x4f() : m_data{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

QVMatrix4x4f QVMatrix4x4f::operator*(const QVMatrix4x4f& right) const {
  QVMatrix4x4f product;
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) {
        sum += At(row, k) * right.At(k, column);
      }
      // Goes into a separate matrix, because both operands are still being read; a matrix can thus
      // be multiplied by itself.
      product.m_data[column * 4 + row] = sum;
    }
  }
  return product;
}

QVMatrix4x4f& QVMatrix4x4f::Translate(float x, float y, float z) {
  QVMatrix4x4f translation;
  translation.m_data[12] = x;
  translation.m_data[13] = y;
  translation.m_data[14] = z;
  return *this = *this * translation;
}

QVMatrix4x4f& QVMatrix4x4f::Rotate(float angleDegrees, float x, float y, float z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  // The axis is brought to unit length below, which a zero axis would turn into a division by
  // zero.
  if (length == 0.0f) {
    return *this;
  }
  x /= length;
  y /= length;
  z /= length;
  const double radians = static_cast<double>(angleDegrees) * 0.017453292519943295;
  const float c = static_cast<float>(std::cos(radians));
  const float s = static_cast<float>(std::sin(radians));
  const float t = 1.0f - c;
  // The rotation matrix of glRotatef, written column by column.
  QVMatrix4x4f rotation;
  // The elements not set here keep their identity values. For 90 degrees about z, c is about 0 and
  // s is 1, so r[1] is 1 and r[4] is -1: the x axis turns onto the y axis.
  float* r = rotation.m_data;
  r[0] = x * x * t + c;
  r[1] = y * x * t + z * s;
  r[2] = x * z * t - y * s;
  r[4] = x * y * t - z * s;
  r[5] = y * y * t + c;
  r[6] = y * z * t + x * s;
  r[8] = x * z * t + y * s;
  r[9] = y * z * t - x * s;
  r[10] = z * z * t + c;
  return *this = *this * rotation;
}

QVMatrix4x4f& QVMatrix4x4f::Scale(float x, float y, float z) {
  QVMatrix4x4f scaling;
  scaling.m_data[0] = x;
  scaling.m_data[5] = y;
  scaling.m_data[10] = z;
  return *this = *this * scaling;
}

QVVector3f QVMatrix4x4f::TransformPoint(const QVVector3f& p) const {
  const float out[4] = {
      At(0, 0) * p.x + At(0, 1) * p.y + At(0, 2) * p.z + At(0, 3),
      At(1, 0) * p.x + At(1, 1) * p.y + At(1, 2) * p.z + At(1, 3),
      At(2, 0) * p.x + At(2, 1) * p.y + At(2, 2) * p.z + At(2, 3),
      At(3, 0) * p.x + At(3, 1) * p.y + At(3, 2) * p.z + At(3, 3),
  };
  // With w = 0 there is nothing to divide by, and the coordinates come back as they are.
  if (out[3] == 0.0f || out[3] == 1.0f) {
    return QVVector3f(out[0], out[1], out[2]);
  }
  return QVVector3f(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
}

bool QVMatrix4x4f::operator==(const QVMatrix4x4f& other) const {
  for (int i = 0; i < 16; ++i) {
    // Exact comparison without tolerance, so matrices that differ only by rounding are unequal.
    if (m_data[i] != other.m_data[i]) {
      return false;
    }
  }
  return true;
}
