// The screen capture over the screen recorder on the virtual display: the capture size, the
// recorder's order, the post-processing events passed to the caller of End, and a recorder
// that cannot start.
#include "tenareccore/recording/QVTNScreenCapture.h"

#include "../QVTNContextFixture.h"

#include "ExpectKey.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "TestEnvironment.h"

#include "QVMediaPublishMetaInfo.h"
#include "QVWin32Testing.h"

#include "QVDShowDevices.h"
#include "dshow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Notes each progress call in the order it comes, so a test can compare the whole sequence that
// End makes and not only that the calls happened.
struct RecordingStatus : IQVTNRecordingEndStatusCallback {
  void ShowConsumerProgress() override { calls.push_back("Show"); }
  bool CheckConsumerProgress() override {
    // True at the first question is what lets the test expect exactly one Check between Show and
    // Hide.
    calls.push_back("Check");
    return true;
  }
  void HideConsumerProgress() override { calls.push_back("Hide"); }
  std::vector<std::string> calls;
};

// Gives each test its own context: a project folder made on disk, a 1280x720 maximum, 10 frames a
// second and audio device -1. A test that needs a microphone selects index 0 itself.
class ScreenCaptureTest : public qvtest::ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    m_folder = qvtest::CurrentTestFolders().temp / "Talk";
    fs::create_directories(m_folder);
    m_context = MakeContext();
    m_context->SetProjectFolder(QVFile(QVPath(m_folder.string())));
    m_context->SetPresentationVideoMaxSize(QVUINTSize(1280, 720));
    m_context->SetPresentationVideoFPS(10);
    m_context->SetSelectedAudioDeviceID(-1);
  }

  QVRefcountedPtr<QVMediaPublishMetaInfo> Meta() {
    return QVRefcountedPtr<QVMediaPublishMetaInfo>(new QVMediaPublishMetaInfo());
  }

  fs::path m_folder;
  // The captures are built from a reference to this context. As locals of the test bodies they are
  // destroyed before it.
  std::unique_ptr<QVTNContext> m_context;
};

// The screen size goes in, and width and height are the capture size expected for the 1280x720
// maximum set in SetUp.
struct SizeCase {
  const char* name;
  int screenWidth;
  int screenHeight;
  unsigned width;
  unsigned height;
};
QV_PRINT_CASE_NAME(SizeCase)

const SizeCase kSizeCases[] = {
    {"twice_the_maximum", 2560, 1440, 1280, 720},
    {"wider_screen_scaled_by_its_height", 1680, 1050, 1152, 720},
    {"taller_screen_scaled_by_its_height", 1024, 768, 960, 720},
    {"smaller_screen_keeps_the_maximum", 800, 600, 1280, 720},
};

class ScreenCaptureSizeTest : public ScreenCaptureTest,
                              public ::testing::WithParamInterface<SizeCase> {};

