// The AAC settings record of the MP4 writers. Callers reach it through
// IQVAudioEncoderSettings and test its kind with dynamic_cast; it is copied by value. Its
// defaults are the publish PCM format: 44100 Hz, 2 channels, 16 bits per sample.
#pragma once

#include "IQVAudioEncoderSettings.h"
#include "QVMP4EncoderExport.h"

#include <cstdint>

class QVMP4ENCODER_EXPORT QVAACAudioSettings : public IQVAudioEncoderSettings {
 public:
  // What the kind field holds when a recording's sound goes into its MP4 as AAC; any
  // other kind means the recording keeps its sound beside the video ("SubAudioData.wav").
  static constexpr int32_t kKindSoundInMP4 = 2;

  QVAACAudioSettings();
  ~QVAACAudioSettings() override;
  QVAACAudioSettings(const QVAACAudioSettings&);
  QVAACAudioSettings& operator=(const QVAACAudioSettings&);

  // The PCM the writer receives and the AAC stream it writes have the same rate and
  // channels; the writers take 16-bit samples only.
  int32_t m_sampleRate = 44100;
  int32_t m_numChannels = 2;
  int32_t m_bitsPerSample = 16;
  int32_t m_kind = kKindSoundInMP4;
  int32_t m_option = 0;  // carried for the callers; the writers do not read it
  int32_t m_bitRateKbps = 128;
};
