// One branding clip: an installed theme name, or a file path when the value has a folder part.
#pragma once

#include "TenarecCoreExport.h"

#include "QVString.h"

class TENARECCORE_EXPORT QVTNBrandingVideoInfo {
 public:
  QVTNBrandingVideoInfo();
  QVTNBrandingVideoInfo(const QVTNBrandingVideoInfo& other);
  QVTNBrandingVideoInfo& operator=(const QVTNBrandingVideoInfo& other);
  ~QVTNBrandingVideoInfo();

  bool m_on = false;
  unsigned m_durationMS = 0;
  QVString m_value;
};
