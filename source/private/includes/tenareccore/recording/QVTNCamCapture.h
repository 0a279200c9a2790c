// Records the presenter's camera (and the microphone when audio is captured with the
// camera) for one recording: the camera encoder writes the WMV (and WAV) straight into the
// project, while a video sampler beside it collects the recording's chapter marks and takes
// frames a host pushes itself. User-interface thread only.
#pragma once

#include "TenarecCoreExport.h"

#include "QVVideoFrame.h"

#include "IQVCameraEncoder.h"
#include "QVErrorCodeEnum.h"
#include "QVString.h"

#include <cstdint>
#include <functional>
#include <memory>

struct HWND__;
class IQVTNContext;
class IQVTNRecordingEndStatusCallback;
class QVMediaPublishMetaInfo;
class QVVideoSampler;

class IQVTNCamFrameReceiver {
 public:
  virtual QVErrorCodeEnum PushFrame(const QVVideoFrame& frame) = 0;
  virtual ~IQVTNCamFrameReceiver() = default;
};

class TENARECCORE_EXPORT QVTNCamCapture : public IQVTNCamFrameReceiver {
 public:
  // The camera encoder factory (GetCameraEncoder's arguments); tests replace it, and an
  // empty one puts GetCameraEncoder back.
  using EncoderFactory = std::function<IQVCameraEncoder*(
      const QVString& videoPath, const QVString& audioPath, const QVString& videoDevice,
      const QVCameraDeviceCapability& capability, const QVString& audioDevice,
      const QVEncoderParams& params, QVMediaPublishMetaInfo* videoStarted,
      QVCaptureQuality& quality, bool diagnosticMode, const char16_t* fixTimestampLogPath)>;

  explicit QVTNCamCapture(IQVTNContext& context);
  QVTNCamCapture(const QVTNCamCapture&) = delete;
  QVTNCamCapture& operator=(const QVTNCamCapture&) = delete;
  ~QVTNCamCapture() override;

  // Makes the sampler and (for the WMV format) the encoder, and readies the encoder. `meta`
  // is the recording's shared meta information (null without screen capture).
  void ReadyForCapture(QVMediaPublishMetaInfo* meta, QVCaptureQuality& quality,
                       bool diagnosticMode, const QVString& timestampLogPath);
  void Start();
  // Stops and deletes the encoder, then the sampler; `status` is not used.
  void End(IQVTNRecordingEndStatusCallback* status);
  // Stops and deletes the encoder before the recording's end, when the disk reached the
  // margin at which the screen and the sound stop: its file is complete and as long as
  // theirs. End then has no encoder left to stop.
  void StopForFullDisk();
  void MarkChapterChange(uint64_t time);
  // A frame of the presenter video's maximum size in 4-byte pixels; a shorter or empty one
  // raises "kQVTNExceptionInvalidCamBuffer".
  QVErrorCodeEnum PushFrame(const QVVideoFrame& frame) override;

  static void ValidateDelayLoadDLLs();
  static void ShowCameraDevicePropertiesDialog(HWND__* owner, const QVString& deviceName);
  static void ShowAudioDevicePropertiesDialog(HWND__* owner, const QVString& deviceName);

  static void SetEncoderFactoryForTesting(EncoderFactory factory);
  QVVideoSampler* GetSamplerForTesting() const { return m_videoSampler.get(); }

 private:
  std::unique_ptr<QVVideoSampler> m_videoSampler;
  IQVTNContext& m_context;
  std::unique_ptr<IQVCameraEncoder> m_cameraEncoder;
};
