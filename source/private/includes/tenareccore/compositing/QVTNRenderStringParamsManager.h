// Turns the timed texts of a project (lower thirds, title texts, closed captions) into what
// the renderer draws: render strings with position, fading colour, font and border, and
// their background objects. Fonts, colours and placement are worked out once per output
// size; the per-frame calls answer for one entry and one playhead time. The video renderer
// owns one; the bitmap fonts it is given belong to the font manager.
#pragma once

#include "tenareccore/model/records/QVTNClosedCaptionInitializationParams.h"
#include "tenareccore/model/timeline/QVTNGenericTextEntry.h"
#include "tenareccore/model/records/QVTNLowerThirdInitializationParams.h"
#include "QVTNRenderEffectParams.h"
#include "tenareccore/model/records/QVTNTitleTextInitializationParams.h"
#include "TenarecCoreExport.h"

#include "QVColor4f.h"
#include "QVFontDescriptor.h"
#include "QVLargeRenderObject3D.h"
#include "QVLargeTexturedQuad3D.h"
#include "QVRenderString.h"
#include "QVString.h"
#include "QVTextureCoord2D.h"
#include "QVTexturedFont.h"
#include "QVUINTSize.h"
#include "QVVector3f.h"

#include <cstdint>
#include <map>
#include <vector>

class IQVRenderer;

class TENARECCORE_EXPORT QVTNRenderStringParamsManager {
 public:
  QVTNRenderStringParamsManager();
  QVTNRenderStringParamsManager(const QVTNRenderStringParamsManager& other);
  QVTNRenderStringParamsManager& operator=(const QVTNRenderStringParamsManager& other);
  ~QVTNRenderStringParamsManager();

  // Each raises "kQVErrorInternal" for a zero output width or height, changing nothing.
  // The fonts may be null; the HD ones are used on exactly 1280 x 720, the SD ones
  // otherwise, unless the settings force outline fonts.
  void InitializeLowerThirdParams(const IQVRenderer& inRenderer, const QVUINTSize& inOutputSize,
                                  const QVTNLowerThirdInitializationParams& params,
                                  QVTexturedFont* inTitleHDFont, QVTexturedFont* inTitleSDFont,
                                  QVTexturedFont* inSubTitleHDFont,
                                  QVTexturedFont* inSubTitleSDFont);
  void InitializeTitleTextParams(const IQVRenderer& inRenderer, const QVUINTSize& inOutputSize,
                                 const QVTNTitleTextInitializationParams& params,
                                 QVTexturedFont* inHDFont, QVTexturedFont* inSDFont);
  void InitializeClosedCaptionParams(const IQVRenderer& inRenderer, const QVUINTSize& inOutputSize,
                                     const QVTNClosedCaptionInitializationParams& params,
                                     QVTexturedFont* inHDFont, QVTexturedFont* inSDFont);

  // Background objects, made whenever the output is set up (textures of the current
  // rendering context). A negative size is logged and leaves the object empty.
  void InitializaLowerThirdBackgroundRenderObject(const IQVRenderer& inRenderer,
                                                  const QVUINTSize& inOutputSize,
                                                  const QVTNLowerThirdInitializationParams& params);
  void InitializeClosedCaptionBackgroundRenderObject(
      const IQVRenderer& inRenderer, const QVUINTSize& inOutputSize,
      const QVTNClosedCaptionInitializationParams& params);
  // Also deletes the title-text boxes kept from earlier frames.
  void InitializeTitleTextBackgroundRenderObject(const IQVRenderer& inRenderer,
                                                 const QVUINTSize& inOutputSize,
                                                 const QVTNTitleTextInitializationParams& params);

