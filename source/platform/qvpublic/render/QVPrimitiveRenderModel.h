// The objects a renderer draws in one Render call, in drawing order.
#pragma once

#include "QVRenderObject3D.h"

#include <vector>

class QVPrimitiveRenderModel {
 public:
  const std::vector<QVRenderObject3D>& GetRenderObjectVector() const { return m_objects; }
  std::vector<QVRenderObject3D>& GetRenderObjectVector() { return m_objects; }

 private:
  std::vector<QVRenderObject3D> m_objects;
};
