// The camera capture over a recording camera-encoder factory: what the encoder is given,
// the order of its calls, the formats refused, chapter marks and pushed frames.
#include "tenareccore/recording/QVTNCamCapture.h"

#include "../QVTNContextFixture.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "TestEnvironment.h"

#include "QVMediaPublishMetaInfo.h"
#include "QVVideoSampler.h"

#include "QVDShowDevices.h"
#include "dshow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The record lives in the fixture rather than in the encoder, because the capture's End deletes
// the encoder and the tests read the calls afterwards, the last of them being the encoder's own
// "delete".
struct EncoderRecord {
  std::vector<std::string> calls;
  QVString videoPath;
  QVString audioPath;
  QVString camera;
  QVCameraDeviceCapability capability;
  // A non-null start value that must not be dereferenced. It lets a test tell a null handed over
  // by the capture from a factory that was never called.
  QVMediaPublishMetaInfo* videoStarted = reinterpret_cast<QVMediaPublishMetaInfo*>(1);
  std::u16string logPath;
};

// Does no capturing: each call just adds its name to the record, so one vector comparison checks
// both which calls came and their order.
class RecordingEncoder : public IQVCameraEncoder {
 public:
  explicit RecordingEncoder(EncoderRecord& record) : m_record(record) {}
  // Logging the destructor shows that the capture owns the encoder and deletes it after Stop. The
  // record is held by reference, so it must outlive the encoder.
  ~RecordingEncoder() override { m_record.calls.push_back("delete"); }
  void ReadyForCapture() override { m_record.calls.push_back("ReadyForCapture"); }
  void Start() override { m_record.calls.push_back("Start"); }
  void Stop() override { m_record.calls.push_back("Stop"); }

 private:
  EncoderRecord& m_record;
};

class CamCaptureTest : public qvtest::ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    m_context = MakeContext();
    // Creates just "Talk"; the folders below it are left to the capture, which the sound test
    // relies on when it checks that its folder was made.
    std::filesystem::create_directories(qvtest::CurrentTestFolders().temp / "Talk");
    m_context->SetProjectFolder(QVFile(QVPath((qvtest::CurrentTestFolders().temp / "Talk").string())));
    m_context->SetPresenterFile(QVFile(QVPath("presenter_video")));
    m_context->SetHasPresenter(true);
    m_context->SetPresenterVideoMaxSize(QVUINTSize(64, 36));
    m_context->SetSelectedCameraDeviceName(QVString("a synthetic camera"));
    QVCameraDeviceCapability capability;
    capability.m_width = 1280;
    capability.m_height = 720;
    capability.m_fps = 30;
    m_context->SetSelectedCameraDeviceCap(capability);
    // The factory is set through a static function and its lambda holds `this`, so it must be
    // cleared before the fixture goes away.
    QVTNCamCapture::SetEncoderFactoryForTesting(
        [this](const QVString& videoPath, const QVString& audioPath, const QVString& camera,
               const QVCameraDeviceCapability& cap, const QVString&, const QVEncoderParams&,
               QVMediaPublishMetaInfo* videoStarted, QVCaptureQuality&, bool,
               const char16_t* logPath) -> IQVCameraEncoder* {
          // Strings and the capability are copied into the record, so they can be checked after
          // the encoder is gone. videoStarted stays a pointer because the tests compare its
          // address.
          m_encoder.videoPath = videoPath;
          m_encoder.audioPath = audioPath;
          m_encoder.camera = camera;
          m_encoder.capability = cap;
          m_encoder.videoStarted = videoStarted;
          m_encoder.logPath = logPath;
          // Ownership of the raw pointer passes to the capture, which deletes it in End.
          return new RecordingEncoder(m_encoder);
        });
  }
  // Without this a later test's capture would call a lambda whose fixture no longer exists.
  void TearDown() override { QVTNCamCapture::SetEncoderFactoryForTesting(nullptr); }

  QVString LogPath() const {
    return QVString((qvtest::CurrentTestFolders().temp / "qvtn_fixts.txt").string().c_str());
  }

  std::unique_ptr<QVTNContext> m_context;
  EncoderRecord m_encoder;
  QVCaptureQuality m_quality;
};

TEST_F(CamCaptureTest, TheEncoderGetsTheProjectsFilesTheCameraAndTheSharedFlag) {
  QVMediaPublishMetaInfo meta;
  QVTNCamCapture capture(*m_context);
  capture.ReadyForCapture(&meta, m_quality, false, LogPath());
  const std::string project = (qvtest::CurrentTestFolders().temp / "Talk").string();
  // The context was given the bare name "presenter_video"; the capture adds the "mt" folder and
  // the ".wmv" extension.
  EXPECT_EQ(project + "/mt/presenter_video.wmv", m_encoder.videoPath.GetUTF8String());
  EXPECT_TRUE(m_encoder.audioPath.IsEmpty()) << "the microphone goes with the screen";
  EXPECT_EQ("a synthetic camera", m_encoder.camera.GetUTF8String());
  EXPECT_EQ(1280, m_encoder.capability.m_width);
  // The addresses are compared because the encoder has to get the caller's own object, not a copy,
  // for the flag in it to be shared.
  EXPECT_EQ(&meta, m_encoder.videoStarted);
  EXPECT_EQ(LogPath().GetUTF16String(), m_encoder.logPath);
  capture.Start();
  // Marking a chapter leaves no entry among the encoder's calls, as the exact list below shows.
  capture.MarkChapterChange(5000000);
  capture.End(nullptr);
  EXPECT_EQ((std::vector<std::string>{"ReadyForCapture", "Start", "Stop", "delete"}),
            m_encoder.calls);
  QV_EXPECT_KEY(capture.Start(), "kQVErrorInternal");  // nothing left after End
}

