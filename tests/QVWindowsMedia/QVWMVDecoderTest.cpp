// The WMV decoder over recordings of the synthetic camera: details, the choice between the
// two held frames, stepping and re-seeking, the end of the file, a file cut short and
// misuse.
#include "QVWMVDecoder.h"

#include "CameraRecording.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "MediaProbe.h"

#include "IQVVideoDecoderData.h"

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::ReadFileBytes;
using qvtest::TempPath;

class QVWMVDecoderTest : public qvtest::CameraRecordingFixture {
 protected:
  void SetUp() override {
    CameraRecordingFixture::SetUp();
    m_path = RecordCamera("cam.wmv", 30);
    ReadFrameTimes();
  }

  std::unique_ptr<QVWMVDecoder> Open(IQVMediaDecoder::QVVideoFourCharacterCode fourcc =
                                         IQVMediaDecoder::kQVVideoFourCC24Bit) const {
    return std::make_unique<QVWMVDecoder>(IQVMediaDecoder::QVMediaDecoderMode{2}, QVString(m_path), fourcc);
  }

  // A decoder of `file` (from now on the fixture's file) and its details.
  std::unique_ptr<QVWMVDecoder> OpenWithDetails(const std::filesystem::path& file,
                                                IQVVideoDecoderData* details) {
    m_path = file.string();
    auto decoder = Open();
    EXPECT_EQ(kQVErrSuccess, decoder->GetMediaDetails(details, nullptr));
    return decoder;
  }

  // The frame a decoder gives for a time (ms).
  static std::vector<unsigned char> FrameAt(QVWMVDecoder& decoder, int timeMS,
                                            QVErrorCodeEnum* result = nullptr) {
    std::vector<unsigned char> frame(160 * 90 * 3);
    const QVErrorCodeEnum r = decoder.GetVideoDataAtTime(frame.data(), static_cast<int32_t>(frame.size()),
                                                         static_cast<uint64_t>(timeMS) * 10000, false, nullptr);
    if (result != nullptr) *result = r;
    return frame;
  }
  // Each frame as a fresh decoder serves it at its own time.
  std::vector<unsigned char> Reference(size_t index) const {
    auto decoder = Open();
    return FrameAt(*decoder, m_timesMS[index]);
  }

  // The frame times as the file stores them (whole milliseconds).
  void ReadFrameTimes(size_t frames = 30) {
    m_timesMS.clear();
    QVComPtr<IWMSyncReader> reader;
    ASSERT_EQ(S_OK, WMCreateSyncReader(nullptr, 0, &reader));
    ASSERT_EQ(S_OK, reader->Open(QVString(m_path).GetBuffer()));
    QVComPtr<INSSBuffer> sample;
    QWORD time = 0, duration = 0;
    DWORD flags = 0, output = 0;
    WORD stream = 0;
    while (SUCCEEDED(reader->GetNextSample(1, &sample, &time, &duration, &flags, &output, &stream))) {
      m_timesMS.push_back(static_cast<int>(time / 10000));
    }
    reader->Close();
    ASSERT_EQ(m_timesMS.size(), frames);
  }

  std::string m_path;
  std::vector<int> m_timesMS;
};

TEST_F(QVWMVDecoderTest, DetailsDescribeTheFile) {
  auto decoder = Open();
  IQVVideoDecoderData details;
  EXPECT_EQ(kQVErrSuccess, decoder->GetMediaDetails(nullptr, nullptr));
  ASSERT_EQ(kQVErrSuccess, decoder->GetMediaDetails(&details, nullptr));
  EXPECT_EQ(details.m_bitsPerPixel, 24);
  EXPECT_EQ(details.m_frameSizeBytes, 160 * 90 * 3);
  EXPECT_EQ(details.m_frameRate, 15.0);
  EXPECT_GT(details.m_durationSec, 1.9);
  EXPECT_EQ(details.m_frameCount, static_cast<int64_t>(details.m_durationSec * 15.0));
}

TEST_F(QVWMVDecoderTest, OpeningFailuresRaiseTheInternalError) {
  QV_EXPECT_KEY(Open(IQVMediaDecoder::kQVVideoFourCC32Bit), "kQVErrorInternal");
  m_path = TempPath("missing.wmv").string();
  QV_EXPECT_KEY(Open(), "kQVErrorInternal");
  const std::string bytes = ReadFileBytes(TempPath("cam.wmv"));
  qvtest::WriteFileBytes(TempPath("cut.wmv"), bytes.substr(0, 200));
  m_path = TempPath("cut.wmv").string();
  QV_EXPECT_KEY(Open(), "kQVErrorInternal");
}

