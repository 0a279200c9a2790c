// The transcoder over recordings made by the project's own recorded-MP4 writer (160 × 90,
// 2 s at 30 fps with 2 s of sound inside), its outputs read back with ffprobe and ffmpeg.
#include "../QVMP4Encoder/MP4TestMedia.h"
#include "DecoderTestMedia.h"
#include "MediaProbe.h"

#include "QVAudioSampler.h"
#include "QVGenericVideoPublisher.h"
#include "QVVideoSampler.h"
#include "QVVideoTranscoder.h"

#include "IQVGeneralProgressCallBack.h"

#include "AssertRecorder.h"
#include "NamedCases.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Recording and output share this size, so pixel positions in the painted picture hold in the
// decoded one too.
constexpr int kFrameWidth = 160;
constexpr int kFrameHeight = 90;

// Records the progress; asks to cancel after `cancelAfter` questions; runs `onQuestion`
// on each question (to re-enter the transcoder while it runs).
class RecordingProgress : public IQVGeneralProgressCallBack {
 public:
  // Joins the arguments into one string that tests can compare, with the flag printed as 0 or 1,
  // as in "Start kQVVideoTranscodingProgress 1000 1".
  void Start(const QVString& key, int32_t maximum, bool flag) override {
    calls.push_back("Start " + key.GetUTF8String() + " " + std::to_string(maximum) + " " +
                    std::to_string(flag));
  }
  void Notify(const QVString&, int32_t) override {}
  void SetProgress(int32_t progress) override { values.push_back(progress); }
  IQVGeneralProgressCallBack* Clone() override { return nullptr; }
  int32_t GetProgress() override { return values.empty() ? 0 : values.back(); }
  // Stored as "Close" whatever the key and flag are, so a test sees that the call came but not its
  // arguments.
  void NotifyFlag(const QVString&, bool) override { calls.push_back("Close"); }
  void Reset() override { calls.push_back("Reset"); }
  bool IsCancelled() override {
    // The hook runs before the counter goes up, so it sees the number of questions already
    // answered: 0 on the first call, 3 on the fourth.
    if (onQuestion) onQuestion();
    // With cancelAfter at 20 the first 20 questions get false and the 21st gets true, as does
    // every later one.
    return ++questions > cancelAfter;
  }
  void Extension1() override {}
  void Extension2() override {}

  int cancelAfter = 1 << 30;
  int questions = 0;
  std::function<void()> onQuestion;
  std::vector<std::string> calls;
  std::vector<int32_t> values;
};

// Gives each test an input folder, an empty output folder and one transcoder. The transcoder is
// shared by all runs within a test, so a busy state left by one run would show in the next.
class TranscoderTest : public qvtest::TestHome {
 protected:
  TranscoderTest() {
    recording = TempDir() / "rec";
    fs::create_directories(recording);
    outFolder = TempDir() / "out";
    fs::create_directories(outFolder);
    // Set before the muxer settings below, which take their path from it.
    output = outFolder / "talk.mp4";
    video = qvtest::VideoSettings(kFrameWidth, kFrameHeight, 30.0);
    muxer = qvtest::MuxerSettings(output);
  }

  // A recording of 60 top-down frames with its sound inside, written through the
  // publisher's recording type.
  void WriteRecording() {
    // The publisher is given pointers to both samplers, so they are declared first and destroyed
    // after it.
    QVVideoSampler videoSampler(QVUINTSize(kFrameWidth, kFrameHeight), 32);
    QVAudioSampler audioSampler(16, 2, 44100);
    QVGenericVideoPublisher publisher(&videoSampler, &audioSampler);
    QVH264VideoSettings recVideo = qvtest::VideoSettings(kFrameWidth, kFrameHeight, 30.0);
    QVMP4MuxerSettings recMuxer = qvtest::MuxerSettings(recording / "SubRecordingVideo.mp4");
    QVAACAudioSettings recAudio;
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with an
    // incomplete recording.
    ASSERT_EQ(kQVErrSuccess,
              publisher.StartConversion(QVGenericVideoPublisher::kTNMP4Capture, &recVideo,
                                        &recMuxer, &recAudio,
                                        QVRefcountedPtr<QVMediaPublishMetaInfo>(
                                            new QVMediaPublishMetaInfo())));
    std::vector<uint8_t> picture = qvtest::QuarterMarkedFrame(kFrameWidth, kFrameHeight, 32, false);
    // One video frame's worth of sound: 44100 / 30 = 1470 sample frames, or 5880 bytes of 16-bit
    // stereo. Sixty pushes make 88200 sample frames, exactly 2 s.
    std::vector<uint8_t> pcm = qvtest::TonePCM(44100 / 30, 2, 44100, 0.5);
    for (int i = 0; i < 60; ++i) {
      // Times are in 100 ns units and begin at 0.1 s, not at zero. The step is the integer 333333,
      // which puts the last frame at 1000000 + 59 * 333333 = 20666647.
      const uint64_t time = 1000000 + i * (10000000 / 30);
      videoSampler.PushBitmap(picture.data(), static_cast<uint32_t>(picture.size()), time, false);
      audioSampler.PushSoundData(pcm.data(), static_cast<uint32_t>(pcm.size()), time, 1.0f);
    }
    ASSERT_EQ(kQVErrSuccess, publisher.EndConversion(false));
  }

