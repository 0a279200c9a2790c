/*
 * Turns the settings and text entries of lower thirds, title texts and closed captions into
 * positioned, coloured strings and background objects. The origin is the middle of the picture and
 * y grows upwards, so a margin becomes a share of the size minus half the size. The Initialize
 * methods must run first, as they store the fonts, positions and band edges that the getters
 * combine with an entry and a time. The Lift methods come last: they move finished strings and
 * backgrounds up so that the kinds of text do not overlap. The fade durations are static and thus
 * shared between instances.
 */
#include "tenareccore/compositing/QVTNRenderStringParamsManager.h"

#include "IQVRenderer.h"
#include "QVGraphicsUtils.h"
#include "QVInterpolator.h"
#include "QVLogger.h"
#include "QVRenderDefaults.h"
#include "QVTNException.h"

#include <algorithm>
#include <cstdint>

// The values before any initialization. Each InitializeLowerThirdParams or
// InitializeTitleTextParams call overwrites its duration for all instances.
int QVTNRenderStringParamsManager::m_lowerThirdFadeDurationMS = 2000;
int QVTNRenderStringParamsManager::m_titleTextFadeDurationMS = 0;

namespace {

// Does not return, so callers can use it as a guard without a return of their own. The text goes
// through "%s" so that a percent sign in it is not taken as a format.
[[noreturn]] void Fail(const char* line) {
  QV_LOG("%s", line);
  QVTN_THROW("kQVErrorInternal");
}

void RequireOutputSize(const QVUINTSize& size, const char* line) {
  if (size.width == 0 || size.height == 0) Fail(line);
}

// Only exactly 1280 by 720 counts; a 1920 by 1080 output therefore takes the other bitmap font,
// sdFont.
bool IsHD(const QVUINTSize& size) { return size.width == 1280 && size.height == 720; }

// The font-choice rule of every kind: the bitmap font of the size class unless outline fonts
// are forced or it is missing; else the settings' name at the HD size scaled to the width.
// Returns the bitmap font chosen, or null.
const QVTexturedFont* ChooseFont(const QVUINTSize& size, bool forceOutline,
                                 const QVTexturedFont* hdFont, const QVTexturedFont* sdFont,
                                 const QVString& name, unsigned hdSize,
                                 QVFontDescriptor& descriptor) {
  // A missing font of the chosen class does not fall back to the other class but to the outline
  // settings below.
  const QVTexturedFont* bitmap = IsHD(size) ? hdFont : sdFont;
  if (!forceOutline && bitmap != nullptr) {
    descriptor = bitmap->m_descriptor;
    return bitmap;
  }
  descriptor.m_name = name;
  // Adding 0.5 before the cast rounds to the nearest whole size: an HD size of 36 becomes 54 at
  // width 1920, and 25 becomes 13 at width 640. Only name and size are written, so other
  // descriptor fields keep their values.
  descriptor.m_size =
      static_cast<int>(static_cast<float>(size.width) / 1280.0 * static_cast<double>(hdSize) + 0.5);
  return nullptr;
}

// The fade of a text: in during the fade time before its start, out during the fade time
// after its end, at `maxAlpha` in between.
float FadeAlpha(const QVTNGenericTextEntry& entry, int timeMS, float maxAlpha, int fadeMS,
                const char* argumentsLine, const char* windowLine) {
  const int64_t duration = entry.durationMS;
  if (duration <= 0 || maxAlpha < 0 || maxAlpha > 1.0f) Fail(argumentsLine);
  const int64_t fade = fadeMS;
  // Elapsed time counts from the beginning of the fade-in, not from the start of the entry. With
  // start 10000, duration 5000 and fade 2000 the valid times run from 8000 to 17000. The 64-bit
  // type keeps these sums from overflowing.
  const int64_t elapsed = static_cast<int64_t>(timeMS) - entry.startTimeMS + fade;
  if (elapsed < 0 || elapsed > duration + 2 * fade) Fail(windowLine);
  float alpha = maxAlpha;
  if (elapsed <= fade) {
    // Without a fade the text has its full alpha at once, and the division by zero is avoided.
    if (fade != 0) {
      alpha = QVInterpolator::Interpolate(0.0f, maxAlpha,
                                          static_cast<float>(elapsed) / static_cast<float>(fade));
    }
  } else if (elapsed > duration + fade) {
    // Counts down to the end of the window: in the example above, time 16000 has elapsed 8000, and
    // 5000 + 4000 - 8000 leaves 1000 of 2000, a fraction of 0.5. A fade of 0 cannot get here,
    // since the window check has already rejected an elapsed time beyond the duration.
    alpha = QVInterpolator::Interpolate(
        0.0f, maxAlpha, static_cast<float>(duration + 2 * fade - elapsed) / static_cast<float>(fade));
  }
  return std::clamp(alpha, 0.0f, 1.0f);
}

// The colour comes in by value, so the stored colour it was read from keeps its own alpha.
QVColor4f WithAlpha(QVColor4f color, float alpha) {
  color.a = alpha;
  return color;
}

// A background band of the settings' rectangle (fractions from the left and bottom edges)
// in the colour; a negative size logs the line and leaves the object empty.
void MakeBackgroundBand(const IQVRenderer& renderer, const QVUINTSize& size,
                        const QVTextureCoord2D& rect, const QVColor4f& color, bool edgeMask,
                        const QVTextureCoord2D& edgeMaskCoord, const char* negativeLine,
                        QVLargeRenderObject3D& object) {
  // Emptied before anything else, so that the early return below does not leave the band of an
  // earlier set-up in place.
  object = QVLargeRenderObject3D();
  const QVTextureCoord2D coord = edgeMask ? edgeMaskCoord : kDefaultTextureCoord2D;
  const float width = static_cast<float>(size.width);
  const float height = static_cast<float>(size.height);
  const int w = static_cast<int>(static_cast<float>(rect.highU - rect.lowU) * width + 0.5);
  const int h = static_cast<int>(static_cast<float>(rect.highV - rect.lowV) * height + 0.5);
  if (w < 0 || h < 0) {
    QV_LOG("%s", negativeLine);
    return;
  }
  QVGraphicsUtils::GetConstColoredQuad(renderer, w, h, color, coord, object.GetLargeTexturedQuad());
  // The translation is the offset of the band's middle from the middle of the picture. For a
  // height of 720 and a band from 0.1 to 0.3, h is 144 and y is 72 - 288 = -216, the same as 0.2 *
  // 720 - 360.
  object.GetTransform().SetTranslation(
      QVVector3f(static_cast<float>(width * rect.lowU - (width - w) * 0.5),
                 static_cast<float>(rect.lowV * height - (height - h) * 0.5), 0.0f));
}

// A band lower than the picture; the built-in band is the whole picture, which nothing clears.
bool IsStrip(const QVTextureCoord2D& rect) {
  return rect.highV > rect.lowV && rect.highV - rect.lowV < 1.0;
}

// Descenders reach about a third of the size below the baseline.
float TextBottom(float baselineY, int fontSize) {
  return baselineY - static_cast<float>(fontSize) * 0.3f;
}

void Raise(QVLargeRenderObject3D& object, float lift) {
  QVVector3f at = object.GetTransform().GetTranslation();
  at.y += lift;
  object.GetTransform().SetTranslation(at);
}

// Callers index the strings without a check of their own, so this has to run before they do.
void RequireTextCount(const QVTNGenericTextEntry& entry, size_t count, const char* line) {
  if (entry.m_textStrings.size() != count) Fail(line);
}

}  // namespace

