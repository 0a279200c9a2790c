// Layout settings of the switch-overs (settings keys SWITCH_OVER_*). Percentages are of the
// output frame; rectangles are fractions of the picture, 0 to 1.
#pragma once

#include "TenarecCoreExport.h"

#include "QVTextureCoord2D.h"

// Holds plain public values for placing the two pictures in each layout, preset by initializers;
// no range or sum is enforced here.
class TENARECCORE_EXPORT QVTNTransformInitializationParams {
 public:
  QVTNTransformInitializationParams();
  QVTNTransformInitializationParams(const QVTNTransformInitializationParams& other);
  QVTNTransformInitializationParams& operator=(const QVTNTransformInitializationParams& other);
  ~QVTNTransformInitializationParams();

  unsigned m_switchOverTimeMS = 1000;
  // Signed, unlike the size and margin percentages, so it can hold a depth on either side of zero.
  int m_presenterZPercentage = 10;
  unsigned m_sidePresenterPercentage = 30;
  unsigned m_sidePresenterHorizontalMarginPercentage = 5;
  unsigned m_pipPresenterPercentage = 30;
  unsigned m_pipPresenterHorizontalMarginPercentage = 10;
  unsigned m_pipPresenterTopMarginPercentage = 20;
  unsigned m_presenterRotationAngleDegrees = 0;
  QVTextureCoord2D m_presenterCropCoord{0, 0, 1, 1};
  int m_presentationZPercentage = 5;
  // The default complements the side presenter's: 30 + 70 = 100. Nothing recomputes one when the
  // other changes, so set them as a pair.
  unsigned m_sidePresentationPercentage = 70;
  unsigned m_sidePresentationHorizontalMarginPercentage = 5;
  unsigned m_presentationMinAlphaPercentage = 40;
  unsigned m_presentationRotationAngleDegrees = 0;
  // The default 0 to 1 on both axes keeps the whole picture.
  QVTextureCoord2D m_presentationCropCoord{0, 0, 1, 1};
};
