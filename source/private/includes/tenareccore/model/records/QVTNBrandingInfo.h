// The branding of a project: begin and end clips, background, left and right icons.
#pragma once

#include "QVTNBrandingVideoInfo.h"
#include "TenarecCoreExport.h"

#include "QVFile.h"
#include "QVPath.h"
#include "QVString.h"

class IQVTNContext;

class TENARECCORE_EXPORT QVTNBrandingInfo {
 public:
  QVTNBrandingInfo();
  QVTNBrandingInfo(const QVTNBrandingInfo& other);
  QVTNBrandingInfo& operator=(const QVTNBrandingInfo& other);
  ~QVTNBrandingInfo();

  // The files of a context's branding. A value with a folder part is a file of the user's
  // and is returned as it is; a bare theme name resolves below the installed assets, or
  // below the resources folder when the assets lack the file.
  static QVPath GetBackgroundPath(const IQVTNContext& context);
  static QVPath GetBeginBrandingVideoPath(const IQVTNContext& context);
  static QVPath GetEndBrandingVideoPath(const IQVTNContext& context);

  QVTNBrandingVideoInfo m_beginBrandVideo;
  QVTNBrandingVideoInfo m_endBrandVideo;
  bool m_backgroundON = false;
  QVString m_background;  // a theme name or a file path
  bool m_leftBrandIconON = false;
  QVFile m_leftBrandIcon;
  bool m_rightBrandIconON = false;
  QVFile m_rightBrandIcon;
};