QVTNRenderStringParamsManager::QVTNRenderStringParamsManager() = default;
QVTNRenderStringParamsManager::QVTNRenderStringParamsManager(
    const QVTNRenderStringParamsManager& other) = default;
QVTNRenderStringParamsManager& QVTNRenderStringParamsManager::operator=(
    const QVTNRenderStringParamsManager& other) = default;
QVTNRenderStringParamsManager::~QVTNRenderStringParamsManager() = default;

// Keeps the descriptors of the chosen fonts but not the bitmap fonts themselves, because
// lower-third strings are placed by their left margin and need no width.
void QVTNRenderStringParamsManager::InitializeLowerThirdParams(
    const IQVRenderer&, const QVUINTSize& inOutputSize,
    const QVTNLowerThirdInitializationParams& params, QVTexturedFont* inTitleHDFont,
    QVTexturedFont* inTitleSDFont, QVTexturedFont* inSubTitleHDFont,
    QVTexturedFont* inSubTitleSDFont) {
  RequireOutputSize(inOutputSize,
                    "QVTNRenderStringParamsManager::InitializeLowerThirdParams, "
                    "inOutputSize.m_width == 0 || inOutputSize.m_height == 0");
  m_lowerThirdFadeDurationMS = static_cast<int>(params.m_fadeDurationMS);
  const float width = static_cast<float>(inOutputSize.width);
  const float height = static_cast<float>(inOutputSize.height);
  // A left margin of 10 percent at width 1280 gives 128 - 640 = -512.
  m_lowerThirdTitlePosition.x =
      static_cast<float>(params.m_titleLeftMarginPercentage) * 0.01f * width - width * 0.5f;
  m_lowerThirdTitlePosition.y =
      static_cast<float>(params.m_titleBottomMarginPercentage) * 0.01f * height - height * 0.5f;
  m_lowerThirdTitleColor = params.m_titleColor;
  ChooseFont(inOutputSize, params.m_forceWGLFonts, inTitleHDFont, inTitleSDFont,
             params.m_titleFontName, params.m_titleHDFontSize, m_lowerThirdTitleFont);
  m_lowerThirdSubTitlePosition.x =
      static_cast<float>(params.m_subTitleLeftMarginPercentage) * 0.01f * width - width * 0.5f;
  m_lowerThirdSubTitlePosition.y =
      static_cast<float>(params.m_subTitleBottomMarginPercentage) * 0.01f * height - height * 0.5f;
  m_lowerThirdSubTitleColor = params.m_subTitleColor;
  ChooseFont(inOutputSize, params.m_forceWGLFonts, inSubTitleHDFont, inSubTitleSDFont,
             params.m_subTitleFontName, params.m_subTitleHDFontSize, m_lowerThirdSubTitleFont);
  m_lowerThirdBorderThickness = params.m_fontBorderThickness;
  m_lowerThirdBorderColor = params.m_fontBorderColor;
  // Must follow both ChooseFont calls, because it needs the sizes they set. The top of a line is
  // taken as its baseline plus the full font size, and the higher of the two lines counts.
  m_lowerThirdTextTop =
      std::max(m_lowerThirdTitlePosition.y + static_cast<float>(m_lowerThirdTitleFont.m_size),
               m_lowerThirdSubTitlePosition.y + static_cast<float>(m_lowerThirdSubTitleFont.m_size));
  m_outputHeight = height;
}