TEST_F(QVWMVDecoderTest, TheNearerHeldFrameIsServedAndATieKeepsTheEarlier) {
  // Two neighbouring frames an even number of milliseconds apart, so that a tie exists.
  size_t i = 1;
  while (i + 1 < m_timesMS.size() && (m_timesMS[i + 1] - m_timesMS[i]) % 2 != 0) ++i;
  ASSERT_LT(i + 1, m_timesMS.size());
  const int a = m_timesMS[i];
  const int b = m_timesMS[i + 1];
  const auto frameA = Reference(i);
  const auto frameB = Reference(i + 1);
  ASSERT_NE(frameA, frameB);
  const int middle = (a + b) / 2;
  auto decoder = Open();
  FrameAt(*decoder, a);  // holds a and b
  EXPECT_EQ(FrameAt(*decoder, middle), frameA);
  EXPECT_EQ(FrameAt(*decoder, middle - 1), frameA);
  EXPECT_EQ(FrameAt(*decoder, middle + 1), frameB);
}

TEST_F(QVWMVDecoderTest, ForwardStepsBackwardAndLongMovesReSeek) {
  auto decoder = Open();
  const auto frame10 = Reference(10);
  const auto frame3 = Reference(3);
  const auto frame25 = Reference(25);
  EXPECT_EQ(FrameAt(*decoder, m_timesMS[2]), Reference(2));
  EXPECT_EQ(FrameAt(*decoder, m_timesMS[10]), frame10);   // a step forward
  EXPECT_EQ(FrameAt(*decoder, m_timesMS[3]), frame3);     // backward: the frame on screen then
  EXPECT_EQ(FrameAt(*decoder, m_timesMS[3] + 20), frame3);
  EXPECT_EQ(FrameAt(*decoder, m_timesMS[25]), frame25);   // more than 800 ms ahead
  EXPECT_TRUE(Logged("time taken for SetRange"));
}

TEST_F(QVWMVDecoderTest, TheLastFrameAndTimesPastTheEndReturnTheEndOfTheMedia) {
  auto decoder = Open();
  IQVVideoDecoderData details;
  decoder->GetMediaDetails(&details, nullptr);
  QVErrorCodeEnum result = kQVErrSuccess;
  // The first millisecond whose frame index (time x rate, truncated) is the last one; the
  // file's own time of that frame is rounded to a millisecond and may fall just before it.
  const int lastIndexMS = static_cast<int>((details.m_frameCount - 1) * 1000 + 14) / 15;
  ASSERT_GE(lastIndexMS, m_timesMS.back());
  const auto last = FrameAt(*decoder, lastIndexMS, &result);
  EXPECT_EQ(result, kQVErrEndOfMedia);
  EXPECT_EQ(last, Reference(m_timesMS.size() - 1));
  FrameAt(*decoder, m_timesMS[5], &result);
  EXPECT_EQ(result, kQVErrSuccess);
  // Beyond the duration nothing is fetched: the frame on screen stays.
  const auto beyond = FrameAt(*decoder, static_cast<int>(details.m_durationSec * 1000) + 500, &result);
  EXPECT_EQ(result, kQVErrEndOfMedia);
  EXPECT_EQ(beyond, Reference(5));
}

TEST_F(QVWMVDecoderTest, AFileCutShortGivesTheFramesThatAreThere) {
  // Half of a recording, as a copy that stopped or a full disk leaves it: its header still
  // promises the whole length, and the index at the end is gone.
  const std::filesystem::path cut = TempPath("cut.wmv");
  const std::string bytes = ReadFileBytes(TempPath("cam.wmv"));
  qvtest::WriteFileBytes(cut, bytes.substr(0, bytes.size() / 2));
  const size_t kept = qvtest::FrameTimes(cut).size();  // what FFmpeg's own tool reads
  ASSERT_GE(kept, 6u);
  ASSERT_LT(kept, m_timesMS.size());
  const size_t last = kept - 1;

  // Forward, a long jump, backward and a step, each against the intact file's frame.
  const size_t order[] = {2, last - 1, 1, 0, last / 2};
  std::vector<std::vector<unsigned char>> expected;
  for (size_t index : order) expected.push_back(Reference(index));
  const std::vector<unsigned char> black(160 * 90 * 3, 0);

  IQVVideoDecoderData details;
  auto decoder = OpenWithDetails(cut, &details);
  EXPECT_EQ(details.m_frameCount, static_cast<int64_t>(kept));
  QVErrorCodeEnum result = kQVErrFailed;
  for (size_t i = 0; i < std::size(order); ++i) {
    SCOPED_TRACE("frame " + std::to_string(order[i]));
    ASSERT_NE(expected[i], black);
    EXPECT_EQ(FrameAt(*decoder, m_timesMS[order[i]] + 2, &result), expected[i]);
    EXPECT_EQ(result, kQVErrSuccess);
  }
  // The last frame that is there ends the media (from the first millisecond whose frame
  // index is the last), and so does the first time the file lost. The cut went through
  // that frame's packet, so it is shown as the codec conceals it.
  const int lastIndexMS = static_cast<int>(last * 1000 + 14) / 15;
  const auto shown = FrameAt(*decoder, lastIndexMS, &result);
  EXPECT_EQ(result, kQVErrEndOfMedia);
  EXPECT_NE(shown, black);
  EXPECT_EQ(FrameAt(*decoder, m_timesMS[last + 1], &result), shown);
  EXPECT_EQ(result, kQVErrEndOfMedia);
}

