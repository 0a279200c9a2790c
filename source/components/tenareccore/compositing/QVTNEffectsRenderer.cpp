/*
 * Draws the layers of a render model from back to front, each with its effects. Render fetches a
 * layer's object, effects and parameters through ViewOf, works on a copy of the object, and draws
 * reflection, shadow and underlay before the object itself so that it covers them. Reflection and
 * shadow are the layer's corners projected from a light onto a plane. Every draw of a layer ends
 * in RenderObject, while the texts go to the renderer directly; the model is left unchanged.
 */
#include "tenareccore/compositing/QVTNEffectsRenderer.h"

#include "tenareccore/compositing/QVTNRenderModel.h"

#include "IQVRenderer.h"
#include "QVAssert.h"
#include "QVGraphicsUtils.h"
#include "QVRenderDefaults.h"

#include <array>

namespace {

// Holds references into the render model, so a view is used only while that model lives.
struct LayerView {
  const QVLargeRenderObject3D& object;
  const QVTNRenderEffectParams& effects;
  const QVRendererParams& params;
  bool visible;
};

// Pastes the layer name into four getter names, so a new layer needs all four in the model under
// the same pattern.
#define QVTN_LAYER_VIEW(Name)                                                  \
  LayerView {                                                                  \
    model.Get##Name##RenderObject(), model.Get##Name##EffectParams(),          \
        model.Get##Name##RendererParams(), model.Get##Name##Visibility()       \
  }

LayerView ViewOf(const QVTNRenderModel& model, QVTNRenderLayer layer) {
  switch (layer) {
    case kQVTNPresentationLayer: return QVTN_LAYER_VIEW(Presentation);
    case kQVTNPresenterLayer: return QVTN_LAYER_VIEW(Presenter);
    case kQVTNLeftBrandingIconLayer: return QVTN_LAYER_VIEW(LeftBrandingIcon);
    case kQVTNRightBrandingIconLayer: return QVTN_LAYER_VIEW(RightBrandingIcon);
    case kQVTNLowerThirdBackgroundLayer: return QVTN_LAYER_VIEW(LowerThirdBackground);
    case kQVTNProjectBackgroundLayer: return QVTN_LAYER_VIEW(ProjectBackground);
    case kQVTNVideoOverlayLayer: return QVTN_LAYER_VIEW(VideoOverlay);
    case kQVTNClosedCaptionBackgroundLayer: return QVTN_LAYER_VIEW(ClosedCaptionBackground);
    case kQVTNTitleTextBackgroundLayer: return QVTN_LAYER_VIEW(TitleTextBackground);
    // Serves the annotation layer and also any value without a case of its own, so a new layer
    // that is forgotten here would draw the annotation.
    default: return QVTN_LAYER_VIEW(Annotation);
  }
}

#undef QVTN_LAYER_VIEW

// Background first, the video overlay last; the texts go just before the overlay.
constexpr std::array<QVTNRenderLayer, kQVTNRenderLayerCount> kDrawingOrder = {
    kQVTNProjectBackgroundLayer,  kQVTNPresentationLayer,         kQVTNAnnotationLayer,
    kQVTNPresenterLayer,          kQVTNLeftBrandingIconLayer,     kQVTNRightBrandingIconLayer,
    kQVTNLowerThirdBackgroundLayer, kQVTNTitleTextBackgroundLayer,
    kQVTNClosedCaptionBackgroundLayer, kQVTNVideoOverlayLayer};

// All four channels must be exactly zero; a colour with alpha 0 but some red does not count.
bool IsTransparent(const QVColor4f& color) {
  return color.r == 0.0f && color.g == 0.0f && color.b == 0.0f && color.a == 0.0f;
}

// The corners of a quad moved by the matrix, then projected from the light onto the plane.
QVQuad3D ProjectQuad(const QVQuad3D& quad, const QVMatrix4x4f& matrix, const QVVector3f& light,
                     const QVPlanef& plane) {
  // Each corner keeps its index, so texture coordinates attached to the corners still fit the
  // projected quad.
  QVQuad3D projected;
  for (size_t i = 0; i < quad.m_corners.size(); ++i) {
    projected.m_corners[i] = QVGraphicsUtils::GetIntersectionOfLineWithPlane(
        light, matrix.TransformPoint(quad.m_corners[i]), plane);
  }
  return projected;
}

// The parameters come in by value, so the caller's flags stay set for its later draws.
QVRendererParams WithoutFlags(QVRendererParams params, uint32_t flags) {
  params.m_flags &= ~flags;
  return params;
}

}  // namespace