  // Per frame. An entry asked for outside its fade window, with a duration of 0 or less or
  // with the wrong number of texts raises "kQVErrorInternal".
  QVRenderString GetLowerThirdTitleRenderString(const QVTNGenericTextEntry& inEntry,
                                                const int& inTimeMS) const;
  QVRenderString GetLowerThirdSubTitleRenderString(const QVTNGenericTextEntry& inEntry,
                                                   const int& inTimeMS) const;
  QVRenderString GetTitleTextRenderString(const QVTNGenericTextEntry& inEntry,
                                          const int& inTimeMS) const;
  // One string per line; captions wider than the wrap width are cut into lines.
  std::vector<QVRenderString> GetClosedCaptionRenderStringVector(
      const QVTNGenericTextEntry& inEntry, const int& inTimeMS) const;
  QVLargeRenderObject3D GetLowerThirdBackgroundRenderObject(const QVTNGenericTextEntry& inEntry,
                                                            const int& inTimeMS) const;
  // The box behind a title text, fully transparent. Boxes are kept by width and reused, so
  // showing a title for many frames makes its texture once.
  QVLargeRenderObject3D GetTitleTextBackgroundRenderObject(const IQVRenderer& inRenderer,
                                                           const QVTNGenericTextEntry& inEntry,
                                                           const int& inTimeMS);
  QVLargeRenderObject3D GetClosedCaptionBackgroundRenderObject() const;
  // Raises a caption's lines and its band (when it is a strip, not the whole picture) so that
  // they clear a lower third shown at the same time (`GetLowerThirdTop`). Nothing moves where
  // the caption is clear of it already. Returns how far it went up.
  float LiftClosedCaptionOverLowerThird(std::vector<QVRenderString>& ioLines,
                                        QVLargeRenderObject3D& ioBackground) const;
  // The top, y from the picture's centre, of a lower third (its band when a strip, else its
  // texts) and of a caption's lines raised by `inLift` (with its band when a strip).
  float GetLowerThirdTop() const;
  float GetClosedCaptionTop(const std::vector<QVRenderString>& inLines, float inLift) const;
  // Raises a title text of the bottom row (places 3, 4 and 9) and its box so that it clears
  // `inTop`, the top of the lower third and caption shown with it; other places stay.
  void LiftTitleTextOver(float inTop, int inPosition, QVRenderString& ioTitle,
                         QVLargeRenderObject3D& ioBox) const;

  QVTNRenderEffectParams GetLowerThirdBackgroundEffectParams() const;
  QVTNRenderEffectParams GetTitleTextBackgroundEffectParams() const;
  QVTNRenderEffectParams GetClosedCaptionBackgroundEffectParams() const;
  QVFontDescriptor GetLowerThirdTitleFontDescriptor() const;
  QVFontDescriptor GetLowerThirdSubTitleFontDescriptor() const;
  QVFontDescriptor GetTitleTextFontDescriptor() const;
  QVFontDescriptor GetClosedCaptionFontDescriptor() const;

  // Fade times of the whole process, set by the last initialisation of their kind.
  static int GetLowerThirdFadeDurationMS();
  static int GetTitleTextFadeDurationMS();
  // Back to 2000 and 0, as in a new process.
  static void ResetFadeDurationsForTesting();

 private:
  float GetLowerThirdAlpha(const QVTNGenericTextEntry& inEntry, const int& inTimeMS,
                           const float& inMaxAlpha) const;
  float GetTitleTextAlpha(const QVTNGenericTextEntry& inEntry, const int& inTimeMS,
                          const float& inMaxAlpha) const;
  QVColor4f GetLowerThirdTitleColor(const QVTNGenericTextEntry& inEntry, const int& inTimeMS) const;
  QVColor4f GetLowerThirdSubTitleColor(const QVTNGenericTextEntry& inEntry,
                                       const int& inTimeMS) const;
  QVColor4f GetTitleTextColor(const QVTNGenericTextEntry& inEntry, const int& inTimeMS) const;
  // The width of the text in the font; without a bitmap font, and for each character the
  // bitmap font lacks (drawn from outlines), an estimate from the size of `fallback` (half
  // the size a character, the full size for wide East Asian characters).
  static int GetStringWidthInPixel(const QVString& inText, const QVTexturedFont* inFont,
                                   const QVFontDescriptor& fallback);
  // Cuts the text into ceil(total / allowed) pieces of equal length (the last takes what is
  // left) and appends them.
  static void SplitStringInEqualWidth(const QVString& inText, int inTotalWidth, int inAllowedWidth,
                                      std::vector<QVString>& outLines);
  // x and y of a title text of width w at its grid position; the origin for other numbers.
  QVVector3f GetTitleTextPosition(int position, float width) const;
  // y of a title text's grid row before rounding to single precision (0 for the middle
  // row and unknown numbers).
  double GetTitleTextY(int position) const;

