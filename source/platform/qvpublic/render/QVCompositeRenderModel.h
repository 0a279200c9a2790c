// A scene of tiled objects; derived models give the entries their meaning.
#pragma once

#include "QVLargeRenderObject3D.h"

#include <vector>

class QVCompositeRenderModel {
 public:
  const std::vector<QVLargeRenderObject3D>& GetRenderObjectVector() const { return m_objects; }
  std::vector<QVLargeRenderObject3D>& GetRenderObjectVector() { return m_objects; }

 protected:
  std::vector<QVLargeRenderObject3D> m_objects;
};
