// The container settings record of a media writer, as the pipeline sees it. The writers'
// library supplies the concrete records; the encoder filter reads only the output path.
#pragma once

#include "QVMediaFrameworkExport.h"

#include "QVString.h"

class QVMEDIAFRAMEWORK_EXPORT IQVMuxerSettings {
 public:
  virtual ~IQVMuxerSettings() = default;
  // The file the writer produces.
  virtual QVString GetOutputFilePath() const = 0;
};