  // The input handed over is the folder that holds SubRecordingVideo.mp4, not the file itself. A
  // null `withAudio` asks for video alone, and a null `progress` runs without reports or a way to
  // cancel.
  QVErrorCodeEnum Run(IQVAudioEncoderSettings* withAudio, IQVGeneralProgressCallBack* progress,
                      QVVideoTranscoder::VideoTypeEnum kind = QVVideoTranscoder::kRecordedMP4) {
    return transcoder.StartTranscoding(kind, QVVideoTranscoder::kH264AACMP4,
                                       QVString(recording.string()), QVString(output.string()),
                                       &video, withAudio, &muxer, progress);
  }

  fs::path recording;
  fs::path outFolder;
  fs::path output;
  QVH264VideoSettings video;
  QVMP4MuxerSettings muxer;
  QVAACAudioSettings audio;
  QVVideoTranscoder transcoder;
  qvtest::AssertRecorder asserts;
};

TEST_F(TranscoderTest, ARecordingBecomesAnUprightH264AACFile) {
  WriteRecording();
  RecordingProgress progress;
  ASSERT_EQ(kQVErrSuccess, Run(&audio, &progress));
  EXPECT_FALSE(transcoder.IsBusy());
  EXPECT_EQ((std::vector<std::string>{"video", "audio"}), qvtest::StreamTypes(output));
  EXPECT_EQ("h264", qvtest::ProbeStream(output, "v:0")["codec_name"]);
  EXPECT_EQ("aac", qvtest::ProbeStream(output, "a:0")["codec_name"]);
  const int frames = std::stoi(qvtest::ProbeStream(output, "v:0")["nb_frames"]);
  // One frame a slot up to one frame past the recording's end (its last frame repeats).
  EXPECT_GE(frames, 60);
  EXPECT_LE(frames, 63);
  const std::vector<uint8_t> picture = qvtest::DecodeFrameRGB(output, 30);
  // The red quarter spans x below 80 and y below 45, so (10, 10) is red and (10, 80) is grey. A
  // picture turned upside down would fail both checks.
  EXPECT_TRUE(qvtest::IsRed(qvtest::PixelAt(picture, kFrameWidth, 10, 10)));
  EXPECT_FALSE(qvtest::IsRed(qvtest::PixelAt(picture, kFrameWidth, 10, kFrameHeight - 10)));
  // Halved because the stereo samples are interleaved. The bound below is 83790 sample frames, 1.9
  // s of the 2 s recorded, which leaves room for a small loss at the ends.
  const size_t soundFrames = qvtest::DecodeAudioS16(output).size() / 2;
  EXPECT_GE(soundFrames, 44100u * 19 / 10);

  ASSERT_FALSE(progress.values.empty());
  EXPECT_LE(*std::max_element(progress.values.begin(), progress.values.end()), 1000);
  EXPECT_EQ(1000, progress.values.back());
  // Compares the whole list, so an extra, missing or reordered call fails. Progress values are
  // kept apart in `values` and don't appear here.
  EXPECT_EQ((std::vector<std::string>{"Reset", "Start kQVVideoTranscodingProgress 1000 1",
                                      "Close"}),
            progress.calls);
}

TEST_F(TranscoderTest, WithoutAudioSettingsTheVideoAlone) {
  WriteRecording();
  ASSERT_EQ(kQVErrSuccess, Run(nullptr, nullptr));
  EXPECT_EQ((std::vector<std::string>{"video"}), qvtest::StreamTypes(output));
}

