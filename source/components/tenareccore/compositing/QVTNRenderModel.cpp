/*
 * Holds what is needed to draw each layer of the picture in parallel vectors: object, effect
 * settings, renderer settings and visibility. The layer number is the index into all of them, and
 * the constructor gives them the same length. Access goes through checked methods that throw
 * std::out_of_range for an unknown layer.
 */
#include "tenareccore/compositing/QVTNRenderModel.h"

#include "QVRenderDefaults.h"

#include <stdexcept>

namespace {

// The vector type is deduced with its constness, so one template serves both the const and the
// non-const accessors.
template <typename Vector>
auto& CheckedAt(Vector& items, size_t index) {
  if (index >= items.size()) {
    throw std::out_of_range("invalid vector<T> subscript");
  }
  return items[index];
}

QVRendererParams DefaultRendererParams(size_t layer) {
  QVRendererParams params;
  // Only the two video layers take part in depth testing and writing; the others are just blended.
  const bool videoLayer = layer == kQVTNPresentationLayer || layer == kQVTNPresenterLayer;
  params.m_flags = videoLayer ? kQVRendererBlend | kQVRendererDepthTest | kQVRendererDepthWrite |
                                    kQVRendererTexture
                              : kQVRendererBlend | kQVRendererTexture;
  params.m_passCount = 1;
  params.m_passIndex = 1;
  params.m_clipPlane = {0.0f, 0.0f, 0.0f, 0.0f};
  return params;
}

}  // namespace

QVTNRenderModel::QVTNRenderModel()
    : m_effectParams(kQVTNRenderLayerCount), m_visible(kQVTNRenderLayerCount, true) {
  m_objects.resize(kQVTNRenderLayerCount);
  for (size_t layer = 0; layer < kQVTNRenderLayerCount; ++layer) {
    m_rendererParams.push_back(DefaultRendererParams(layer));
  }
}

QVTNRenderModel::QVTNRenderModel(const QVTNRenderModel& other) = default;
QVTNRenderModel& QVTNRenderModel::operator=(const QVTNRenderModel& other) = default;
QVTNRenderModel::~QVTNRenderModel() = default;

// Resets the mask fields to the default texture but deletes nothing, so releasing the textures is
// left to their owner.
void QVTNRenderModel::Free() {
  for (size_t layer : {kQVTNPresenterLayer, kQVTNPresentationLayer, kQVTNAnnotationLayer,
                       kQVTNLeftBrandingIconLayer, kQVTNRightBrandingIconLayer,
                       kQVTNLowerThirdBackgroundLayer, kQVTNProjectBackgroundLayer}) {
    Effect(layer).m_edgeMaskTexture = kDefaultTexture2D;
  }
}

QVLargeRenderObject3D& QVTNRenderModel::Object(size_t layer) { return CheckedAt(m_objects, layer); }

const QVLargeRenderObject3D& QVTNRenderModel::Object(size_t layer) const {
  return CheckedAt(m_objects, layer);
}

QVTNRenderEffectParams& QVTNRenderModel::Effect(size_t layer) {
  return CheckedAt(m_effectParams, layer);
}

const QVTNRenderEffectParams& QVTNRenderModel::Effect(size_t layer) const {
  return CheckedAt(m_effectParams, layer);
}

const QVRendererParams& QVTNRenderModel::Renderer(size_t layer) const {
  return CheckedAt(m_rendererParams, layer);
}

bool QVTNRenderModel::IsVisible(size_t layer) const {
  // The check is written out because vector<bool> returns a proxy, to which the reference result
  // of CheckedAt cannot bind.
  if (layer >= m_visible.size()) {
    throw std::out_of_range("invalid vector<bool> subscript");
  }
  return m_visible[layer];
}

void QVTNRenderModel::SetVisible(size_t layer, bool visible) {
  if (layer >= m_visible.size()) {
    throw std::out_of_range("invalid vector<bool> subscript");
  }
  m_visible[layer] = visible;
}
