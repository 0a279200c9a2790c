// One quad with its textures and the transform it is drawn with: what a renderer draws in
// one call.
#pragma once

#include "QVTexturedQuad3D.h"
#include "QVTransform.h"

class QVRenderObject3D {
 public:
  QVRenderObject3D() = default;
  QVRenderObject3D(const QVTexturedQuad3D& quad, const QVTransform& transform)
      : m_texturedQuad(quad), m_transform(transform) {}

  const QVTexturedQuad3D& GetTexturedQuad() const { return m_texturedQuad; }
  QVTexturedQuad3D& GetTexturedQuad() { return m_texturedQuad; }
  const QVTransform& GetTransform() const { return m_transform; }
  QVTransform& GetTransform() { return m_transform; }

  bool operator==(const QVRenderObject3D& o) const {
    return m_texturedQuad == o.m_texturedQuad && m_transform == o.m_transform;
  }
  bool operator!=(const QVRenderObject3D& o) const { return !(*this == o); }

 private:
  QVTexturedQuad3D m_texturedQuad;
  QVTransform m_transform;
};
