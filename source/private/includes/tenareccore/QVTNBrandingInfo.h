// The branding of a project: begin and end clips, background, left and right icons.
#pragma once

#include "QVTNBrandingVideoInfo.h"
#include "TenarecCoreExport.h"

#include "QVFile.h"
#include "QVString.h"

class TENARECCORE_EXPORT QVTNBrandingInfo {
 public:
  QVTNBrandingInfo();
  QVTNBrandingInfo(const QVTNBrandingInfo& other);
  QVTNBrandingInfo& operator=(const QVTNBrandingInfo& other);
  ~QVTNBrandingInfo();

  QVTNBrandingVideoInfo m_beginBrandVideo;
  QVTNBrandingVideoInfo m_endBrandVideo;
  bool m_backgroundON = false;
  QVString m_background;  // a theme name or a file path
  bool m_leftBrandIconON = false;
  QVFile m_leftBrandIcon;
  bool m_rightBrandIconON = false;
  QVFile m_rightBrandIcon;
};