// A camera recording as a killed process leaves it: the file still under its working name,
// its header never completed (no sizes, no duration) and no index. It reads up to its last
// complete packet, each frame as the finished recording has it.
TEST_F(QVWMVDecoderTest, ARecordingKilledBeforeItsEndReadsUpToItsLastCompletePacket) {
  SetCameras({Camera(u"cam", MEDIASUBTYPE_RGB24, 160, 90, 666666, 150)});
  auto encoder = MakeEncoder("live.wmv", "", QVString("cam"),
                             Capability(QVCameraDeviceCapability::kRGB24, 160, 90, 15), QVString());
  encoder->ReadyForCapture();
  encoder->Start();
  WaitForEndOfStreams(*encoder);
  const std::filesystem::path killed = TempPath("killed.wmv");
  std::filesystem::copy_file(TempPath("live.wmv.partial"), killed);
  encoder->Stop();

  const size_t kept = qvtest::FrameTimes(killed).size();  // what FFmpeg's own tool reads
  ASSERT_GE(kept, 100u) << "at most the muxer's last buffer is lost";
  ASSERT_LE(kept, 150u);
  m_path = TempPath("live.wmv").string();
  ASSERT_NO_FATAL_FAILURE(ReadFrameTimes(150));
  const size_t last = kept - 1;
  const std::vector<unsigned char> expected = Reference(last - 1);

  IQVVideoDecoderData details;
  auto decoder = OpenWithDetails(killed, &details);
  EXPECT_GE(details.m_frameCount, static_cast<int64_t>(last));
  QVErrorCodeEnum result = kQVErrFailed;
  EXPECT_EQ(FrameAt(*decoder, m_timesMS[last - 1] + 2, &result), expected);
  EXPECT_EQ(result, kQVErrSuccess);
}

TEST_F(QVWMVDecoderTest, TheTopOfThePictureComesFirst) {
  // The synthetic camera paints green rising from top to bottom and red from left to right,
  // first row first: the top-left quarter is the dark one.
  auto decoder = Open();
  const auto frame = FrameAt(*decoder, 0);
  auto at = [&](int x, int y, int channel) { return static_cast<int>(frame[(y * 160 + x) * 3 + channel]); };
  EXPECT_LT(at(20, 10, 1), 60);
  EXPECT_GT(at(20, 80, 1), 190);
  EXPECT_LT(at(10, 20, 2), 60);
  EXPECT_GT(at(150, 20, 2), 190);
}

TEST_F(QVWMVDecoderTest, MisuseIsReported) {
  auto decoder = Open();
  qvtest::AssertRecorder asserts;
  std::vector<unsigned char> frame(160 * 90 * 3);
  int marker = 0;
  QV_EXPECT_KEY(decoder->GetVideoDataAtTime(frame.data(), static_cast<int32_t>(frame.size()), 0, false,
                                            reinterpret_cast<IQVMouseHighlightData*>(&marker)),
                "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("Didnt expect overlayData in GetVideoDataAtTime"));
  QV_EXPECT_KEY(decoder->GetVideoDataAtTime(frame.data(), 100, 0, false, nullptr), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("Insufficient buffer"));
  QV_EXPECT_KEY(decoder->GetVideoDataAtTime(nullptr, 100, 0, false, nullptr), "kQVErrorInternal");

  int32_t got = 7;
  EXPECT_EQ(kQVErrEndOfMedia, decoder->GetNextAudioData(frame.data(), 10, got));
  EXPECT_EQ(got, 0);
  EXPECT_EQ(kQVErrFailed, decoder->GetCtrlKeyData(nullptr));
  EXPECT_TRUE(asserts.Saw("QVWMVDecoder::GetCtrlKeyData(), Not implemented."));
  EXPECT_EQ(kQVErrFailed, decoder->EnterPreviewMode({}));
  EXPECT_EQ(0, decoder->IsInPreviewMode());

  IQVMediaControl* control = dynamic_cast<IQVMediaControl*>(static_cast<IQVMediaDecoder*>(decoder.get()));
  ASSERT_NE(control, nullptr);
  control->SetParam(1, 0);  // the current mode: nothing changes
  EXPECT_EQ(FrameAt(*decoder, m_timesMS[4]), Reference(4));
  QV_EXPECT_KEY(control->SetParam(7, 0), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("QVWMVDecoder::SetParam: Not implemented parameter"));
}

}  // namespace
