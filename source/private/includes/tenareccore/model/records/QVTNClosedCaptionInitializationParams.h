// Closed-caption settings (settings keys CLOSED_CAPTION_*). The font size is for a
// 1280-pixel-wide output.
#pragma once

#include "TenarecCoreExport.h"

#include "QVColor4f.h"
#include "QVTextureCoord2D.h"
#include "QVString.h"

// Carries the look of captions as public fields that start from the initializers here. Assigning a
// field checks nothing, and the margins are unsigned, so a negative number wraps to a huge one.
class TENARECCORE_EXPORT QVTNClosedCaptionInitializationParams {
 public:
  QVTNClosedCaptionInitializationParams();
  QVTNClosedCaptionInitializationParams(const QVTNClosedCaptionInitializationParams& other);
  QVTNClosedCaptionInitializationParams& operator=(const QVTNClosedCaptionInitializationParams& other);
  ~QVTNClosedCaptionInitializationParams();

  unsigned m_leftMarginPercentage = 10;
  unsigned m_bottomMarginPercentage = 15;
  unsigned m_fontBorderThickness = 5;
  QVColor4f m_fontBorderColor{0, 0, 0, 1};
  QVColor4f m_fontColor{0, 0, 0, 1};
  QVString m_fontName = "Calibri";
  // Scaled in proportion to the width, 26 becomes 39 on a 1920-pixel-wide output.
  unsigned m_fontSize = 26;
  QVColor4f m_backgroundColor{0, 0, 0, 1};
  QVTextureCoord2D m_backgroundCoord{0, 0, 1, 1};
  bool m_backgroundEdgeMaskEnable = false;
  // Starts as the full rectangle, so m_backgroundEdgeMaskEnable can be turned on alone.
  QVTextureCoord2D m_backgroundEdgeMaskCoord{0, 0, 1, 1};
  bool m_forceWGLFonts = false;
};