// The smaller of the two ratios decides. For 1680x1050, 1280/1680 is about 0.762 and 720/1050
// about 0.686, so the height rules and the width becomes 1680 * 720 / 1050 = 1152. An 800x600
// screen fits inside the maximum and gives 1280x720, not its own size or shape.
TEST_P(ScreenCaptureSizeTest, TheScreenIsScaledIntoTheMaximumKeepingItsShape) {
  // Set before the capture is built, so that both the constructor and Start meet this screen size.
  QVWin32SetVirtualDisplaySizeForTesting(GetParam().screenWidth, GetParam().screenHeight);
  QVTNScreenCapture capture(*m_context);
  capture.Start(Meta());
  EXPECT_EQ(GetParam().width, capture.GetCaptureSize().width);
  EXPECT_EQ(GetParam().height, capture.GetCaptureSize().height);
  capture.End(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenCaptureSizeTest, ::testing::ValuesIn(kSizeCases),
                         qvtest::CaseName());

TEST_F(ScreenCaptureTest, TheOrderNamesTheMaximumTheProjectAndTheRecordingsSettings) {
  // A microphone is selected on purpose: the order must still carry -1, because the camera side
  // records the sound.
  m_context->SetSelectedAudioDeviceID(0);
  m_context->SetAudioCaptureInDirectShow(true);  // the camera takes the sound
  QVTNScreenCapture capture(*m_context);
  capture.Start(Meta());
  const QVVideoCaptureCommandData& order = capture.GetCommandDataForTesting();
  // The order carries the full maximum; the size fitted to the screen is read from GetCaptureSize
  // instead.
  EXPECT_EQ(QVIntRect(0, 0, 1280, 720), order.GetCaptureRectangle());
  EXPECT_EQ(0, order.GetCaptureRectangleBorderThickness());
  EXPECT_EQ(-1, order.GetMonitorIndex());
  EXPECT_EQ(-1, order.GetSelectedAudioDeviceID());
  EXPECT_DOUBLE_EQ(10.0, order.GetOutputVideoFPS());
  EXPECT_EQ("presentation_video", order.GetVideoNamePrefix().GetUTF8String());
  EXPECT_EQ(m_folder.string(), order.GetOutputVideoPath().GetPathString().GetUTF8String());
  const QVThumbnailOptions* options = capture.GetThumbnailOptionsForTesting();
  ASSERT_NE(nullptr, options);
  // The order points at the capture's own options object, so a later SetThumbnailOptions shows
  // through this same pointer without a new order.
  EXPECT_EQ(options, order.GetQVThumbnailOptions());
  EXPECT_FALSE(options->m_takeThumbnail);
  EXPECT_TRUE(options->m_thumbnailPath.IsEmpty());
  EXPECT_EQ(154, options->m_thumbnailWidth);
  capture.SetThumbnailOptions(true, QVString("chapter1.jpg"));
  EXPECT_TRUE(options->m_takeThumbnail);
  capture.End(nullptr);
  // The options are gone after End, so the pointer taken above must not be read from here on.
  EXPECT_EQ(nullptr, capture.GetThumbnailOptionsForTesting());
  capture.SetThumbnailOptions(true, QVString("late.jpg"));  // after End: nothing to set
  EXPECT_TRUE(fs::exists(m_folder / "mt" / "presentation_video.rdmp4" / "SubRecordingVideo.mp4"));
}

TEST_F(ScreenCaptureTest, PostProcessingEventsReachTheCallerOfEndOnly) {
  qvtest::LogCapture log;
  QVTNScreenCapture capture(*m_context);
  capture.Start(Meta());
  // The test plays the recorder's part: it calls the static callback itself with the user data
  // that the order carries.
  void* forwarder = capture.GetCommandDataForTesting().GetCallBackUserData();
  QVCallBack check;
  check.m_eventID = 20;
  // Preset to a value other than 0, so that the 0 expected below can only have been written by the
  // callback.
  check.m_reply = 7;
  QVTNScreenCapture::ScreenRecorderEventCallback(check, forwarder);
  EXPECT_EQ(0u, check.m_reply) << "no End in progress";
  for (const uint32_t id : {2u, 4u, 9u, 12u}) {
    QVCallBack other;
    other.m_eventID = id;
    QVTNScreenCapture::ScreenRecorderEventCallback(other, forwarder);
  }
  QVCallBack ignored;
  // Null user data must be tolerated; there is nothing to compare, the call just has to return.
  QVTNScreenCapture::ScreenRecorderEventCallback(ignored, nullptr);

  RecordingStatus status;
  capture.End(&status);
  // An exact match: the events sent before End left no trace here, as the status object is known
  // only from End on.
  EXPECT_EQ((std::vector<std::string>{"Show", "Check", "Hide"}), status.calls);
  const std::string text = log.Text();
  EXPECT_NE(std::string::npos, text.find("default"));
  EXPECT_NE(std::string::npos, text.find("kCBUpdateUIRecordingPostProcessingStarted"));
  EXPECT_NE(std::string::npos, text.find("kCBUpdateUIRecordingEnded"));
}

// A recorder that cannot start is reported at once instead of after the whole talk.
TEST_F(ScreenCaptureTest, ARecorderThatCannotStartRaisesAtOnce) {
  QVTNScreenCapture first(*m_context);
  // Left running, so that the second recorder finds the first still at work and cannot start.
  first.Start(Meta());
  QVTNScreenCapture second(*m_context);
  QV_EXPECT_KEY(second.Start(Meta()), "kQVErrorInternal");
  first.End(nullptr);
}

// The microphone the user chose cannot be opened: the start says so with the microphone's
// key rather than an internal error.
TEST_F(ScreenCaptureTest, AMicrophoneThatCannotOpenRaisesTheMicrophonesKey) {
  QVDShowDeviceDescription microphone = QVDShowDevices::SyntheticMicrophone();
  // The device stays in the list but its path names no PCM, so choosing it works and only opening
  // it fails.
  microphone.source = QVDShowDeviceSource::kALSA;
  microphone.devicePath = "tenarec_no_such_pcm";
  // The list now holds this one device, which makes index 0 select it.
  QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, {microphone});
  m_context->SetSelectedAudioDeviceID(0);
  QVTNScreenCapture capture(*m_context);
  QV_EXPECT_KEY(capture.Start(Meta()), "kQVTNNoMic");
  // The device list is static and would otherwise carry over into later tests.
  QVDShowDevices::ResetForTesting();
}

}  // namespace
