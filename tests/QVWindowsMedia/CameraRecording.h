// Recordings made with the camera encoder from the layer's synthetic devices, for the
// tests of the encoder, the WMV decoder and the audio extractor.
#pragma once

#include "IQVCameraEncoder.h"
#include "QVWMVCameraEncoder.h"

#include "DShowFixture.h"

#include <memory>
#include <string>

namespace qvtest {

class CameraRecordingFixture : public DShowFixture {
 protected:
  void SetUp() override {
    DShowFixture::SetUp();
    QVDShowTesting::SetUnpacedStreamingForTesting(true);
  }

  // A camera with one RGB24 mode delivering `frames` frames, and a microphone delivering
  // `blocks` tenths of a second.
  static QVDShowDeviceDescription Camera(const std::u16string& name, const GUID& subtype, int width,
                                  int height, REFERENCE_TIME frameDuration, int frames) {
    QVDShowDeviceDescription camera = Device(name, {CapturePin({Mode(subtype, width, height, frameDuration)})});
    camera.frameLimit = frames;
    return camera;
  }
  static QVDShowDeviceDescription Microphone(int blocks) {
    QVDShowDeviceDescription mic = Device(u"mic", {CapturePin({AudioMode(44100, 16, 2)})});
    mic.frameLimit = blocks;
    return mic;
  }
  static QVCameraDeviceCapability Capability(QVCameraDeviceCapability::VideoFormat type, int width,
                                             int height, int fps) {
    QVCameraDeviceCapability capability;
    capability.m_type = type;
    capability.m_width = width;
    capability.m_height = height;
    capability.m_fps = fps;
    return capability;
  }

  std::unique_ptr<QVWMVCameraEncoder> MakeEncoder(const std::string& video, const std::string& audio,
                                                  const QVString& camera,
                                                  const QVCameraDeviceCapability& capability,
                                                  const QVString& microphone,
                                                  QVMediaPublishMetaInfo* started = nullptr) {
    return std::make_unique<QVWMVCameraEncoder>(
        video.empty() ? QVString() : QVString(TempPath(video).string()),
        audio.empty() ? QVString() : QVString(TempPath(audio).string()), camera, capability,
        microphone, m_params, started, m_quality, false, u"");
  }

  // Records `frames` frames of 160x90 at 15 per second from "cam" into `name`.
  std::string RecordCamera(const std::string& name, int frames = 45) {
    SetCameras({Camera(u"cam", MEDIASUBTYPE_RGB24, 160, 90, 666666, frames)});
    auto encoder = MakeEncoder(name, "", QVString("cam"),
                               Capability(QVCameraDeviceCapability::kRGB24, 160, 90, 15), QVString());
    encoder->ReadyForCapture();
    encoder->Start();
    WaitForEndOfStreams(*encoder);
    encoder->Stop();
    return TempPath(name).string();
  }

  // The sources stop delivering after their frame limit; the graph then completes.
  static void WaitForEndOfStreams(QVWMVCameraEncoder& encoder) {
    auto events = QueryInterface<IMediaEventEx>(encoder.GetGraph());
    long code = 0;
    events->WaitForCompletion(-1, &code);
  }

  QVEncoderParams m_params;
  QVCaptureQuality m_quality;
};

}  // namespace qvtest
