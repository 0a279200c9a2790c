// The presenter's camera recorder: one per recording, made by GetCameraEncoder, driven
// ReadyForCapture -> Start -> Stop and deleted by the caller. Failures throw QVTNException.
#pragma once

#include "QVCaptureQuality.h"
#include "QVEncoderParams.h"
#include "QVWindowsMediaExport.h"

#include "QVCameraDeviceCapability.h"
#include "QVString.h"

class QVMediaPublishMetaInfo;

class QVWINDOWSMEDIA_EXPORT IQVCameraEncoder {
 public:
  virtual void ReadyForCapture() = 0;
  virtual void Start() = 0;
  // Ends the recording and sets the quality bits; may be called again.
  virtual void Stop() = 0;
  virtual ~IQVCameraEncoder() = 0;
};

// Video is recorded when videoPath and videoDevice are both set, audio (to a WAV file) when
// audioPath and audioDevice are. `videoStarted` is the recording's shared meta information,
// whose video-started flag decides which camera frames reach the file; null (a recording
// without screen capture) means the video has always started. It, `quality` and the
// parameters must outlive the encoder. Null only when allocation fails; a failing
// construction throws "kQVErrorInternal" and leaves nothing behind.
QVWINDOWSMEDIA_EXPORT IQVCameraEncoder* GetCameraEncoder(
    const QVString& videoPath, const QVString& audioPath, const QVString& videoDevice,
    const QVCameraDeviceCapability& capability, const QVString& audioDevice,
    const QVEncoderParams& params, QVMediaPublishMetaInfo* videoStarted,
    QVCaptureQuality& quality, bool diagnosticMode, const char16_t* fixTimestampLogPath);

// Whether the Windows Media runtime can be loaded; throws "kQVTNWindowMediaPlayerNotFound"
// when it cannot.
QVWINDOWSMEDIA_EXPORT void CameraEncoderValidateDelayLoadDLLs();