  QVVector3f m_lowerThirdTitlePosition;
  QVVector3f m_lowerThirdSubTitlePosition;
  QVColor4f m_lowerThirdTitleColor{0.0f, 0.0f, 0.0f, 1.0f};
  QVColor4f m_lowerThirdSubTitleColor{0.0f, 0.0f, 0.0f, 1.0f};
  QVFontDescriptor m_lowerThirdTitleFont;
  QVFontDescriptor m_lowerThirdSubTitleFont;
  uint32_t m_lowerThirdBorderThickness = 0;
  QVColor4f m_lowerThirdBorderColor{0.0f, 0.0f, 0.0f, 1.0f};
  QVLargeRenderObject3D m_lowerThirdBackgroundObject;
  QVTNRenderEffectParams m_lowerThirdBackgroundEffectParams;
  QVVector3f m_closedCaptionOrigin;
  uint32_t m_closedCaptionBorderThickness = 0;
  QVColor4f m_closedCaptionBorderColor{0.0f, 0.0f, 0.0f, 1.0f};
  QVColor4f m_closedCaptionTextColor{0.0f, 0.0f, 0.0f, 1.0f};
  QVFontDescriptor m_closedCaptionFont;
  QVLargeRenderObject3D m_closedCaptionBackgroundObject;
  QVTNRenderEffectParams m_closedCaptionBackgroundEffectParams;
  QVVector3f m_titleTextOrigin;
  QVColor4f m_titleTextColor{0.0f, 0.0f, 0.0f, 1.0f};
  QVColor4f m_titleTextBackgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
  QVFontDescriptor m_titleTextFont;
  uint32_t m_titleTextBorderThickness = 0;
  QVColor4f m_titleTextBorderColor{0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t m_titleTextLeftMargin = 0;
  uint32_t m_titleTextRightMargin = 0;
  uint32_t m_titleTextTopMargin = 0;
  uint32_t m_titleTextBottomMargin = 0;
  QVLargeRenderObject3D m_titleTextBackgroundObject;
  QVTNRenderEffectParams m_titleTextBackgroundEffectParams;
  bool m_titleTextEdgeMaskEnable = false;
  QVTextureCoord2D m_titleTextEdgeMaskTextureCoord{0.0, 0.0, 1.0, 1.0};
  const QVTexturedFont* m_closedCaptionBitmapFont = nullptr;
  const QVTexturedFont* m_titleTextBitmapFont = nullptr;
  // Captions wider than this (pixels; 90 % of the output width) are cut into lines.
  int m_closedCaptionWrapWidth = 0;
  // What a caption shown with a lower third must clear, y from the picture's centre: the top
  // of the lower third's texts and of its band (when a strip), the bottom of the caption's
  // line and of its band (when a strip), and the output height.
  float m_lowerThirdTextTop = 0.0f;
  float m_lowerThirdBandTop = 0.0f;
  bool m_lowerThirdBandIsStrip = false;
  float m_closedCaptionTextBottom = 0.0f;
  float m_closedCaptionBandBottom = 0.0f;
  float m_closedCaptionBandTop = 0.0f;
  bool m_closedCaptionBandIsStrip = false;
  float m_outputHeight = 0.0f;
  // Title-text boxes by box width, each with its texture, made once per rendering set-up.
  std::map<int, QVLargeTexturedQuad3D> m_titleTextBoxes;

  static int m_lowerThirdFadeDurationMS;
  static int m_titleTextFadeDurationMS;
};