void QVTNRenderStringParamsManager::InitializeTitleTextParams(
    const IQVRenderer&, const QVUINTSize& inOutputSize,
    const QVTNTitleTextInitializationParams& params, QVTexturedFont* inHDFont,
    QVTexturedFont* inSDFont) {
  RequireOutputSize(inOutputSize,
                    "QVTNRenderStringParamsManager::InitializeTitleTextParams, "
                    "inOutputSize.m_width == 0 || inOutputSize.m_height == 0");
  m_titleTextFadeDurationMS = static_cast<int>(params.m_fadeDurationMS);
  // The origin is the lower left corner. The title methods recover the frame size from it as -2
  // times each coordinate, so it has to be set before they are used.
  m_titleTextOrigin.x = -static_cast<float>(inOutputSize.width) * 0.5f;
  m_titleTextOrigin.y = -static_cast<float>(inOutputSize.height) * 0.5f;
  m_titleTextLeftMargin = params.m_leftMarginPercentage;
  m_titleTextRightMargin = params.m_rightMarginPercentage;
  m_titleTextTopMargin = params.m_topMarginPercentage;
  m_titleTextBottomMargin = params.m_bottomMarginPercentage;
  m_titleTextColor = params.m_textColor;
  m_titleTextBorderThickness = params.m_fontBorderThickness;
  m_titleTextBorderColor = params.m_fontBorderColor;
  const QVTexturedFont* bitmap = ChooseFont(inOutputSize, params.m_forceWGLFonts, inHDFont, inSDFont,
                                            params.m_fontName, params.m_hdFontSize, m_titleTextFont);
  // The font is kept as a pointer for measuring widths, so it must outlive the calls that build
  // title strings and boxes.
  if (bitmap != nullptr) m_titleTextBitmapFont = bitmap;
}

void QVTNRenderStringParamsManager::InitializeClosedCaptionParams(
    const IQVRenderer&, const QVUINTSize& inOutputSize,
    const QVTNClosedCaptionInitializationParams& params, QVTexturedFont* inHDFont,
    QVTexturedFont* inSDFont) {
  RequireOutputSize(inOutputSize,
                    "QVTNRenderStringParamsManager::InitializeClosedCaptionParams, "
                    "inOutputSize.m_width == 0 || inOutputSize.m_height == 0");
  const float height = static_cast<float>(inOutputSize.height);
  // Only y is set from the settings; x is worked out for each line, since captions are centred.
  m_closedCaptionOrigin.y =
      static_cast<float>(params.m_bottomMarginPercentage) * 0.01f * height - height * 0.5f;
  const QVTexturedFont* bitmap = ChooseFont(inOutputSize, params.m_forceWGLFonts, inHDFont, inSDFont,
                                            params.m_fontName, params.m_fontSize, m_closedCaptionFont);
  if (bitmap != nullptr) m_closedCaptionBitmapFont = bitmap;
  m_closedCaptionBorderThickness = params.m_fontBorderThickness;
  m_closedCaptionBorderColor = params.m_fontBorderColor;
  // Whatever alpha the settings carry, caption text is fully opaque; captions have no fade.
  m_closedCaptionTextColor = WithAlpha(params.m_fontColor, 1.0f);
  // Lines may fill 90 percent of the width, which is 1152 pixels at 1280.
  m_closedCaptionWrapWidth = static_cast<int>(static_cast<float>(inOutputSize.width) * 0.9f);
  // Depends on the font size chosen above, so it cannot move before ChooseFont.
  m_closedCaptionTextBottom = TextBottom(m_closedCaptionOrigin.y, m_closedCaptionFont.m_size);
  // The Lift methods take their gap from this height. InitializeTitleTextParams does not set it,
  // so LiftTitleTextOver relies on the lower-third or caption set-up having run.
  m_outputHeight = height;
}

