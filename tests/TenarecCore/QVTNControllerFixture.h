// Fixture of the recording controller's tests: recording doubles of the host's interfaces,
// a test clock the screen recorder, the recording clock and the trackers all read, a
// 640 x 360 virtual display, and a camera ("cam", 160 x 90 at 15 frames a second) whose
// encoder records a set number of frames at once, so a recording of any length takes
// moments.
#pragma once

#include "tenareccore/IQVBeaconryCallback.h"
#include "tenareccore/IQVCloudCallback.h"
#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/IQVEICaller.h"
#include "tenareccore/IQVTNHost.h"
#include "tenareccore/IQVTNRecordingEndStatusCallback.h"
#include "tenareccore/recording/QVTN.h"
#include "tenareccore/recording/QVTNCamCapture.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/model/records/QVTNRecordingParams.h"

#include "QVTNContextFixture.h"
#include "QuietListeners.h"

#include "QVCameraDeviceCapability.h"
#include "QVDShowDevices.h"
#include "QVLogger.h"
#include "QVDShowTesting.h"
#include "QVGenericMultiVideoDecoder.h"
#include "QVFaultInjection.h"
#include "QVSnapwellTesting.h"
#include "QVTime.h"
#include "QVWMVCameraEncoder.h"
#include "QVWin32Testing.h"
#include "dshow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace qvtest {

struct RecordingHost : IQVTNHost {
  void OnUnknownException() override {}
  // "key: detail" of each exception reported.
  void OnException(const QVTNException& e) override {
    exceptions.push_back(e.GetReason().GetUTF8String() + ": " + e.GetDetail().GetUTF8String());
  }
  void ShowMsg(const QVString&) override {}
  void OnUpdateRecentProjectsList() override { ++recentListUpdates; }
  void OnProjectPreparationError() override {}
  int recentListUpdates = 0;
  std::vector<std::string> exceptions;
};

struct RecordingBeaconry : IQVBeaconryCallback {
  void ShowOptIn(void*) override {}
  void LogEvent(const char* category, const char* name, const char* value) override {
    events.emplace_back(category, name, value);
  }
  void LogEventGroup(const char*, const char*, const char*, const EventPairs&) override {}
  std::vector<std::tuple<std::string, std::string, std::string>> events;
};

struct RecordingCloudCallback : IQVCloudCallback {
  void OnCloudProjectAdded(const QVTNCloudProject&) override { ++added; }
  void OnCloudProjectUpdated(const QVTNCloudProject&) override { ++updated; }
  void OnCloudProjectDeleted(const QVTNCloudProject&) override {}
  void OnCloudJobUpdated(const QVTNCloudJob&) override {}
  void OnCloudJobDeleted(const QVTNCloudJob&) override {}
  void OnCloudError(const QVTNCloudError&) override {}
  int added = 0;
  int updated = 0;
};

struct RecordingStatus : IQVTNRecordingEndStatusCallback {
  void ShowConsumerProgress() override { calls.push_back("show"); }
  bool CheckConsumerProgress() override {
    calls.push_back("check");
    return true;
  }
  void HideConsumerProgress() override { calls.push_back("hide"); }
  std::vector<std::string> calls;
};

// The real WMV encoder over the test camera, always "started" (it does not wait for the
// screen's first frame), that lets the camera deliver all its frames before it stops.
class WholeTakeEncoder : public IQVCameraEncoder {
 public:
  explicit WholeTakeEncoder(std::unique_ptr<QVWMVCameraEncoder> encoder)
      : m_encoder(std::move(encoder)) {}
  void ReadyForCapture() override { m_encoder->ReadyForCapture(); }
  void Start() override {
    gQVLogger.Log("WholeTakeEncoder::Start()");
    m_encoder->Start();
    m_started = true;
  }
  void Stop() override {
    if (m_started) {
      auto events = QueryInterface<IMediaEventEx>(m_encoder->GetGraph());
      long code = 0;
      events->WaitForCompletion(-1, &code);
      m_started = false;
    }
    m_encoder->Stop();
  }

 private:
  std::unique_ptr<QVWMVCameraEncoder> m_encoder;
  bool m_started = false;
};

inline std::atomic<uint64_t> gControllerNowNS100{0};

class ControllerTest : public ContextTest {
 protected:
  static constexpr uint64_t kSecondNS100 = 10000000;

  void SetUp() override {
    ContextTest::SetUp();
    QVTN::ResetThumbnailCountersForTesting();
    gControllerNowNS100 = 1000 * kSecondNS100;
    QVTime::SetClockForTesting([] { return gControllerNowNS100.load(); });
    QVWin32SetVirtualDisplaySizeForTesting(640, 360);
    QVDShowTesting::SetUnpacedStreamingForTesting(true);
    SetCameraFrames(150);
    QVTNCamCapture::SetEncoderFactoryForTesting(
        [](const QVString& videoPath, const QVString&, const QVString& videoDevice,
           const QVCameraDeviceCapability& capability, const QVString&,
           const QVEncoderParams& params, QVMediaPublishMetaInfo*, QVCaptureQuality& quality,
           bool diagnosticMode, const char16_t* logPath) -> IQVCameraEncoder* {
          return new WholeTakeEncoder(std::make_unique<QVWMVCameraEncoder>(
              videoPath, QVString(), videoDevice, capability, QVString(), params, nullptr,
              quality, diagnosticMode, logPath));
        });
    m_cloud = std::make_unique<QVTNCloudManagerService>(m_cloudCallback, m_handler);
  }
  void TearDown() override {
    m_controllers.clear();
    QVSnapwellResetForTesting();
    QVTNCamCapture::SetEncoderFactoryForTesting(nullptr);
    QVDShowTesting::SetUnpacedStreamingForTesting(false);
    QVTime::SetClockForTesting(nullptr);
  }

