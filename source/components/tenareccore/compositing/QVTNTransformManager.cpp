/*
 * Works out, for any moment of a recording or broadcast, where a presenter picture and a
 * presentation picture stand, which part of each texture is shown, how it is loaded and whether it
 * is visible. InitializeTransforms must run first, since it fills one layout table per picture
 * plus the off-screen and centre transforms. The queries then take a previous entry a and a
 * current entry b; b's time starts its transition, and Animate sets keyframes between two layouts.
 * Pan and zoom keys run the other way: a key's move ends at its time.
 */
#include "tenareccore/compositing/QVTNTransformManager.h"

#include "tenareccore/compositing/QVTNRenderDefaults.h"

#include "IQVRenderer.h"
#include "QVAnimation.h"
#include "QVAssert.h"
#include "QVInterpolator.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

// Static, so every manager shares one value: each InitializeTransforms call overwrites it for all
// of them. Until the first call a transition lasts 1000 ms.
int QVTNTransformManager::m_switchOverTransitionTimeMS = 1000;

namespace {

// Only the time marks an entry as null; its type is not looked at, so a type is meaningful only
// after this test has failed.
bool IsNull(const QVTNSwitchOverEntry& entry) {
  return entry.m_timeMs == kNullSwitchOverEntry.m_timeMs;
}

bool IsNull(const QVTNPanZoomEntry& entry) { return entry.time == kNullPanZoomEntry.time; }

// A type that indexes the layout tables.
bool IsLayout(int type) { return type >= 0 && type <= kQVTNSwitchOverNoLayout; }

bool IsOneOf(int type, std::initializer_list<int> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

bool IsSideBySide(int type) {
  return IsOneOf(type, {kQVTNSwitchOverSideBySideLeft, kQVTNSwitchOverSideBySideRight});
}

// A is a real entry of one of the types and the transition into B still runs at t.
bool InTransitionFrom(const QVTNSwitchOverEntry& a, const QVTNSwitchOverEntry& b, int timeMS,
                      std::initializer_list<int> types) {
  // The sum is made in 64 bits so that a late b.m_timeMs plus the transition time cannot overflow
  // an int. With b at 5000 and a transition of 1000 this holds up to 5999 and fails from 6000.
  // There is no lower bound, so times before b count as well.
  return !IsNull(a) && IsOneOf(a.m_type, types) &&
         static_cast<long long>(timeMS) < static_cast<long long>(b.m_timeMs) +
                                              QVTNTransformManager::m_switchOverTransitionTimeMS;
}

QVTransform Layout(const QVVector3f& translation, const QVVector3f& scale, float angleDegrees,
                   const QVColor4f& color) {
  return QVTransform(translation, scale, kYAxis, angleDegrees, color);
}

// The length of a key's zoom move, which ends at the key's time.
long long ZoomDurationMS(const QVTNPanZoomEntry& key) { return key.MoveLengthMS(); }

// The window of a key as texture corners: (x, y) is its top-left corner in picture
// fractions counted downwards, 1/zoom its width and height. A zoom of 0 is a key's "not
// zoomed" (QVTNPanZoomEntry::IsZoom takes it) and counts as 1; any other zoom that is not a
// positive number is reported and counts as 1 too.
template <typename Real>
QVTextureCoord2D PanZoomWindow(const QVTNPanZoomEntry& key) {
  Real zoom = static_cast<Real>(key.zoom);
  if (zoom == 0) zoom = 1;
  // Written as a negated comparison so that NaN, which fails every comparison, is caught too.
  // Infinity needs its own test because it is greater than 0 but would give a window of size 0.
  if (!(zoom > 0) || !std::isfinite(zoom)) {
    QV_ASSERT_FAILED("QVTNTransformManager::GetPanZoomTextureCoord, zoom is not a positive number");
    zoom = 1;
  }
  const Real x = static_cast<Real>(key.x);
  const Real y = static_cast<Real>(key.y);
  const Real size = 1 / zoom;
  // Texture V counts upwards while y counts downwards, hence the 1 - y. For x 0.25, y 0.1 and zoom
  // 2 the size is 0.5, so U runs from 0.25 to 0.75 and V from 0.4 to 0.9. Nothing is cut to the
  // picture here; GetPanZoomTextureCoord does that at the end.
  return QVTextureCoord2D(x, 1 - y - size, x + size, 1 - y);
}

// A track's depth, the factor that keeps its picture's size on screen at that depth (1 when
// the depth reaches the eye), and the scale of its full-size layouts: fitted to the output
// width, then multiplied by the factor.
struct Depth {
  float z;
  float factor;
  QVVector3f fullScale;
};

Depth DepthOf(int zPercentage, float W, float H, float pictureWidth) {
  Depth depth;
  // The percentage is taken of half the output height, which is also the eye's distance, so the
  // factor comes to 1 - percentage / 100. With 20 percent and H 720, z is 72 and the factor 0.8: a
  // nearer picture must be drawn smaller to look the same size.
  depth.z = static_cast<float>(zPercentage) * 0.01f * H * 0.5f;
  depth.factor = 1.0f - depth.z / (H * 0.5f);
  if (depth.factor <= 0.0f) {
    depth.factor = 1.0f;
  }
  // Only shrinks: a picture narrower than the output keeps its own size. A 1920 wide picture on a
  // 1280 wide output gets a fit of about 0.667.
  const float fit = pictureWidth > W ? W / pictureWidth : 1.0f;
  depth.fullScale = QVVector3f(fit * depth.factor, fit * depth.factor, 1.0f);
  return depth;
}

// Also turns NaN into 0, because std::max keeps its first argument when the comparison fails. The
// order of the arguments matters for that.
double HoldToUnit(double value) { return std::min(1.0, std::max(0.0, value)); }

}  // namespace

// The tables and extra transforms of one track, for the animation of a switch-over.
struct QVTNTransformManager::Track {
  // The members are references into the manager, so a Track is built for one query and must not
  // outlive it.
  const LayoutTable& table;
  const QVTransform& offScreenLeft;
  const QVTransform& offScreenRight;
  const QVTransform& middle;  // passed half-way between the two side-by-side layouts
  bool isPresenter;
};

QVTNTransformManager::QVTNTransformManager() = default;

int QVTNTransformManager::GetSwitchOverTransitionTimeMS() { return m_switchOverTransitionTimeMS; }

int QVTNTransformManager::GetSwitchOverTransitionTimeForEntryMS(const QVTNSwitchOverEntry& a,
                                                                const QVTNSwitchOverEntry& b) {
  // A zero here means that b's layout applies at once. Animate and GetPresenterCropCoord both rely
  // on it, and both test for it before they use the length as a span or a divisor.
  if (b.m_type == kQVTNSwitchOverNoLayout || IsNull(a) || a.m_type == kQVTNSwitchOverNoLayout) {
    return 0;
  }
  // Between presenter only and presentation only the layout changes at once.
  if ((a.m_type == kQVTNSwitchOverPresentationOnly && b.m_type == kQVTNSwitchOverPresenterOnly) ||
      (a.m_type == kQVTNSwitchOverPresenterOnly && b.m_type == kQVTNSwitchOverPresentationOnly)) {
    return 0;
  }
  return m_switchOverTransitionTimeMS;
}

void QVTNTransformManager::InitializeTransforms(const QVUINTSize& inOutputSize,
                                                const QVUINTSize& inPresentationSize,
                                                const QVUINTSize& inPresenterSize,
                                                const QVTNTransformInitializationParams& params) {
  // Checked before any member changes, so a call that throws here leaves the earlier layouts and
  // transition time as they were.
  if (inOutputSize.width == 0 || inOutputSize.height == 0) {
    QV_LOG("QVTNTransformManager::InitializeTransforms, inOutputSize.m_width == 0 || "
           "inOutputSize.m_height == 0");
    QVTN_THROW("kQVErrorInternal");
  }
  m_switchOverTransitionTimeMS = static_cast<int>(params.m_switchOverTimeMS);
  // Has to be set before InitializePresenterTransforms, which reads the crop width from this
  // member to place the side-by-side picture.
  m_presenterCropCoord = params.m_presenterCropCoord;
  const float outputWidth = static_cast<float>(inOutputSize.width);
  const float outputHeight = static_cast<float>(inOutputSize.height);
  // A picture with an empty side is skipped because its width and height are divisors in the
  // layout sums. Its table then keeps whatever it held before.
  if (inPresenterSize.width != 0 && inPresenterSize.height != 0) {
    InitializePresenterTransforms(params, outputWidth, outputHeight, inPresenterSize);
  }
  if (inPresentationSize.width != 0 && inPresentationSize.height != 0) {
    InitializePresentationTransforms(params, outputWidth, outputHeight, inPresentationSize);
  }
  // Animate and the visibility queries compare these sizes later: whether the presenter fills the
  // output exactly decides which transition path is used and whether the presentation shows behind
  // it.
  m_outputSize = inOutputSize;
  m_presentationSize = inPresentationSize;
  m_presenterSize = inPresenterSize;
}

void QVTNTransformManager::InitializePresenterTransforms(
    const QVTNTransformInitializationParams& params, float W, float H, const QVUINTSize& size) {
  const float pw = static_cast<float>(size.width);
  const float ph = static_cast<float>(size.height);
  const Depth depth = DepthOf(params.m_presenterZPercentage, W, H, pw);
  const float Z = depth.z;
  const float f = depth.factor;
  const QVVector3f& fullScale = depth.fullScale;

  // Scales the whole picture, before cropping, to the wanted share of the output width. With W
  // 1280, a 640 wide picture and 50 percent, s is 1.
  const float s = static_cast<float>(params.m_sidePresenterPercentage) * 0.01f * W / pw;
  const QVVector3f sideScale(s * f, s * f, 1.0f);
  const float cropWidth =
      static_cast<float>(m_presenterCropCoord.highU - m_presenterCropCoord.lowU);
  // The margin is measured to the cropped picture's edge, not the full one's. Continuing with W
  // 1280 and s 1, a crop from 0.25 to 0.75 leaves 320 visible; a 5 percent margin gives X1 = 64 -
  // 480 = -416. The visible left edge is then at -576, which is 64 inside the output's edge at
  // -640.
  const float visibleWidth = cropWidth * pw * s;
  const float X1 =
      static_cast<float>(params.m_sidePresenterHorizontalMarginPercentage) * 0.01f * W -
      (W - visibleWidth) * 0.5f;

  const float p = static_cast<float>(params.m_pipPresenterPercentage) * 0.01f * W / pw;
  const QVVector3f pipScale(p * f, p * f, 1.0f);
  const float wp = pw * p;
  const float hp = ph * p;
  const float XP = static_cast<float>(params.m_pipPresenterHorizontalMarginPercentage) * 0.01f * W -
                   (W - wp) * 0.5f;
  // Positions are those of the picture's centre, with 0 in the middle of the output and y upwards,
  // so this equals H/2 minus the margin minus hp/2. With H 720, a top margin of 70 percent and hp
  // 180 it gives 216 - 270 - 180 = -234, which puts the top edge at -144, 504 below the output's
  // top.
  const float YP =
      (1.0f - static_cast<float>(params.m_pipPresenterTopMarginPercentage) * 0.01f) * H -
      (H - hp) * 0.5f - hp;

  LayoutTable& P = m_presenterTransforms;
  P[kQVTNSwitchOverPresenterOnly] = Layout({0, 0, Z}, fullScale, 0, kBlackColor);
  P[kQVTNSwitchOverPresentationOnly] = Layout({0, 0, Z}, fullScale, 0, kTransparentColor);
  // Offsets are multiplied by f just like the scales, so that both the place and the size on
  // screen stay the same at depth Z. The right-hand layouts mirror the left-hand ones by the sign
  // of x alone.
  P[kQVTNSwitchOverSideBySideLeft] = Layout({X1 * f, 0, Z}, sideScale, 0, kBlackColor);
  P[kQVTNSwitchOverSideBySideRight] = Layout({-X1 * f, 0, Z}, sideScale, 0, kBlackColor);
  P[kQVTNSwitchOverPIPLeft] = Layout({XP * f, YP * f, Z}, pipScale, 0, kBlackColor);
  P[kQVTNSwitchOverPIPRight] = Layout({-XP * f, YP * f, Z}, pipScale, 0, kBlackColor);
  P[kQVTNSwitchOverNoLayout] = Layout({0, 0, Z}, fullScale, 0, kTransparentColor);
  // Half the output plus half the uncropped picture, so the picture's inner edge just touches the
  // output's edge. With W 1280 and pw * s 640 the centre is at 960 before f, and the inner edge at
  // 640.
  const float offScreenX = (W + pw * s) * 0.5f * f;
  m_presenterOffScreenLeft = Layout({-offScreenX, 0, Z}, sideScale, 0, kBlackColor);
  m_presenterOffScreenRight = Layout({offScreenX, 0, Z}, sideScale, 0, kBlackColor);
  m_presenterHalfSizeCentre =
      Layout(kZeroVector, {W * 0.5f / pw, H * 0.5f / ph, 1.0f}, 0, kBlackColor);
}

void QVTNTransformManager::InitializePresentationTransforms(
    const QVTNTransformInitializationParams& params, float W, float H, const QVUINTSize& size) {
  const float qw = static_cast<float>(size.width);
  const Depth depth = DepthOf(params.m_presentationZPercentage, W, H, qw);
  const float Zq = depth.z;
  const QVVector3f& fullScale = depth.fullScale;

  // The side layouts need no depth factor: they stand at their own depth.
  const float r =
      std::min(1.0f, (W / qw) * (static_cast<float>(params.m_sidePresentationPercentage) * 0.01f));
  const QVVector3f sideScale(r, r, r);
  const float angle = static_cast<float>(params.m_presentationRotationAngleDegrees);
  const double radians =
      static_cast<double>(params.m_presentationRotationAngleDegrees) * 0.017453292519943295;
  // hw is half the width the turned picture covers, and zr moves its centre back until the nearer
  // edge stands at depth 0. With qw 1280, r 0.6 and 30 degrees, the half-length 384 gives hw of
  // about 333 and zr of -192, so the edges lie at depths 0 and -384.
  const float hw = static_cast<float>(std::cos(radians) * static_cast<double>(r * qw) * 0.5);
  const float zr = static_cast<float>(std::sin(radians) * static_cast<double>(qw * r) * -0.5);
  // Places the centre so that the turned picture's outer edge keeps the margin from the output's
  // right edge. With W 1280, hw 333 and 5 percent, Xs is 640 - 333 - 64 = 243.
  const float Xs =
      W * 0.5f - hw -
      (static_cast<float>(params.m_sidePresentationHorizontalMarginPercentage) * W) * 0.01f;
  const float minAlpha = static_cast<float>(params.m_presentationMinAlphaPercentage) * 0.01f;

  LayoutTable& Q = m_presentationTransforms;
  // Behind a presenter-only layout the presentation keeps minAlpha rather than kTransparentColor,
  // as IsPresentationVisible still reports it there when the presenter's size differs from the
  // output's.
  Q[kQVTNSwitchOverPresenterOnly] = Layout({0, 0, Zq}, fullScale, 0, {0, 0, 0, minAlpha});
  Q[kQVTNSwitchOverPresentationOnly] = Layout({0, 0, Zq}, fullScale, 0, kBlackColor);
  Q[kQVTNSwitchOverSideBySideLeft] = Layout({Xs, 0, zr}, sideScale, -angle, kBlackColor);
  Q[kQVTNSwitchOverSideBySideRight] = Layout({-Xs, 0, zr}, sideScale, angle, kBlackColor);
  Q[kQVTNSwitchOverPIPLeft] = Layout({0, 0, Zq}, kUnitScale, 0, kBlackColor);
  Q[kQVTNSwitchOverPIPRight] = Layout({0, 0, Zq}, kUnitScale, 0, kBlackColor);
  Q[kQVTNSwitchOverNoLayout] = Layout({0, 0, Zq}, fullScale, 0, kBlackColor);
  // The off-screen and centre transforms have no angle, so the presentation turns while it slides
  // in or out, and passes the middle facing forwards when it changes sides.
  m_presentationOffScreenLeft = Layout({-(W * 0.5f + hw), 0, zr}, sideScale, 0, kBlackColor);
  m_presentationOffScreenRight = Layout({W * 0.5f + hw, 0, zr}, sideScale, 0, kBlackColor);
  m_presentationCentre = Layout({0, 0, zr}, sideScale, 0, kBlackColor);
}

QVTransform QVTNTransformManager::Animate(const Track& track, const QVTNSwitchOverEntry& a,
                                          const QVTNSwitchOverEntry& b, int timeMS) const {
  const int D = GetSwitchOverTransitionTimeForEntryMS(a, b);
  const int t0 = b.m_timeMs;
  QVAnimation animation;
  // Without a usable start layout or any time to travel, b's layout is the only keyframe. The
  // IsLayout test also keeps a.m_type from indexing outside the table: GetPresentationTransform,
  // unlike GetPresenterTransform, lets an unknown previous type through.
  if (IsNull(a) || D == 0 || !IsLayout(a.m_type)) {
    animation.AddKeyframe(QVKeyframe(track.table[b.m_type], t0 + D));
    return animation.GetTransform(timeMS);
  }
  const int from = a.m_type;
  const int to = b.m_type;
  const QVTransform* start = &track.table[from];
  const QVTransform* end = &track.table[to];
  const QVTransform* middle = nullptr;
  const bool hasRow =
      from != to && from <= kQVTNSwitchOverSideBySideRight && to <= kQVTNSwitchOverSideBySideRight;
  // Every other pair (picture-in-picture, a layout to itself) moves straight from one
  // table entry to the other.
  if (hasRow) {
    const bool sizesEqual = m_outputSize == m_presenterSize;
    // A picture hidden at one end of the switch-over enters or leaves by its own side of
    // the side-by-side layout at the other end (type 2: presenter left, presentation right).
    auto offScreenTowards = [&](int sideBySideType) -> const QVTransform& {
      // The two pictures take opposite sides. Towards side-by-side left, the presenter uses its
      // left off-screen transform and the presentation its right one; towards side-by-side right
      // it is the reverse. The argument is a side-by-side type at both calls, since a change
      // between the two single-picture layouts has length 0 and has already returned.
      const bool left = sideBySideType == kQVTNSwitchOverSideBySideLeft;
      return track.isPresenter == left ? track.offScreenLeft : track.offScreenRight;
    };
    const int hiddenType =
        track.isPresenter ? kQVTNSwitchOverPresentationOnly : kQVTNSwitchOverPresenterOnly;
    // The presentation slides only when the presenter covers the output exactly. Otherwise it is
    // still seen behind the presenter, so it moves and fades between its full-size and side table
    // entries instead.
    const bool slides = track.isPresenter || sizesEqual;
    if (from == hiddenType && slides) {
      start = &offScreenTowards(to);
    }
    if (to == hiddenType && slides) {
      end = &offScreenTowards(from);
    }
    if (IsSideBySide(from) && IsSideBySide(to)) {
      middle = &track.middle;
    }
  }
  animation.AddKeyframe(QVKeyframe(*start, t0));
  if (middle != nullptr) {
    // With b at 5000 and D 1000 the keyframes stand at 5000, 5500 and 6000. They are added in time
    // order.
    animation.AddKeyframe(QVKeyframe(*middle, t0 + D / 2));
  }
  animation.AddKeyframe(QVKeyframe(*end, t0 + D));
  return animation.GetTransform(timeMS);
}

QVTransform QVTNTransformManager::GetPresenterTransform(const QVTNSwitchOverEntry& a,
                                                        const QVTNSwitchOverEntry& b,
                                                        const int& timeMS) const {
  // Both types index the layout table, so they are checked first. A null a is allowed and means
  // that there is no earlier layout to move from.
  if (IsNull(b) || !IsLayout(b.m_type) || (!IsNull(a) && !IsLayout(a.m_type))) {
    QVTN_THROW("kQVErrorInternal");
  }
  const bool sizesEqual = m_outputSize == m_presenterSize;
  // When changing sides, a presenter that matches the output shrinks to half the output's size in
  // the centre; one of another size passes through its presenter-only layout.
  const QVTransform& middle =
      sizesEqual ? m_presenterHalfSizeCentre : m_presenterTransforms[kQVTNSwitchOverPresenterOnly];
  const Track track{m_presenterTransforms, m_presenterOffScreenLeft, m_presenterOffScreenRight,
                    middle, true};
  return Animate(track, a, b, timeMS);
}

QVTransform QVTNTransformManager::GetPresentationTransform(const QVTNSwitchOverEntry& a,
                                                           const QVTNSwitchOverEntry& b,
                                                           const int& timeMS) const {
  if (IsNull(b) || !IsLayout(b.m_type)) {
    QVTN_THROW("kQVErrorInternal");
  }
  const Track track{m_presentationTransforms, m_presentationOffScreenLeft,
                    m_presentationOffScreenRight, m_presentationCentre, false};
  return Animate(track, a, b, timeMS);
}

QVTextureCoord2D QVTNTransformManager::GetPresenterCropCoordForEntry(
    const QVTNSwitchOverEntry& entry, const QVTextureCoord2D& fallback) const {
  if (IsNull(entry)) {
    return fallback;
  }
  switch (entry.m_type) {
    case kQVTNSwitchOverPresenterOnly:
    case kQVTNSwitchOverPresentationOnly:
    case kQVTNSwitchOverNoLayout:
      return kDefaultTextureCoord2D;
    case kQVTNSwitchOverSideBySideLeft:
    case kQVTNSwitchOverSideBySideRight:
    // The small picture of picture-in-picture is cropped like the side-by-side one.
    case kQVTNSwitchOverPIPLeft:
    case kQVTNSwitchOverPIPRight:
      return m_presenterCropCoord;
  }
  // Reached only by a type that none of the cases names, since each of them returns.
  QVTN_THROW("kQVErrorInternal");
}

QVTextureCoord2D QVTNTransformManager::GetPresenterCropCoord(const QVTNSwitchOverEntry& a,
                                                             const QVTNSwitchOverEntry& b,
                                                             const int& timeMS) const {
  const QVTextureCoord2D target = GetPresenterCropCoordForEntry(b, kDefaultTextureCoord2D);
  // A null a takes b's own crop as its start, so both ends of the blend are equal and the first
  // entry shows no crop movement.
  const QVTextureCoord2D start = GetPresenterCropCoordForEntry(a, target);
  const int D = GetSwitchOverTransitionTimeForEntryMS(a, b);
  // Held to 1: the crop stays at its target for the rest of the switch-over's life
  // instead of running on past it and turning inside out.
  const double fraction = D != 0 ? HoldToUnit((static_cast<double>(timeMS) - b.m_timeMs) / D) : 1.0;
  return QVTextureCoord2D(QVInterpolator::Interpolate(start.lowU, target.lowU, fraction),
                          QVInterpolator::Interpolate(start.lowV, target.lowV, fraction),
                          QVInterpolator::Interpolate(start.highU, target.highU, fraction),
                          QVInterpolator::Interpolate(start.highV, target.highV, fraction));
}

QVTextureCoord2D QVTNTransformManager::GetPresentationCropCoord(const QVTNSwitchOverEntry&,
                                                                const QVTNSwitchOverEntry&,
                                                                const int&) const {
  QVTN_THROW("kQVErrorInternal");
}

namespace {

// The texture manager refuses a pixel-buffer upload that also builds mipmaps, so a mipmapped
// picture goes up the plain way; otherwise turning the mipmap settings on would fail every frame.
void UploadMipmapsWithoutPixelBuffer(QVLoadTextureParams& params) {
  if (params.m_isMipMapRequired) {
    params.m_isPBORequired = false;
  }
}

}  // namespace

QVLoadTextureParams QVTNTransformManager::GetPresenterLoadTextureParams(
    const QVTNSwitchOverEntry&, const QVTNSwitchOverEntry&, const IQVRenderer& renderer,
    const QVTNVideoRendererState& state, const int&) const {
  QVLoadTextureParams params;
  // Every state other than publishing asks for the stage extension. The flag follows the
  // renderer's answer, so without support the picture is loaded without mipmaps.
  params.m_isMipMapRequired = renderer.IsExtensionSupported(
      state == kQVTNVideoRendererPublishing ? kPublishMipMap : kStageMipMap);
  UploadMipmapsWithoutPixelBuffer(params);
  return params;
}

QVLoadTextureParams QVTNTransformManager::GetPresentationLoadTextureParams(
    const QVTNSwitchOverEntry& a, const QVTNSwitchOverEntry& b, const IQVRenderer& renderer,
    const QVTNVideoRendererState& state, const int& timeMS) const {
  QVLoadTextureParams params;
  // Only a picture shown turned or small needs mipmaps and anisotropic filtering.
  const bool turned = IsSideBySide(b.m_type) || InTransitionFrom(a, b, timeMS,
                                                                 {kQVTNSwitchOverSideBySideLeft,
                                                                  kQVTNSwitchOverSideBySideRight});
  if (turned) {
    params.m_isAnisotropicFilterRequired = renderer.IsExtensionSupported(kAF);
    params.m_isMipMapRequired = renderer.IsExtensionSupported(
        state == kQVTNVideoRendererPublishing ? kPublishMipMap : kStageMipMap);
    UploadMipmapsWithoutPixelBuffer(params);
  }
  return params;
}

QVTextureCoord2D QVTNTransformManager::GetPanZoomTextureCoord(const QVTNPanZoomEntry& k0,
                                                              const QVTNPanZoomEntry& k1,
                                                              const int& timeMS) const {
  if (IsNull(k0) && IsNull(k1)) {
    return kDefaultTextureCoord2D;
  }
  QVTextureCoord2D window;
  const long long t = timeMS;
  long long elapsedTimeSinceZoomStartMS = 0;
  const long long nextDurationMS = ZoomDurationMS(k1);
  // From the start of k1's move the window blends from k0's to k1's. With k1 at 10000 and a move
  // of 800 the blend starts at 9200, and at 9600 the elapsed 400 gives a fraction of 0.5.
  if (!IsNull(k1) && t >= k1.time - nextDurationMS) {
    elapsedTimeSinceZoomStartMS = t - (k1.time - nextDurationMS);
    // A key whose move takes no time (a speed above 4) is reached at once.
    const float fraction = nextDurationMS > 0 ? static_cast<float>(elapsedTimeSinceZoomStartMS) /
                                                    static_cast<float>(nextDurationMS)
                                              : 1.0f;
    const QVTextureCoord2D from = PanZoomWindow<float>(k0);
    const QVTextureCoord2D to = PanZoomWindow<float>(k1);
    auto blend = [fraction](double start, double end) {
      return QVInterpolator::Interpolate(static_cast<float>(start), static_cast<float>(end),
                                         fraction);
    };
    window = QVTextureCoord2D(blend(from.lowU, to.lowU), blend(from.lowV, to.lowV),
                              blend(from.highU, to.highU), blend(from.highV, to.highV));
  } else if (IsNull(k0)) {
    return kDefaultTextureCoord2D;
  } else {
    // Before k1's move begins, or without a k1, the window rests on k0. The elapsed time is still
    // counted from the start of k0's move, so that the check below can catch a time that lies
    // before k0 applies.
    elapsedTimeSinceZoomStartMS = t - (k0.time - ZoomDurationMS(k0));
    window = PanZoomWindow<double>(k0);
  }
  // Only the resting case can get here with a negative value, because the blending case requires t
  // to be at or after the start of its move.
  if (elapsedTimeSinceZoomStartMS < 0) {
    QV_ASSERT_FAILED(
        "QVTNTransformManager::GetPanZoomTextureCoord, elapsedTimeSinceZoomStartMS < 0");
    QVTN_THROW("kQVErrorInternal");
  }
  // A window running past the picture's edge is cut there.
  return QVTextureCoord2D(HoldToUnit(window.lowU), HoldToUnit(window.lowV),
                          HoldToUnit(window.highU), HoldToUnit(window.highV));
}

bool QVTNTransformManager::IsPresenterVisible(const QVTNSwitchOverEntry& a,
                                              const QVTNSwitchOverEntry& b,
                                              const int& timeMS) const {
  if (IsNull(b)) {
    QV_LOG("inCurrentEntry == kNullSwitchOverEntry: m_timeMs:%d m_type:%d", b.m_timeMs,
           static_cast<int>(b.m_type));
    QVTN_THROW("kQVErrorInternal");
  }
  // These are the layouts that show the presenter. For presentation only it stays visible just
  // until the transition out of one of them ends, so that it can be seen leaving; any other type,
  // such as no layout, gives false.
  if (IsOneOf(b.m_type, {0, 2, 3, 4, 5})) {
    return true;
  }
  return b.m_type == kQVTNSwitchOverPresentationOnly &&
         InTransitionFrom(a, b, timeMS, {0, 2, 3, 4, 5});
}

bool QVTNTransformManager::IsPresentationVisible(const QVTNSwitchOverEntry& a,
                                                 const QVTNSwitchOverEntry& b,
                                                 const int& timeMS) const {
  // Also behind a presenter that does not fill the output.
  return IsPresentationVisibleForPanZoom(a, b, timeMS) ||
         (b.m_type == kQVTNSwitchOverPresenterOnly && m_presenterSize != m_outputSize);
}

bool QVTNTransformManager::IsPresentationVisibleForPanZoom(const QVTNSwitchOverEntry& a,
                                                           const QVTNSwitchOverEntry& b,
                                                           const int& timeMS) const {
  if (IsNull(b)) {
    QVTN_THROW("kQVErrorInternal");
  }
  // Mirrors IsPresenterVisible with the two single-picture layouts exchanged. It leaves out the
  // presentation seen behind a smaller presenter, which IsPresentationVisible adds.
  if (IsOneOf(b.m_type, {1, 2, 3, 4, 5})) {
    return true;
  }
  return b.m_type == kQVTNSwitchOverPresenterOnly &&
         InTransitionFrom(a, b, timeMS, {1, 2, 3, 4, 5});
}