void QVTNRenderStringParamsManager::InitializaLowerThirdBackgroundRenderObject(
    const IQVRenderer& inRenderer, const QVUINTSize& inOutputSize,
    const QVTNLowerThirdInitializationParams& params) {
  MakeBackgroundBand(inRenderer, inOutputSize, params.m_backgroundCoord, params.m_backgroundColor,
                     params.m_backgroundEdgeMaskEnable, params.m_backgroundEdgeMaskCoord,
                     "QVTNRenderStringParamsManager::InitializaLowerThirdBackgroundRenderObject, "
                     "backgroundObjectWidth < 0 || backgroundObjectHeight < 0",
                     m_lowerThirdBackgroundObject);
  const float height = static_cast<float>(inOutputSize.height);
  m_lowerThirdBandIsStrip = IsStrip(params.m_backgroundCoord);
  // Kept in text coordinates so that GetLowerThirdTop can compare it with the text: a highV of 0.3
  // at height 720 gives 216 - 360 = -144.
  m_lowerThirdBandTop = static_cast<float>(params.m_backgroundCoord.highV) * height - height * 0.5f;
}

void QVTNRenderStringParamsManager::InitializeClosedCaptionBackgroundRenderObject(
    const IQVRenderer& inRenderer, const QVUINTSize& inOutputSize,
    const QVTNClosedCaptionInitializationParams& params) {
  MakeBackgroundBand(inRenderer, inOutputSize, params.m_backgroundCoord, params.m_backgroundColor,
                     params.m_backgroundEdgeMaskEnable, params.m_backgroundEdgeMaskCoord,
                     "QVTNRenderStringParamsManager::InitializeClosedCaptionBackgroundRenderObject, "
                     "backgroundObjectWidth < 0 || backgroundObjectHeight < 0",
                     m_closedCaptionBackgroundObject);
  const float height = static_cast<float>(inOutputSize.height);
  m_closedCaptionBandIsStrip = IsStrip(params.m_backgroundCoord);
  // Both edges are needed: the bottom decides how far the caption must rise, the top what a title
  // above it must clear.
  m_closedCaptionBandBottom =
      static_cast<float>(params.m_backgroundCoord.lowV) * height - height * 0.5f;
  m_closedCaptionBandTop =
      static_cast<float>(params.m_backgroundCoord.highV) * height - height * 0.5f;
}

void QVTNRenderStringParamsManager::InitializeTitleTextBackgroundRenderObject(
    const IQVRenderer& inRenderer, const QVUINTSize&,
    const QVTNTitleTextInitializationParams& params) {
  // The cached boxes were made with the old colour and mask, and their key is the width alone, so
  // they would be reused wrongly if they stayed. Their textures are deleted before the map forgets
  // them. New boxes are made on demand, since the width depends on the title.
  for (auto& [width, box] : m_titleTextBoxes) {
    for (QVTexturedQuad3D& tile : box.GetTexturedQuadVector()) {
      for (QVTexture2D& texture : tile.GetTextureVector()) {
        inRenderer.GetTextureManager().DeleteTexture(texture, false);
      }
    }
  }
  m_titleTextBoxes.clear();
  m_titleTextBackgroundColor = params.m_backgroundColor;
  m_titleTextEdgeMaskEnable = params.m_backgroundEdgeMaskEnable;
  m_titleTextEdgeMaskTextureCoord = params.m_backgroundEdgeMaskCoord;
}

// Throws when the time lies outside the entry's window including both fades, so it may be asked
// only about an entry that is showing. Title, subtitle and background band use this same fade and
// therefore stay in step.
float QVTNRenderStringParamsManager::GetLowerThirdAlpha(const QVTNGenericTextEntry& inEntry,
                                                        const int& inTimeMS,
                                                        const float& inMaxAlpha) const {
  return FadeAlpha(inEntry, inTimeMS, inMaxAlpha, m_lowerThirdFadeDurationMS,
                   "QVTNRenderStringParamsManager::GetLowerThirdStringAlpha, m_durationMs <= 0 || "
                   "inMaxAlpha < 0 || inMaxAlpha > 1.0f",
                   "QVTNRenderStringParamsManager::GetLowerThirdStringAlpha, elapsedTime < 0 || "
                   "elapsedTime > m_lowerThirdTimeMS");
}

float QVTNRenderStringParamsManager::GetTitleTextAlpha(const QVTNGenericTextEntry& inEntry,
                                                       const int& inTimeMS,
                                                       const float& inMaxAlpha) const {
  return FadeAlpha(inEntry, inTimeMS, inMaxAlpha, m_titleTextFadeDurationMS,
                   "QVTNRenderStringParamsManager::GetTitleTextAlpha, m_durationMs <= 0 || "
                   "inMaxAlpha < 0 || inMaxAlpha > 1.0f",
                   "QVTNRenderStringParamsManager::GetTitleTextAlpha, elapsedTime < 0 || "
                   "elapsedTime > m_lowerThirdTimeMS");
}

