// Audio and video fades of branding clips, recordings and trims (settings keys AUDIO_*,
// VIDEO_* and AV_*).
#pragma once

#include "QVTNTypes.h"
#include "TenarecCoreExport.h"

// Holds fade modes and lengths as public members whose initializers supply the defaults: branding
// clips and recordings have a fade mode other than kQVTNFadeNever, while trim cross-fades start
// with exactly that.
class TENARECCORE_EXPORT QVTNAVEffectInitializationParams {
 public:
  QVTNAVEffectInitializationParams();
  QVTNAVEffectInitializationParams(const QVTNAVEffectInitializationParams& other);
  QVTNAVEffectInitializationParams& operator=(const QVTNAVEffectInitializationParams& other);
  ~QVTNAVEffectInitializationParams();

  QVTNFadeMode m_audioBrandingFadeMode = kQVTNFadePublishOnly;
  QVTNFadeMode m_audioRecordingFadeMode = kQVTNFadePublishOnly;
  QVTNFadeMode m_audioTrimCrossFadeMode = kQVTNFadeNever;
  QVTNFadeMode m_videoBrandingFadeMode = kQVTNFadeAlways;
  QVTNFadeMode m_videoRecordingFadeMode = kQVTNFadeAlways;
  QVTNFadeMode m_videoTrimCrossFadeMode = kQVTNFadeNever;
  // Both lengths are in milliseconds: one second for the normal fade, a fifth of that for the
  // cross-fade.
  unsigned m_normalFadeDurationMS = 1000;
  unsigned m_crossFadeDurationMS = 200;
};