QVTNEffectsRenderer::QVTNEffectsRenderer(const IQVRenderer& renderer) : m_renderer(renderer) {}

QVTNEffectsRenderer::~QVTNEffectsRenderer() = default;

void QVTNEffectsRenderer::Render(const QVTNRenderModel& model) const {
  // The order array is sized by the layer count. If the count grows without a new entry there, the
  // missing place holds the value 0 and that layer value is drawn instead.
  for (QVTNRenderLayer layer : kDrawingOrder) {
    const LayerView view = ViewOf(model, layer);
    // Stands before the visibility test, so the texts are drawn even when the overlay is hidden or
    // empty.
    if (layer == kQVTNVideoOverlayLayer) m_renderer.RenderStrings(model.GetRenderStrings());
    if (!view.visible || view.object.GetLargeTexturedQuad().IsEmpty()) continue;

    // A copy, because the mask texture added below must not stay in the model and pile up from
    // frame to frame.
    QVLargeRenderObject3D object = view.object;
    const int32_t flags = view.effects.m_flags;
    std::vector<QVTexturedQuad3D>& tiles = object.GetLargeTexturedQuad().GetTexturedQuadVector();
    // The mask spreads over one whole picture; a tiled picture gets none.
    if ((flags & kQVTNEffectEdgeMask) != 0 && m_renderer.IsExtensionSupported(kMultitexture) &&
        tiles.size() == 1) {
      // This must come before the shadow: behind the picture's own texture the mask is the second
      // one, and RenderShadow looks for it at index 1.
      tiles.front().AddTexture(view.effects.m_edgeMaskTexture, kDefaultTextureCoord2D);
    }
    if ((flags & kQVTNEffectReflection) != 0) {
      RenderReflection(object, view.effects.m_reflection, view.params);
    }
    if ((flags & kQVTNEffectShadow) != 0) RenderShadow(object, view.effects.m_shadow, view.params);
    if ((flags & kQVTNEffectUnderlay) != 0) {
      RenderLayer(object, view.effects.m_underlay, view.params);
    }
    RenderObject(object, view.params);
    if ((flags & kQVTNEffectOverlay) != 0) {
      QV_ASSERT_FAILED("QVTNEffectsRenderer::Render, Overlays have not been implemented correctly.");
      RenderLayer(object, view.effects.m_overlay, view.params);
    }
  }
}

void QVTNEffectsRenderer::RenderReflection(const QVLargeRenderObject3D& object,
                                           const QVTNReflectionEffectParams& reflection,
                                           const QVRendererParams& params) const {
  QVLargeRenderObject3D copy = object;
  std::vector<QVTexturedQuad3D>& tiles = copy.GetLargeTexturedQuad().GetTexturedQuadVector();
  if (!reflection.m_maskTexture.IsEmpty() && m_renderer.IsExtensionSupported(kMultitexture) &&
      !tiles.empty()) {
    tiles.front().AddTexture(reflection.m_maskTexture, kDefaultTextureCoord2D);
  }
  // Copied before the transform is reset below, since the tiles still need it.
  const QVMatrix4x4f matrix = copy.GetTransform().GetMatrix();
  for (QVTexturedQuad3D& tile : tiles) {
    tile.GetQuad() = ProjectQuad(tile.GetQuad(), matrix, reflection.m_lightPoint, reflection.m_plane);
  }
  // The corners already contain the matrix; leaving it in place would move them twice.
  copy.GetTransform().SetMatrix(QVMatrix4x4f::Identity());
  QVColor4f color = reflection.m_color;
  // The reflection fades along with its layer: a reflection alpha of 0.4 on an object at 0.5 is
  // drawn at 0.2.
  color.a *= object.GetTransform().GetColor().a;
  copy.GetTransform().SetColor(color);
  // Depth writing is taken out so that the projected copy leaves no depth values behind for the
  // draws that follow.
  RenderObject(copy, WithoutFlags(params, kQVRendererDepthWrite));
}