// The alpha of the configured colour is the peak of the fade, not a value to be replaced by 1.
QVColor4f QVTNRenderStringParamsManager::GetLowerThirdTitleColor(const QVTNGenericTextEntry& inEntry,
                                                                 const int& inTimeMS) const {
  return WithAlpha(m_lowerThirdTitleColor,
                   GetLowerThirdAlpha(inEntry, inTimeMS, m_lowerThirdTitleColor.a));
}

QVColor4f QVTNRenderStringParamsManager::GetLowerThirdSubTitleColor(
    const QVTNGenericTextEntry& inEntry, const int& inTimeMS) const {
  return WithAlpha(m_lowerThirdSubTitleColor,
                   GetLowerThirdAlpha(inEntry, inTimeMS, m_lowerThirdSubTitleColor.a));
}

QVColor4f QVTNRenderStringParamsManager::GetTitleTextColor(const QVTNGenericTextEntry& inEntry,
                                                           const int& inTimeMS) const {
  return WithAlpha(m_titleTextColor, GetTitleTextAlpha(inEntry, inTimeMS, m_titleTextColor.a));
}

// The entry carries both lines: string 0 is the title and string 1 the subtitle.
QVRenderString QVTNRenderStringParamsManager::GetLowerThirdTitleRenderString(
    const QVTNGenericTextEntry& inEntry, const int& inTimeMS) const {
  RequireTextCount(inEntry, kLowerThirdNumTextFields,
                   "QVTNRenderStringParamsManager::GetLowerThirdTitleRenderString, "
                   "inEntry.m_textStrings.size() != kLowerThirdNumTextFields");
  return QVRenderString(inEntry.m_textStrings[0], m_lowerThirdTitlePosition,
                        GetLowerThirdTitleColor(inEntry, inTimeMS), m_lowerThirdTitleFont,
                        m_lowerThirdBorderThickness, m_lowerThirdBorderColor);
}

QVRenderString QVTNRenderStringParamsManager::GetLowerThirdSubTitleRenderString(
    const QVTNGenericTextEntry& inEntry, const int& inTimeMS) const {
  RequireTextCount(inEntry, kLowerThirdNumTextFields,
                   "QVTNRenderStringParamsManager::GetLowerThirdSubTitleRenderString, "
                   "inEntry.m_textStrings.size() != kLowerThirdNumTextFields");
  return QVRenderString(inEntry.m_textStrings[1], m_lowerThirdSubTitlePosition,
                        GetLowerThirdSubTitleColor(inEntry, inTimeMS), m_lowerThirdSubTitleFont,
                        m_lowerThirdBorderThickness, m_lowerThirdBorderColor);
}

double QVTNRenderStringParamsManager::GetTitleTextY(int position) const {
  // The quarter-height terms in double precision: the box truncates this sum, the text
  // takes it back in single precision.
  const float frameHeight = -2.0f * m_titleTextOrigin.y;
  // Positions 1, 2 and 6 form the upper row, 3, 4 and 9 the lower row, and the rest sit at 0. At
  // height 720 a margin of 10 percent gives about 180 + 72 = 252 above the middle, or the same
  // distance below it.
  switch (position) {
    case 1: case 2: case 6:
      return static_cast<float>(m_titleTextTopMargin) * 0.01f * frameHeight +
             static_cast<double>(frameHeight) / 4.0;
    case 3: case 4: case 9:
      return -static_cast<double>(frameHeight) / 4.0 -
             static_cast<float>(m_titleTextBottomMargin) * 0.01f * frameHeight;
    default:
      return 0.0;
  }
}

// Returns the left end of the text, which is why the right and centre columns need its width. For
// a frame of 1280, margins of 10 percent and a text 200 wide, x is -512 on the left, -100 in the
// centre and 312 on the right.
QVVector3f QVTNRenderStringParamsManager::GetTitleTextPosition(int position, float width) const {
  const float frameWidth = -2.0f * m_titleTextOrigin.x;
  const float left = static_cast<float>(m_titleTextLeftMargin) * 0.01f * frameWidth - frameWidth / 2;
  const float right =
      frameWidth / 2 - static_cast<float>(m_titleTextRightMargin) * 0.01f * frameWidth - width;
  const float centre = -width * 0.5f;
  QVVector3f at = m_titleTextOrigin;
  // A position outside 1 to 9 puts the text at the lower left corner, with no margins applied.
  if (position < 1 || position > 9) return at;
  // Column 1 is the centre (5, 6, 9), 2 the right (2, 4, 8) and 0 the left (1, 3, 7).
  const int column = (position == 5 || position == 6 || position == 9)   ? 1
                     : (position == 2 || position == 4 || position == 8) ? 2
                                                                         : 0;
  at.x = column == 0 ? left : column == 1 ? centre : right;
  at.y = static_cast<float>(GetTitleTextY(position));
  return at;
}

