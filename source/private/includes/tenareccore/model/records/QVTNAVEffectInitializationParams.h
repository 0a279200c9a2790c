// Audio and video fades of branding clips, recordings and trims (settings keys AUDIO_*,
// VIDEO_* and AV_*).
#pragma once

#include "tenareccore/base/QVTNTypes.h"
#include "QVTNVideoRendererState.h"
#include "TenarecCoreExport.h"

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
  unsigned m_normalFadeDurationMS = 1000;
  unsigned m_crossFadeDurationMS = 200;
};

// Whether a fade mode acts in the video renderer's state: always (0), never (1), only in the
// preview (2: any state but publishing) or only while publishing (3: state 3). The editing
// audio and the composed video read their fades through this one rule.
TENARECCORE_EXPORT bool QVTNFadeApplies(QVTNFadeMode mode, QVTNVideoRendererState state);
