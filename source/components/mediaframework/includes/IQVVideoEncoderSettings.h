// The video settings record of a media writer, as the pipeline sees it. The writers'
// library supplies the concrete records; the encoder filter reads only the frame rate.
#pragma once

#include "QVMediaFrameworkExport.h"

class QVMEDIAFRAMEWORK_EXPORT IQVVideoEncoderSettings {
 public:
  virtual ~IQVVideoEncoderSettings() = default;
  // Frames per second.
  virtual double GetFrameRate() const = 0;
};