QVRenderString QVTNRenderStringParamsManager::GetTitleTextRenderString(
    const QVTNGenericTextEntry& inEntry, const int& inTimeMS) const {
  RequireTextCount(inEntry, kTitleTextNumTextFields,
                   "QVTNRenderStringParamsManager::GetTitleTextRenderString, "
                   "inEntry.m_textStrings.size() != kTitleTextNumTextFields");
  const QVString& text = inEntry.m_textStrings[0];
  const float width =
      static_cast<float>(GetStringWidthInPixel(text, m_titleTextBitmapFont, m_titleTextFont));
  return QVRenderString(text, GetTitleTextPosition(inEntry.position, width),
                        GetTitleTextColor(inEntry, inTimeMS), m_titleTextFont,
                        m_titleTextBorderThickness, m_titleTextBorderColor);
}

// Builds one string per line, the first being the topmost; GetClosedCaptionTop relies on that
// order. The time is not used.
std::vector<QVRenderString> QVTNRenderStringParamsManager::GetClosedCaptionRenderStringVector(
    const QVTNGenericTextEntry& inEntry, const int&) const {
  RequireTextCount(inEntry, kClosedCaptionNumTitleTextField,
                   "QVTNRenderStringParamsManager::GetClosedCaptionRenderString, "
                   "inEntry.m_textStrings.size() != kClosedCaptionNumTitleTextField");
  const QVString& caption = inEntry.m_textStrings[0];
  const int total = GetStringWidthInPixel(caption, m_closedCaptionBitmapFont, m_closedCaptionFont);
  std::vector<QVString> lines;
  // A wrap width of 0 means that the caption set-up has not given one, and the text then stays on
  // one line.
  if (m_closedCaptionWrapWidth > 0 && total > m_closedCaptionWrapWidth) {
    SplitStringInEqualWidth(caption, total, m_closedCaptionWrapWidth, lines);
  } else {
    lines.push_back(caption);
  }
  std::vector<QVRenderString> strings;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Each line is measured again because each is centred by its own width. The baselines are one
    // font size apart: from -288 with size 30 the second line goes to -318.
    const int w = GetStringWidthInPixel(lines[i], m_closedCaptionBitmapFont, m_closedCaptionFont);
    const QVVector3f at(static_cast<float>(-(w / 2)),
                        m_closedCaptionOrigin.y -
                            static_cast<float>(i) * static_cast<float>(m_closedCaptionFont.m_size),
                        m_closedCaptionOrigin.z);
    strings.emplace_back(lines[i], at, m_closedCaptionTextColor, m_closedCaptionFont,
                         m_closedCaptionBorderThickness, m_closedCaptionBorderColor);
  }
  return strings;
}

QVLargeRenderObject3D QVTNRenderStringParamsManager::GetLowerThirdBackgroundRenderObject(
    const QVTNGenericTextEntry& inEntry, const int& inTimeMS) const {
  // Works on a copy, so the stored band keeps its colour and can be faded afresh for the next time
  // asked.
  QVLargeRenderObject3D object = m_lowerThirdBackgroundObject;
  object.GetTransform().SetColor(
      WithAlpha(object.GetTransform().GetColor(), GetLowerThirdAlpha(inEntry, inTimeMS, 1.0f)));
  return object;
}

