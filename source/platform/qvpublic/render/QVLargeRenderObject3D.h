// A tiled picture with the transform it is drawn with. A renderer draws it as one object
// per tile, all with the same transform.
#pragma once

#include "QVLargeTexturedQuad3D.h"
#include "QVPrimitiveRenderModel.h"
#include "QVTransform.h"

class QVLargeRenderObject3D {
 public:
  QVLargeRenderObject3D() = default;

  const QVLargeTexturedQuad3D& GetLargeTexturedQuad() const { return m_largeQuad; }
  QVLargeTexturedQuad3D& GetLargeTexturedQuad() { return m_largeQuad; }
  const QVTransform& GetTransform() const { return m_transform; }
  QVTransform& GetTransform() { return m_transform; }

  QVPrimitiveRenderModel GetPrimitiveRenderModel() const {
    QVPrimitiveRenderModel model;
    for (const QVTexturedQuad3D& tile : m_largeQuad.GetTexturedQuadVector()) {
      model.GetRenderObjectVector().emplace_back(tile, m_transform);
    }
    return model;
  }

  bool operator==(const QVLargeRenderObject3D& o) const {
    return m_largeQuad == o.m_largeQuad && m_transform == o.m_transform;
  }
  bool operator!=(const QVLargeRenderObject3D& o) const { return !(*this == o); }

 private:
  QVLargeTexturedQuad3D m_largeQuad;
  QVTransform m_transform;
};