TEST_F(CamCaptureTest, SoundWithTheCameraGoesBesideTheScreenRecordingAndNoScreenMeansNoFlag) {
  m_context->SetAudioCaptureInDirectShow(true);
  QVTNCamCapture capture(*m_context);
  capture.ReadyForCapture(nullptr, m_quality, false, LogPath());
  // Despite its extension, "presentation_video.rdmp4" is a folder, and the sound file is put
  // inside it.
  const std::string folder =
      (qvtest::CurrentTestFolders().temp / "Talk" / "mt" / "presentation_video.rdmp4").string();
  EXPECT_EQ(folder + "/SubAudioData.wav", m_encoder.audioPath.GetUTF8String());
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << "made for the encoder";
  // The record started with a non-null pointer, so null here shows that the factory ran and was
  // given null.
  EXPECT_EQ(nullptr, m_encoder.videoStarted);
  capture.End(nullptr);  // without Start: the readied encoder is stopped and deleted
  EXPECT_EQ((std::vector<std::string>{"ReadyForCapture", "Stop", "delete"}), m_encoder.calls);
}

TEST_F(CamCaptureTest, AnMP4FormatIsReadiedWithoutEncoderAndRefusedAtStartOthersAtOnce) {
  qvtest::AssertRecorder asserts;
  m_context->SetPresenterVideoCaptureFormat(kQVVideoResourceTypeMP4);
  QVTNCamCapture capture(*m_context);
  capture.ReadyForCapture(nullptr, m_quality, false, LogPath());
  // For MP4, ReadyForCapture returns normally without asking the factory for an encoder, so the
  // refusal comes no earlier than Start.
  EXPECT_TRUE(m_encoder.calls.empty());
  QV_EXPECT_KEY(capture.Start(), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("kVDRTMP4 for Cam Not supported Currently"));

  // The same capture is readied again after its failed Start. This format is refused in
  // ReadyForCapture itself.
  m_context->SetPresenterVideoCaptureFormat(kQVVideoResourceTypeRDMP4);
  QV_EXPECT_KEY(capture.ReadyForCapture(nullptr, m_quality, false, LogPath()),
                "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("QVTNCamCapture::Start(), unknown output format requested."));
}

// A pushed frame is the presenter video's maximum size in 4-byte pixels (64 x 36 here).
TEST_F(CamCaptureTest, PushedFramesMustHoldAWholeFrame) {
  qvtest::AssertRecorder asserts;
  QVTNCamCapture capture(*m_context);
  capture.ReadyForCapture(nullptr, m_quality, false, LogPath());
  // 64 x 36 pixels of 4 bytes make 9216 bytes, the smallest buffer that is accepted for this size.
  std::vector<unsigned char> whole(64 * 36 * 4, 7);
  QVVideoFrame frame;
  frame.m_pBuffer = whole.data();
  frame.m_size = whole.size();
  EXPECT_EQ(kQVErrSuccess, capture.PushFrame(frame));

  // With 9215 bytes the pointer is valid and the size is not zero, so it is the comparison with a
  // whole frame that refuses it.
  frame.m_size = whole.size() - 1;
  QV_EXPECT_KEY(capture.PushFrame(frame), "kQVTNExceptionInvalidCamBuffer");
  // The size is still 9215, so the null pointer is what meets the condition named in the assert
  // text below.
  frame.m_pBuffer = nullptr;
  QV_EXPECT_KEY(capture.PushFrame(frame), "kQVTNExceptionInvalidCamBuffer");
  EXPECT_TRUE(asserts.Saw("!frame.m_pBuffer || !frame.m_size"));
  capture.End(nullptr);
}

// The camera the user chose cannot be opened: the capture says so with the camera's key
// rather than an internal error.
TEST_F(CamCaptureTest, ACameraThatCannotOpenRaisesTheCamerasKey) {
  QVDShowDeviceDescription camera = QVDShowDevices::SyntheticCamera();
  camera.source = QVDShowDeviceSource::kV4L2;
  // Nothing creates this path in the test's folder, so opening the device fails although the
  // camera is on the device list.
  camera.devicePath = (qvtest::CurrentTestFolders().temp / "video-gone").string();
  QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, {camera});
  // Removes the fixture's recording factory, which would succeed without ever opening a camera.
  QVTNCamCapture::SetEncoderFactoryForTesting(nullptr);
  m_context->SetPresenterVideoCaptureFormat(kQVVideoResourceTypeWMV);
  QVCameraDeviceCapability capability = m_context->GetSelectedCameraDeviceCap();
  capability.m_type = QVCameraDeviceCapability::kRGB24;
  m_context->SetSelectedCameraDeviceCap(capability);
  QVTNCamCapture capture(*m_context);
  QV_EXPECT_KEY(capture.ReadyForCapture(nullptr, m_quality, false, LogPath()), "kQVTNNoCamera");
  // The device list was replaced through a static function, so it has to be put back or the
  // missing camera would stay listed for later tests.
  QVDShowDevices::ResetForTesting();
}

}  // namespace