QVLargeRenderObject3D QVTNRenderStringParamsManager::GetTitleTextBackgroundRenderObject(
    const IQVRenderer& inRenderer, const QVTNGenericTextEntry& inEntry, const int&) {
  // The checked at() throws std::out_of_range for an entry without strings; this method makes no
  // call to RequireTextCount.
  const int width = GetStringWidthInPixel(inEntry.m_textStrings.at(0), m_titleTextBitmapFont,
                                          m_titleTextFont);
  // The box is one texture, which the graphics driver refuses past its widest: a box that
  // wide would fail every frame that shows the title. It is drawn transparent, so one cut to
  // that width loses nothing.
  const int widest = inRenderer.GetTextureManager().GetMaxTextureSize();
  // The 40 extra pixels leave 20 on each side of the text. A limit of 0 or less is taken as
  // unknown, and the width is then not cut.
  const int boxWidth = widest > 0 ? std::min(width + 40, widest) : width + 40;
  QVLargeRenderObject3D object;
  auto box = m_titleTextBoxes.find(boxWidth);
  if (box == m_titleTextBoxes.end()) {
    // One box, and one texture, per width for as long as the rendering set-up lasts: a title
    // shown for many frames must not make a texture per frame.
    QVLargeTexturedQuad3D quad;
    QVGraphicsUtils::GetConstColoredQuad(
        inRenderer, boxWidth, 72, m_titleTextBackgroundColor,
        m_titleTextEdgeMaskEnable ? m_titleTextEdgeMaskTextureCoord : kDefaultTextureCoord2D, quad);
    // The key is the width after the cut, so titles of equal width share one box, and all titles
    // beyond the limit share the widest one.
    box = m_titleTextBoxes.emplace(boxWidth, quad).first;
  }
  object.GetLargeTexturedQuad() = box->second;
  const float halfWidth = static_cast<float>(width) * 0.5f;
  const int position = inEntry.position;
  if (position >= 1 && position <= 9) {
    const int x = static_cast<int>(GetTitleTextPosition(position, static_cast<float>(width)).x);
    const int y = static_cast<int>(GetTitleTextY(position));
    // The box is placed by its middle, so half the text width is added to the left end of the
    // text: a title 200 wide at -512 puts the box at -412. The casts drop the fraction and keep
    // the box on whole pixels.
    object.GetTransform().SetTranslation(
        QVVector3f(static_cast<float>(static_cast<int>(halfWidth + static_cast<float>(x))),
                   static_cast<float>(y), 0.0f));
  } else {
    object.GetTransform().SetTranslation(
        QVVector3f(static_cast<float>(static_cast<int>(halfWidth)), 0.0f, 0.0f));
  }
  object.GetTransform().SetColor(WithAlpha(object.GetTransform().GetColor(), 0.0f));
  return object;
}

QVLargeRenderObject3D QVTNRenderStringParamsManager::GetClosedCaptionBackgroundRenderObject() const {
  QVLargeRenderObject3D object = m_closedCaptionBackgroundObject;
  // The caption band has a fixed alpha of 0.7, whatever the time.
  object.GetTransform().SetColor(WithAlpha(object.GetTransform().GetColor(), 0.7f));
  return object;
}

// A band as high as the picture is left out, since its top would push everything else off the
// picture.
float QVTNRenderStringParamsManager::GetLowerThirdTop() const {
  return m_lowerThirdBandIsStrip ? std::max(m_lowerThirdTextTop, m_lowerThirdBandTop)
                                 : m_lowerThirdTextTop;
}

float QVTNRenderStringParamsManager::GetClosedCaptionTop(const std::vector<QVRenderString>& inLines,
                                                         float inLift) const {
  // Without lines the top is the lower edge of the picture, so nothing has to make way for an
  // empty caption.
  float top = inLines.empty() ? -m_outputHeight * 0.5f
                              : inLines.front().m_position.y +
                                    static_cast<float>(m_closedCaptionFont.m_size);
  // The stored band edge is the one from the set-up, so the lift has to be added here, while the
  // lines already contain it. The caller passes the value that LiftClosedCaptionOverLowerThird
  // returned for these lines.
  if (m_closedCaptionBandIsStrip) top = std::max(top, m_closedCaptionBandTop + inLift);
  return top;
}

float QVTNRenderStringParamsManager::LiftClosedCaptionOverLowerThird(
    std::vector<QVRenderString>& ioLines, QVLargeRenderObject3D& ioBackground) const {
  const float bottom = m_closedCaptionBandIsStrip
                           ? std::min(m_closedCaptionTextBottom, m_closedCaptionBandBottom)
                           : m_closedCaptionTextBottom;
  // Leaves a gap of one percent of the height. With a lower-third top of -200, a caption bottom of
  // -300 and a height of 720, the lift is -200 + 7.2 + 300 = 107.2. A caption that is already
  // clear gives 0 and is not moved down.
  const float lift = std::max(0.0f, GetLowerThirdTop() + m_outputHeight * 0.01f - bottom);
  if (lift == 0.0f) return 0.0f;
  // Lines and band move by the same amount, which keeps their spacing. A band that is not a strip
  // stays where it is.
  for (QVRenderString& line : ioLines) line.m_position.y += lift;
  if (m_closedCaptionBandIsStrip) Raise(ioBackground, lift);
  return lift;
}

void QVTNRenderStringParamsManager::LiftTitleTextOver(float inTop, int inPosition,
                                                      QVRenderString& ioTitle,
                                                      QVLargeRenderObject3D& ioBox) const {
  // Only the lower row of GetTitleTextY can collide with what lies at the bottom; titles in the
  // other positions stay put.
  if (inPosition != 3 && inPosition != 4 && inPosition != 9) return;
  const float bottom = TextBottom(ioTitle.m_position.y, ioTitle.m_font.m_size);
  const float lift = std::max(0.0f, inTop + m_outputHeight * 0.01f - bottom);
  if (lift == 0.0f) return;
  ioTitle.m_position.y += lift;
  // The box has to follow the text by the same lift, because it was placed from the unlifted
  // position.
  Raise(ioBox, lift);
}

