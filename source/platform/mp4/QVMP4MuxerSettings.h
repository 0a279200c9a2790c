// The container settings record of the MP4 writers. Callers reach it through
// IQVMuxerSettings and test its kind with dynamic_cast; it is copied by value.
#pragma once

#include "IQVMuxerSettings.h"
#include "QVMP4EncoderExport.h"

#include "QVString.h"

#include <cstdint>

class QVMP4ENCODER_EXPORT QVMP4MuxerSettings : public IQVMuxerSettings {
 public:
  QVMP4MuxerSettings();
  ~QVMP4MuxerSettings() override;
  QVMP4MuxerSettings(const QVMP4MuxerSettings&);
  QVMP4MuxerSettings& operator=(const QVMP4MuxerSettings&);

  QVString GetOutputFilePath() const override;

  // The MP4 file written. Its folder must exist; the file appears there only once complete.
  QVString m_outputFilePath;
  QVString m_workingFolderPath;  // carried for the callers; the writers do not use it
  int32_t m_option = 0;          // carried for the callers; the writers do not read it
};