void QVTNEffectsRenderer::RenderShadow(const QVLargeRenderObject3D& object,
                                       const QVTNShadowEffectParams& shadow,
                                       const QVRendererParams& params) const {
  const uint32_t passes = shadow.m_passCount;
  // Also guards the divisions by the pass count further down.
  if (passes == 0) return;
  QVRendererParams shadowParams = params;
  shadowParams.m_flags |= kQVRendererAccumulate;
  // Several passes only make sense when the renderer can accumulate them; otherwise a single one
  // is drawn.
  shadowParams.m_passCount = m_renderer.IsExtensionSupported(kAccum) ? passes : 1;

  // The whole picture moved by its matrix, carrying the layer's edge mask when it has one.
  const QVMatrix4x4f& matrix = object.GetTransform().GetMatrix();
  QVQuad3D moved;
  // The outline of the whole picture is used instead of its tiles, so a tiled picture casts one
  // shadow.
  const QVQuad3D& whole = object.GetLargeTexturedQuad().GetQuad();
  for (size_t i = 0; i < whole.m_corners.size(); ++i) {
    moved.m_corners[i] = matrix.TransformPoint(whole.m_corners[i]);
  }
  QVTexture2D texture = kDefaultTexture2D;
  QVTextureCoord2D coord = kDefaultTextureCoord2D;
  const std::vector<QVTexturedQuad3D>& tiles = object.GetLargeTexturedQuad().GetTexturedQuadVector();
  // A second texture on the first tile is the edge mask from Render. Without one the shadow is
  // drawn with the default texture.
  if (!tiles.empty() && tiles.front().GetTextureVector().size() >= 2) {
    texture = tiles.front().GetTextureVector()[1];
    coord = tiles.front().GetTextureCoordVector()[1];
  }

  QVLargeRenderObject3D shadowObject;
  QVColor4f color = shadow.m_color;
  // With 4 passes, a shadow alpha of 0.8 and an opaque object, the step is 0.25 and the passes are
  // drawn at 0.2, 0.05 and so on.
  const float alphaStep = object.GetTransform().GetColor().a / static_cast<float>(passes);
  for (uint32_t pass = 1; pass <= shadowParams.m_passCount; ++pass) {
    shadowParams.m_passIndex = pass;
    // The light moves on with each pass, which shifts the projection a little each time. For 4
    // passes the fractions are 0.25, 0.5, 0.75 and 1.
    const QVVector3f light = QVVector3f::Interpolate(
        shadow.m_lightStart, shadow.m_lightEnd,
        static_cast<float>(pass) / static_cast<float>(passes));
    // Identity, because the corners were moved by the layer's matrix before the loop.
    QVTexturedQuad3D tile(ProjectQuad(moved, QVMatrix4x4f::Identity(), light, shadow.m_plane));
    tile.AddTexture(texture, coord);
    QVLargeTexturedQuad3D& large = shadowObject.GetLargeTexturedQuad();
    // The object is reused between passes; without clearing, it would still hold the previous
    // pass's quad.
    large.Clear();
    large.SetQuad(tile.GetQuad());
    large.AddTexturedQuad(tile);
    // Each pass multiplies once more: pass b draws at alpha aS * (aObject / n)^b.
    color.a *= alphaStep;
    shadowObject.GetTransform().SetColor(color);
    RenderObject(shadowObject, shadowParams);
  }
}

void QVTNEffectsRenderer::RenderLayer(const QVLargeRenderObject3D& object,
                                      const QVTNLayerEffectParams& layer,
                                      const QVRendererParams& params) const {
  // An all-zero colour stands for no layer, so nothing is drawn.
  if (IsTransparent(layer.m_color)) return;
  if (layer.m_textureCoord != kDefaultTextureCoord2D) {
    QV_ASSERT_FAILED(
        "QVTNEffectsRenderer::RenderLayer, Only layers with kDefaultTextureCoord2D have been "
        "implemented.");
  }
  QVLargeRenderObject3D copy = object;
  // Replaces the object's colour altogether, so unlike in the reflection the object's own alpha
  // plays no part.
  copy.GetTransform().SetColor(layer.m_color);
  // Without the texture flag the object's shape is filled with the plain colour. Depth writing is
  // off because the layer lies in the same plane as the object, which could otherwise fail the
  // depth test when drawn over its underlay.
  RenderObject(copy, WithoutFlags(params, kQVRendererDepthWrite | kQVRendererTexture));
}

void QVTNEffectsRenderer::RenderObject(const QVLargeRenderObject3D& object,
                                       const QVRendererParams& params) const {
  m_renderer.Render(object.GetPrimitiveRenderModel(), params);
}