QVTNRenderEffectParams QVTNRenderStringParamsManager::GetLowerThirdBackgroundEffectParams() const {
  return m_lowerThirdBackgroundEffectParams;
}

QVTNRenderEffectParams QVTNRenderStringParamsManager::GetTitleTextBackgroundEffectParams() const {
  return m_titleTextBackgroundEffectParams;
}

QVTNRenderEffectParams QVTNRenderStringParamsManager::GetClosedCaptionBackgroundEffectParams() const {
  return m_closedCaptionBackgroundEffectParams;
}

QVFontDescriptor QVTNRenderStringParamsManager::GetLowerThirdTitleFontDescriptor() const {
  return m_lowerThirdTitleFont;
}

QVFontDescriptor QVTNRenderStringParamsManager::GetLowerThirdSubTitleFontDescriptor() const {
  return m_lowerThirdSubTitleFont;
}

QVFontDescriptor QVTNRenderStringParamsManager::GetTitleTextFontDescriptor() const {
  return m_titleTextFont;
}

QVFontDescriptor QVTNRenderStringParamsManager::GetClosedCaptionFontDescriptor() const {
  return m_closedCaptionFont;
}

int QVTNRenderStringParamsManager::GetLowerThirdFadeDurationMS() { return m_lowerThirdFadeDurationMS; }

int QVTNRenderStringParamsManager::GetTitleTextFadeDurationMS() { return m_titleTextFadeDurationMS; }

// The durations are static and outlast any instance, so tests need a way back to the initial
// values. These must match the definitions at the top.
void QVTNRenderStringParamsManager::ResetFadeDurationsForTesting() {
  m_lowerThirdFadeDurationMS = 2000;
  m_titleTextFadeDurationMS = 0;
}

// Adds up the advance of each character plus the kerning towards the next one. The fallback
// descriptor supplies the size for characters the font lacks, or for the whole text when there is
// no font.
int QVTNRenderStringParamsManager::GetStringWidthInPixel(const QVString& inText,
                                                         const QVTexturedFont* inFont,
                                                         const QVFontDescriptor& fallback) {
  const std::u16string& text = inText.GetUTF16String();
  // A character without a glyph table entry is drawn from outline fonts; its width is
  // estimated: half the font size, the full size for the wide characters of East Asian
  // scripts (and for a character beyond the 16-bit range, whose pair counts once).
  auto estimated = [&fallback](char16_t unit) {
    // The second half of a surrogate pair counts nothing, as the first half already counted the
    // full size. This test must come first, because these units would also pass the 0x1100 test.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return 0;
    return unit >= 0x1100 ? fallback.m_size : fallback.m_size / 2;
  };
  if (inFont == nullptr) {
    int width = 0;
    // With a size of 30, two Latin letters give 15 + 15 = 30, as much as one wide character.
    for (char16_t unit : text) width += estimated(unit);
    return width;
  }
  const std::map<uint16_t, QVFontCharacterInfo>& glyphs = inFont->m_fontCharacterInfo;
  int width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto glyph = glyphs.find(text[i]);
    if (glyph == glyphs.end()) {
      width += estimated(text[i]);
      continue;
    }
    int kerning = 0;
    // Kerning is looked up only for a following character up to 255, and the last character has
    // none.
    if (i + 1 < text.size() && text[i + 1] <= 255) {
      const auto pair = glyph->second.m_kerning.find(text[i + 1]);
      if (pair != glyph->second.m_kerning.end()) kerning = pair->second;
    }
    width += glyph->second.xadvance + kerning;
  }
  return width;
}

// Cuts by number of characters, not by measured width or at word ends; the pixel widths serve only
// to work out the number of lines.
void QVTNRenderStringParamsManager::SplitStringInEqualWidth(const QVString& inText,
                                                            int inTotalWidth, int inAllowedWidth,
                                                            std::vector<QVString>& outLines) {
  const std::u16string& text = inText.GetUTF16String();
  // A width of 0 would divide by zero below, so such a text stays whole, as does an empty one.
  if (inAllowedWidth <= 0 || text.empty()) {
    outLines.push_back(inText);
    return;
  }
  // Rounds up: 2500 pixels in lines of 1152 need 3 pieces. A text of 100 characters then has a
  // length of 33 per piece.
  const size_t pieces = static_cast<size_t>((inTotalWidth + inAllowedWidth - 1) / inAllowedWidth);
  // At least one character per piece, so that the loop advances even when there are more pieces
  // than characters; it then stops at the end of the text.
  const size_t length = std::max<size_t>(1, text.size() / std::max<size_t>(1, pieces));
  size_t start = 0;
  for (size_t piece = 0; piece < pieces && start < text.size(); ++piece) {
    // The last piece takes what the division left over, here 33, 33 and 34, so no character is
    // lost.
    const size_t count = piece + 1 == pieces ? text.size() - start : length;
    outLines.push_back(QVString(text.substr(start, count)));
    start += count;
  }
}
