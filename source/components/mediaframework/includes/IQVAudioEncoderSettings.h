// The audio settings record of a media writer, as the pipeline sees it: passed on to the
// writer unread. The writers' library supplies the concrete records.
#pragma once

#include "QVMediaFrameworkExport.h"

class QVMEDIAFRAMEWORK_EXPORT IQVAudioEncoderSettings {
 public:
  virtual ~IQVAudioEncoderSettings() = default;
};