  // The camera records this many frames (15 a second) in each recording from now on.
  static void SetCameraFrames(int frames) {
    QVDShowCapabilityEntry mode;
    mode.type = QVDShowMediaTypeValue::Video(MEDIASUBTYPE_RGB24, 160, 90, 24, 666666);
    QVDShowPinDescription pin;
    pin.name = u"Capture";
    pin.category = PIN_CATEGORY_CAPTURE;
    pin.capabilities = {mode};
    QVDShowDeviceDescription camera;
    camera.friendlyName = u"cam";
    camera.pins = {pin};
    camera.frameLimit = frames;
    QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {camera});
  }

  QVTN& MakeController(QVTNAppType type = kQVTNAppTypeStandalone) {
    m_controllers.push_back(std::make_unique<QVTN>(m_host, m_events, m_handler, m_caller,
                                                   m_cloudCallback, m_options, "en_US",
                                                   kQVTNAppModeUI, type, *m_cloud));
    QVTN& controller = *m_controllers.back();
    // Small SD recordings: 640 x 360 at most.
    controller.GetContextForTesting().GetApplicationPreferences().m_captureResolution =
        kQVTNScreenSDCamSD;
    return controller;
  }

  // A recording of the screen into "<temp>/Projects/Talk", nothing else.
  QVTNRecordingParams Params(bool camera = false) const {
    QVTNRecordingParams params;
    params.m_projectName = "Talk";
    params.m_projectLocation = QVString(ProjectsDir().string());
    params.m_presentationCapture = true;
    params.m_presenterCapture = camera;
    params.m_presentationTrackPPT = false;
    params.m_presentationTrackApp = false;
    params.m_audioDeviceID = -1;
    params.m_presentationFPS = 10;
    params.m_projectVideoSize = QVUINTSize(640, 360);
    return params;
  }

  // Starts the prepared recording, lets the clock run and ends it.
  void RecordFor(QVTN& controller, double seconds) {
    controller.Start();
    Advance(seconds);
    controller.End(&m_status);
  }
  // A recording whose end fails at its last step (its script cannot be copied into it),
  // after its media were moved into place.
  void RecordFailingLate(QVTN& controller, const QVTNRecordingParams& params) {
    const std::filesystem::path script = TempDir() / "script.txt";
    std::ofstream(script) << "say hello";
    controller.GetContextForTesting().SetScript(QVString(script.string()));
    controller.ReadyForCapture(params);
    QVFaultInjection::FailForTesting(QVFaultOperation::kFileCopy, -1, "Script.txt");
    controller.Start();
    Advance(4);
    EXPECT_THROW(controller.End(&m_status), QVTNException);
    QVFaultInjection::ResetForTesting();
  }
  static void Advance(double seconds) {
    gControllerNowNS100 += static_cast<uint64_t>(seconds * kSecondNS100);
  }

  // Both media manifests of the project give a frame at `seconds` of the timeline (into a
  // buffer that holds the largest frame a project has), as the player reads them.
  ::testing::AssertionResult TracksPlayAt(double seconds) const {
    std::vector<unsigned char> frame(1280 * 800 * 4);
    for (const char* manifest : {"presentation_video.xml", "presenter_video.xml"}) {
      QVGenericMultiVideoDecoder decoder(QVString(ProjectDir().string()),
                                         QVString((ProjectDir() / manifest).string()),
                                         IQVMediaDecoder::kQVVideoFourCC24Bit,
                                         static_cast<IQVMediaDecoder::QVMediaDecoderMode>(2));
      if (decoder.GetVideoDataAtTime(frame.data(), static_cast<int>(frame.size()), seconds, false,
                                     nullptr) != kQVErrSuccess) {
        return ::testing::AssertionFailure() << manifest << " gives no frame at " << seconds << " s";
      }
    }
    return ::testing::AssertionSuccess();
  }

  std::filesystem::path ProjectsDir() const { return TempDir() / "Projects"; }
  std::filesystem::path ProjectDir() const { return ProjectsDir() / "Talk"; }

  RecordingHost m_host;
  RecordingBeaconry m_events;
  QuietExceptionHandler m_handler;
  QuietEICaller m_caller;
  RecordingCloudCallback m_cloudCallback;
  RecordingStatus m_status;
  std::unique_ptr<QVTNCloudManagerService> m_cloud;
  std::vector<std::unique_ptr<QVTN>> m_controllers;
};

}  // namespace qvtest
