// The audio details a frame decoder reports. Copied whole by GetMediaDetails.
#pragma once

#include "QVMediaFrameworkExport.h"

#include "QVString.h"

#include <cstdint>

class QVMEDIAFRAMEWORK_EXPORT IQVAudioDecoderData {
 public:
  IQVAudioDecoderData() = default;
  virtual ~IQVAudioDecoderData();
  IQVAudioDecoderData(const IQVAudioDecoderData&) = default;
  IQVAudioDecoderData& operator=(const IQVAudioDecoderData&) = default;

  int32_t m_sampleRate = -1;
  int32_t m_numChannels = -1;
  int64_t m_packetCount = -1;
  double m_durationSec = -1.0;
  bool m_hasAudio = false;
  QVString m_audioFilePath;  // a separate audio file beside the video; empty when none
  int32_t m_bitsPerSample = -1;
  int32_t m_reservedValue = -1;  // part of the record's layout; nothing reads it
  int32_t m_maxPacketSize = -1;  // the largest audio packet, in bytes
  int32_t m_bytesPerSecond = -1;
};
