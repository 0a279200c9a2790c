// Lower-third settings (settings keys LOWER_THIRD_*). Font sizes are for a 1280-pixel-wide
// output; rectangles are fractions of the output, 0 to 1.
#pragma once

#include "TenarecCoreExport.h"

#include "QVColor4f.h"
#include "QVTextureCoord2D.h"
#include "QVString.h"

// Groups the title, the subtitle and the background they share as public fields with starting
// values; the font border settings exist once, not per line of text.
class TENARECCORE_EXPORT QVTNLowerThirdInitializationParams {
 public:
  QVTNLowerThirdInitializationParams();
  QVTNLowerThirdInitializationParams(const QVTNLowerThirdInitializationParams& other);
  QVTNLowerThirdInitializationParams& operator=(const QVTNLowerThirdInitializationParams& other);
  ~QVTNLowerThirdInitializationParams();

  // Milliseconds, not the 100-ns ticks of QVTNAnnotationParams: 2000 here would be 20000000 there.
  unsigned m_fadeDurationMS = 2000;
  unsigned m_titleLeftMarginPercentage = 10;
  unsigned m_titleBottomMarginPercentage = 15;
  QVColor4f m_titleColor{1, 1, 1, 1};
  unsigned m_subTitleLeftMarginPercentage = 10;
  // Five points less than the title's 15, with equal left margins, so the subtitle sits lower;
  // change the pair together.
  unsigned m_subTitleBottomMarginPercentage = 10;
  QVColor4f m_subTitleColor{1, 1, 1, 1};
  unsigned m_titleHDFontSize = 26;
  // Relative to a width of 1280 despite the name: in proportion, 20 becomes 30 at 1920.
  unsigned m_subTitleHDFontSize = 20;
  QVString m_titleFontName = "Calibri";
  QVString m_subTitleFontName = "Calibri";
  unsigned m_fontBorderThickness = 5;
  QVColor4f m_fontBorderColor{0, 0, 0, 1};
  QVColor4f m_backgroundColor{0, 0, 0, 1};
  QVTextureCoord2D m_backgroundCoord{0, 0, 1, 1};
  bool m_backgroundEdgeMaskEnable = false;
  QVTextureCoord2D m_backgroundEdgeMaskCoord{0, 0, 1, 1};
  bool m_forceWGLFonts = false;
};
