// Records a camera to a WMV file (and a microphone to a WAV file beside it) through a
// filter graph that ends in the Windows Media ASF writer.
#pragma once

#include "IQVCameraEncoder.h"
#include "QVDShowGraphMediaControl.h"
#include "QVWindowsMediaExport.h"
#include "wmsdk.h"

#include <memory>

class QVWINDOWSMEDIA_EXPORT QVWMVCameraEncoder : public IQVCameraEncoder,
                                                 public QVDShowGraphMediaControl {
 public:
  QVWMVCameraEncoder(const QVString& videoPath, const QVString& audioPath,
                     const QVString& videoDevice, const QVCameraDeviceCapability& capability,
                     const QVString& audioDevice, const QVEncoderParams& params,
                     QVMediaPublishMetaInfo* videoStarted, QVCaptureQuality& quality,
                     bool diagnosticMode, const char16_t* fixTimestampLogPath);
  ~QVWMVCameraEncoder() override;
  QVWMVCameraEncoder(const QVWMVCameraEncoder&) = delete;
  QVWMVCameraEncoder& operator=(const QVWMVCameraEncoder&) = delete;

  void ReadyForCapture() override;
  void Start() override;
  void Stop() override;
  // The graph, for inspection.
  const QVComPtr<IGraphBuilder>& GetGraph() const { return m_graph; }

  // Gives the writer a profile with one WMV2 video stream for the capability; the HRESULT
  // of the first failing step. A writer without IConfigAsfWriter keeps its own profile.
  static HRESULT ConfigVideoASFWriter(const QVComPtr<IBaseFilter>& writer,
                                      const QVCameraDeviceCapability& capability,
                                      const QVEncoderParams& params);
  // Adds the video stream (number 1) to the profile; throws "kQVErrorInternal" when no
  // WMV2 format can be found.
  static HRESULT ConfigASFProfileVideoStream(const QVComPtr<IWMProfile>& profile,
                                             const QVCameraDeviceCapability& capability,
                                             const QVEncoderParams& params);
  // 10,000,000 / fps; 666,667 (after an assertion) for 0 frames per second.
  static uint32_t FrameDurationNS100(const QVCameraDeviceCapability& capability);

 private:
  struct MediaTypeDeleter {
    void operator()(AM_MEDIA_TYPE* type) const;
  };
  using MediaTypePtr = std::unique_ptr<AM_MEDIA_TYPE, MediaTypeDeleter>;

  void BuildVideoChain(const QVString& videoPath, const QVString& videoDevice,
                       const QVCameraDeviceCapability& capability, bool withAudio,
                       QVMediaPublishMetaInfo* videoStarted, bool diagnosticMode,
                       const char16_t* fixTimestampLogPath);
  void BuildAudioChain(const QVString& audioPath, const QVString& audioDevice);
  QVComPtr<IBaseFilter> AddNewFilter(const GUID& clsid, const char16_t* name);

  QVComPtr<IGraphBuilder> m_graph;
  QVComPtr<IAmbrelMediaInfo> m_fixTimestamp;
  MediaTypePtr m_videoType;
  MediaTypePtr m_audioType;
  QVCaptureQuality& m_quality;
  // Kept here because the time-stamp filter reads them through pointers while it runs.
  QVEncoderParams m_params;
  int64_t m_frameDropThresholdNS100 = 0;
};
