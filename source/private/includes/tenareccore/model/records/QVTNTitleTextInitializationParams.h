// Title-text settings (settings keys TITLE_TEXT_*). The font size is for a 1280-pixel-wide
// output.
#pragma once

#include "TenarecCoreExport.h"

#include "QVColor4f.h"
#include "QVTextureCoord2D.h"
#include "QVString.h"

// Holds plain public values for drawing title text, preset by initializers and not checked against
// each other here.
class TENARECCORE_EXPORT QVTNTitleTextInitializationParams {
 public:
  QVTNTitleTextInitializationParams();
  QVTNTitleTextInitializationParams(const QVTNTitleTextInitializationParams& other);
  QVTNTitleTextInitializationParams& operator=(const QVTNTitleTextInitializationParams& other);
  ~QVTNTitleTextInitializationParams();

  unsigned m_fadeDurationMS = 0;
  unsigned m_leftMarginPercentage = 10;
  // Left and right together take 10 + 15 = 25 percent, leaving 75. The fields are unsigned, so
  // subtracting margins that add up to more than 100 would wrap to a huge number.
  unsigned m_rightMarginPercentage = 15;
  unsigned m_topMarginPercentage = 10;
  unsigned m_bottomMarginPercentage = 15;
  QVColor4f m_textColor{1, 1, 1, 1};
  // In proportion, 26 at 1280 wide corresponds to 39 at 1920.
  unsigned m_hdFontSize = 26;
  QVString m_fontName = "Calibri";
  unsigned m_fontBorderThickness = 5;
  QVColor4f m_fontBorderColor{0, 0, 0, 1};
  bool m_forceWGLFonts = false;
  bool m_backgroundEdgeMaskEnable = false;
  QVColor4f m_backgroundColor{0, 0, 0, 1};
  QVTextureCoord2D m_backgroundEdgeMaskCoord{0, 0, 1, 1};
};