TEST_F(TranscoderTest, ARecordingWithoutSoundGivesTheVideoAlone) {
  qvtest::WriteRecording(recording, 20);  // 2 s at 10 fps, its sound not inside
  // Audio settings are passed on purpose: a recording without sound must still succeed instead of
  // failing for want of a track.
  ASSERT_EQ(kQVErrSuccess, Run(&audio, nullptr));
  EXPECT_EQ((std::vector<std::string>{"video"}), qvtest::StreamTypes(output));
}

TEST_F(TranscoderTest, ACancelLeavesNoFile) {
  WriteRecording();
  RecordingProgress progress;
  progress.cancelAfter = 20;
  EXPECT_EQ(kQVErrCancelled, Run(&audio, &progress));
  EXPECT_FALSE(fs::exists(output));
  // Looks at the whole folder, so a partial file left under some other name is caught as well.
  EXPECT_TRUE(qvtest::FolderNames(outFolder).empty());
  EXPECT_FALSE(transcoder.IsBusy());
}

TEST_F(TranscoderTest, ASecondRunWhileBusyIsRefused) {
  WriteRecording();
  RecordingProgress progress;
  // Starts as success so that the check for kQVErrFailed also fails if the inner run never takes
  // place.
  QVErrorCodeEnum inner = kQVErrSuccess;
  progress.onQuestion = [&] {
    // The count is 3 during a single question, so the inner run happens once, while the outer one
    // is still waiting for its answer. The inner run has no progress object and can't re-enter
    // through this hook.
    if (progress.questions == 3) inner = Run(&audio, nullptr);
  };
  EXPECT_EQ(kQVErrSuccess, Run(&audio, &progress));
  EXPECT_EQ(kQVErrFailed, inner);
  EXPECT_TRUE(asserts.Saw("Another Transcoding is going on"));
  // Not busy afterwards: it runs again.
  EXPECT_EQ(kQVErrSuccess, Run(nullptr, nullptr));
}

struct CheckCase {
  const char* name;
  bool inputExists;
  const char* outputPath;  // null: the fixture's output
  bool nullVideo;
  int kind;
  double rate;
  int result;
  const char* assertion;
};
QV_PRINT_CASE_NAME(CheckCase)

const CheckCase kCheckCases[] = {
    {"MissingInputBeforeBadOutput", false, "", false, 0, 30.0, 28, "Invalid input file"},
    {"BadOutput", true, "", false, 0, 30.0, 27, "Invalid output file"},
    {"NullVideoSettings", true, nullptr, true, 0, 30.0, 1, "Transcoding Settings Null"},
    {"OtherKind", true, nullptr, false, 1, 30.0, 1, "Video Transcoding not supported"},
    {"RateBelowOne", true, nullptr, false, 0, 0.5, 1, "Invalid Transcoding Frame Rate"},
    {"NotARecording", true, nullptr, false, 0, 30.0, 1,
     "QVMP4DecoderCreationException - Construcotr Failed"},
};

class TranscoderCheckTest : public TranscoderTest,
                            public ::testing::WithParamInterface<CheckCase> {};

// The first two rows differ only in whether the input exists; their codes, 28 and 27, show that
// the input is checked before the output.
TEST_P(TranscoderCheckTest, RefusesWithItsCodeAndBuildsNothing) {
  const CheckCase& row = GetParam();
  const fs::path input = TempDir() / "notes.mp4";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // transcoder looks at it.
  if (row.inputExists) std::ofstream(input) << "not a video";
  video.m_frameRate = row.rate;
  const QVString out = row.outputPath != nullptr ? QVString(row.outputPath)
                                                 : QVString(output.string());
  EXPECT_EQ(row.result,
            transcoder.StartTranscoding(static_cast<QVVideoTranscoder::VideoTypeEnum>(row.kind),
                                        QVVideoTranscoder::kH264AACMP4,
                                        QVString(input.string()), out,
                                        row.nullVideo ? nullptr : &video, &audio, &muxer,
                                        nullptr));
  EXPECT_TRUE(asserts.Saw(row.assertion));
  if (row.kind != 0) {
    // The input here is plain text that a decoder would refuse too. The absence of that assertion
    // shows that the kind is turned down before a decoder is built.
    EXPECT_FALSE(asserts.Saw("QVMP4DecoderCreationException - Construcotr Failed"));
  }
  EXPECT_FALSE(fs::exists(output));
  EXPECT_FALSE(transcoder.IsBusy());
}

INSTANTIATE_TEST_SUITE_P(Checks, TranscoderCheckTest, ::testing::ValuesIn(kCheckCases),
                         qvtest::CaseName());

}  // namespace
