// Static checks on published and branding videos, answered by the MP4 library.
#pragma once

#include "QVGenericVideoPublisherExport.h"

#include "QVFile.h"

#include <vector>

class QVGENERICVIDEOPUBLISHER_EXPORT QVGenericVideoPublisherUtils {
 public:
  // Whether the animation player can play the file (one H.264 stream, AAC sound only).
  static bool IsGlintSupportedVideo(const QVFile& file);
  static void GetKeyFramePositions(const QVFile& file, std::vector<unsigned>* positions);
  // Bounds of a branding video's length, in seconds.
  static double GetMinimumVideoDuration();
  static double GetMaximumVideoDuration();
  static bool DisableMouseEditing();
};
