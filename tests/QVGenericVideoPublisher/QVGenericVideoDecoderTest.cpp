/*
 * Exercises the generic video decoder over small generated media: MP4 files with or without sound,
 * recording folders, and files that cannot be opened. Open builds the decoder under test, while
 * the fixture's Mp4 and Recording write the media into the temporary folder. FrameNumberAt tells
 * which numbered frame a time in seconds shows. Embedded sound that was extracted is compared byte
 * for byte with what a separate QVMP4Decoder gives through DecodedPCM, after WavData has checked
 * and cut off the WAV header.
 */
#include "DecoderTestMedia.h"

#include "QVGenericDecoderCreationException.h"
#include "QVGenericVideoDecoder.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"

#include "IQVGeneralProgressCallBack.h"
#include "QVFaultInjection.h"
#include "QVMP4Decoder.h"
#include "QVRDMP4CtrlKeyData.h"
#include "QVRDMP4MouseData.h"
#include "QVTNException.h"
#include "QVTime.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "TestHome.h"
#include "WavBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::kDecoderMode;

// Construction does the opening, so a source that cannot be used shows up as an exception from
// here and no pointer comes back. The folder argument is derived from the file; for a recording it
// is the parent of the recording folder.
std::unique_ptr<QVGenericVideoDecoder> Open(const fs::path& file, QVVideoResourceTypeEnum type) {
  return std::make_unique<QVGenericVideoDecoder>(QVString(fs::path(file).parent_path().string()),
                                                 QVString(file.string()), type,
                                                 IQVMediaDecoder::kQVVideoFourCC24Bit,
                                                 kDecoderMode);
}

// Records what an extraction tells it; asks to cancel once `cancelAfter` questions passed.
class RecordingProgress : public IQVGeneralProgressCallBack {
 public:
  void Start(const QVString& key, int maximum, bool flag) override {
    calls.push_back("Start " + key.GetUTF8String() + " " + std::to_string(maximum) + " " +
                    std::to_string(flag));
  }
  void Notify(const QVString&, int) override {}
  void SetProgress(int progress) override { values.push_back(progress); }
  IQVGeneralProgressCallBack* Clone() override { return nullptr; }
  int GetProgress() override { return values.empty() ? 0 : values.back(); }
  void NotifyFlag(const QVString&, bool) override {}
  void Reset() override { calls.push_back("Reset"); }
  // The count goes up before the comparison: with cancelAfter 0 the first question gives 1 > 0 and
  // cancels at once, with 2 the third one does. The default of 1 << 30 is out of reach for these
  // short files.
  bool IsCancelled() override { return ++questions > cancelAfter; }
  void Extension1() override {}
  void Extension2() override {}

  int cancelAfter = 1 << 30;
  int questions = 0;
  std::vector<std::string> calls;
  std::vector<int> values;
};

// The PCM bytes of every audio packet the MP4 decoder gives, and the first packet's size.
std::string DecodedPCM(const fs::path& file, size_t* firstPacket = nullptr) {
  QVMP4Decoder decoder(kDecoderMode, QVString(), QVString(file.string()),
                       IQVMediaDecoder::kQVVideoFourCC24Bit, false);
  IQVVideoDecoderData video;
  IQVAudioDecoderData audio;
  decoder.GetMediaDetails(&video, &audio);
  // The packet size comes from the details, so GetMediaDetails has to run before the buffer is
  // made.
  std::vector<unsigned char> buffer(static_cast<size_t>(audio.m_maxPacketSize) + 10);
  std::string pcm;
  for (;;) {
    int32_t got = 0;
    const QVErrorCodeEnum result =
        decoder.GetNextAudioData(buffer.data(), static_cast<int32_t>(buffer.size()), got);
    // As long as no sound has been collected the size is overwritten, so leading empty packets do
    // not count as the first one.
    if (firstPacket && pcm.empty()) *firstPacket = static_cast<size_t>(got);
    pcm.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(got));
    // The result is looked at after the append, so bytes that come with the final, non-success
    // answer are kept. got is zeroed each round, so an answer that leaves it alone adds nothing.
    if (result != kQVErrSuccess) return pcm;
  }
}

// Reads four bytes, lowest first, by shifting in the highest one first: 44 AC 00 00 in hex becomes
// 0xAC44, which is 44100. The cast to uint8_t keeps bytes from 0x80 up from being sign-extended
// into the upper bits. The caller makes sure that at + 3 lies inside the string.
uint32_t LE32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// A WAV file's sound, after checking that its header is the canonical one for 44.1 kHz
// stereo 16-bit and that its sizes match the file.
std::string WavData(const std::string& wav) {
  EXPECT_GE(wav.size(), 44u);
  // EXPECT_GE records a failure but lets the function run on, so a short file has to leave here
  // before the fixed offsets below are read.
  if (wav.size() < 44) return std::string();
  EXPECT_EQ("RIFF", wav.substr(0, 4));
  EXPECT_EQ("WAVEfmt ", wav.substr(8, 8));
  EXPECT_EQ(44100u, LE32(wav, 24));
  // The channel count is a two-byte field. LE32 reads offsets 22 to 25 and so picks up the low
  // half of the sample rate as well, which the mask drops.
  EXPECT_EQ(2u, LE32(wav, 22) & 0xFFFF);
  // The RIFF size leaves out the first 8 bytes of the file, the data size the whole 44-byte
  // header. A file of 48 bytes must therefore say 40 here and 4 at offset 40.
  EXPECT_EQ(wav.size() - 8, LE32(wav, 4));
  EXPECT_EQ(wav.size() - 44, LE32(wav, 40));
  return wav.substr(44);
}

class GenericVideoDecoderTest : public qvtest::TestHome {
 protected:
  // The duration merely picks between two names, and an existing file is reused. Within one test
  // Mp4(1.0) followed by Mp4(1.5) would give back the one-second file, so a test has to stay with
  // one duration. Thirty frames at ten a second make 3 s of video.
  fs::path Mp4(double audioSeconds = 0.0) {
    const fs::path file = TempDir() / (audioSeconds > 0 ? "sound.mp4" : "plain.mp4");
    if (!fs::exists(file)) qvtest::WriteTenFPSMP4(file, 30, audioSeconds);
    return file;
  }
  fs::path Recording(const std::string& wav = std::string()) {
    const fs::path folder = TempDir() / "presentation_video1";
    qvtest::WriteRecording(folder, 20, wav);
    return folder;
  }
  qvtest::AssertRecorder asserts;
};

struct CreationCase {
  const char* name;
  // Kept as an int and cast in the test, so that rows can name types the decoder turns down.
  int type;
  const char* content;  // nullptr: no file; "<folder>": an empty recording folder
  const char* assertion;
};
QV_PRINT_CASE_NAME(CreationCase)

const CreationCase kCreationCases[] = {
    {"missing_mp4", 3, nullptr, "File doesn't exist"},
    {"zero_byte_mp4", 3, "", "File doesn't exist"},
    {"zero_byte_wmv", 6, "", "File doesn't exist"},
    {"empty_recording_folder", 5, "<folder>", "File doesn't exist"},
    {"type_0", 0, "some bytes", "Not supported format"},
    {"type_4", 4, "some bytes", "Not supported format"},
    {"corrupt_mp4", 3, "not an mp4 at all", "Decoder creation exception"},
    {"corrupt_recorded_mp4", 5, "not an mp4 at all", "Decoder creation exception"},
};

class GenericDecoderCreationTest : public GenericVideoDecoderTest,
                                   public ::testing::WithParamInterface<CreationCase> {};

TEST_P(GenericDecoderCreationTest, FailsWithCreationExceptionAfterItsAssertion) {
  const CreationCase& c = GetParam();
  fs::path file = TempDir() / "media";
  // Null and empty content differ: null leaves the path missing, while an empty string makes a
  // zero-byte file. The marker is compared as a std::string, because comparing the pointers would
  // compare addresses. The null check comes first, since a std::string cannot be built from null.
  if (c.content && std::string(c.content) == "<folder>") {
    fs::create_directories(file);
  } else if (c.content) {
    qvtest::WriteFileBytes(file, c.content);
  }
  EXPECT_THROW(Open(file, static_cast<QVVideoResourceTypeEnum>(c.type)),
               QVGenericDecoderCreationException);
  EXPECT_TRUE(asserts.Saw(c.assertion));
}

INSTANTIATE_TEST_SUITE_P(Cases, GenericDecoderCreationTest, ::testing::ValuesIn(kCreationCases),
                         qvtest::CaseName());

// A WMV with bytes in it gets as far as the WMV decoder, and the failure is recognised by its key.
// A zero-byte WMV is turned down earlier, with the creation exception of the zero_byte_wmv row.
TEST_F(GenericVideoDecoderTest, AWMVThatCannotBeDecodedRaisesTheWMVFailure) {
  const fs::path file = TempDir() / "presenter_video1.wmv";
  qvtest::WriteFileBytes(file, "not a wmv file");
  QV_EXPECT_KEY(Open(file, kQVVideoResourceTypeWMV), "kQVErrorInternal");
}

// A second has 10,000,000 ticks. 1.49999999 s is 14,999,999.9 ticks; rounding would reach
// 15,000,000, where frame 15 begins, while truncation stays one tick short of it and shows frame
// 14.
TEST_F(GenericVideoDecoderTest, SecondsBecomeTicksByTruncation) {
  auto decoder = Open(Mp4(), kQVVideoResourceTypeMP4);
  EXPECT_EQ(15, qvtest::FrameNumberAt(*decoder, 1.5));          // 15,000,000 ticks
  EXPECT_EQ(14, qvtest::FrameNumberAt(*decoder, 1.49999999));  // 14,999,999 ticks
  EXPECT_EQ(0, qvtest::FrameNumberAt(*decoder, -2.0));          // before the start
}

// Publishing reads its sources at increasing times, at its own rate: the frame decoder
// decodes the next frame ahead on its thread, and every time still shows its own frame,
// also across trims (jumps) and when the reader goes back.
struct InOrderCase {
  const char* name;
  QVVideoResourceTypeEnum type;
  std::vector<std::pair<int, int>> spans;  // requests at (k + 0.5) / 30 s for k in each span
  int step;                                // of k
};
QV_PRINT_CASE_NAME(InOrderCase)

class InOrderReadingTest : public GenericVideoDecoderTest,
                           public ::testing::WithParamInterface<InOrderCase> {};

TEST_P(InOrderReadingTest, EachTimeShowsItsFrame) {
  const InOrderCase& row = GetParam();
  const bool recording = row.type == kQVVideoResourceTypeRDMP4;
  auto decoder = Open(recording ? Recording() : Mp4(), row.type);
  // The last frame of a file is not reached by these reads: the highest number is 28 of 0 to 29
  // for the MP4 and 18 of 0 to 19 for the recording. For k = 89 the division gives 29.83,
  // truncated to 29 and then capped at 28.
  const int lastReachable = (recording ? 20 : 30) - 2;
  for (const auto& [first, last] : row.spans) {
    for (int k = first; k <= last; k += row.step) {
      // 10 frames a second: the frame of (k + 0.5) / 30 s is (k + 0.5) / 3, truncated.
      const int expected = std::min(static_cast<int>((k + 0.5) / 3), lastReachable);
      // The added half keeps requests away from the frame boundaries, where rounding of the double
      // could tip the result. k = 3 asks for 0.1167 s, well inside frame 1, instead of exactly 0.1
      // s.
      EXPECT_EQ(expected, qvtest::FrameNumberAt(*decoder, (k + 0.5) / 30.0)) << "k " << k;
    }
  }
}

// A step of 6 passes over alternate frames, giving 0, 2, 4 and so on. The trimmed row jumps from
// frame 6 (k = 20) to 16 (k = 50), and the backward row goes from frame 20 (k = 60) to 3 (k = 10),
// so a frame decoded ahead must be discarded there.
const InOrderCase kInOrderCases[] = {
    {"thirty_a_second", kQVVideoResourceTypeMP4, {{0, 89}}, 1},
    {"five_a_second", kQVVideoResourceTypeMP4, {{0, 89}}, 6},
    {"trimmed", kQVVideoResourceTypeMP4, {{0, 20}, {50, 80}}, 1},
    {"back_after_a_while", kQVVideoResourceTypeMP4, {{40, 60}, {10, 30}}, 1},
    {"recording_with_a_trim", kQVVideoResourceTypeRDMP4, {{0, 15}, {30, 59}}, 1},
};
INSTANTIATE_TEST_SUITE_P(Rows, InOrderReadingTest, ::testing::ValuesIn(kInOrderCases),
                         qvtest::CaseName());

TEST_F(GenericVideoDecoderTest, DetailsAreCopiedWholeAndNeedAVideoRecord) {
  const fs::path file = Mp4(1.0);
  auto decoder = Open(file, kQVVideoResourceTypeMP4);
  // The video record is required, the audio record is optional: the next call passes null for the
  // latter and succeeds.
  EXPECT_EQ(kQVErrFailed, decoder->GetVideoDetails(nullptr, nullptr));
  EXPECT_TRUE(asserts.Saw("No video data"));

  IQVVideoDecoderData video;
  ASSERT_EQ(kQVErrSuccess, decoder->GetVideoDetails(&video, nullptr));
  EXPECT_EQ(160, video.m_width);
  EXPECT_EQ(90, video.m_height);
  EXPECT_EQ(30, video.m_frameCount);
  EXPECT_EQ(160 * 90 * 3, video.m_frameSizeBytes);
  IQVVideoDecoderData inner;
  IQVAudioDecoderData innerAudio;
  QVMP4Decoder(kDecoderMode, QVString(), QVString(file.string()),
               IQVMediaDecoder::kQVVideoFourCC24Bit, false)
      .GetMediaDetails(&inner, &innerAudio);
  // Two empty lists would compare equal below, so the lists must first be shown to hold something.
  EXPECT_FALSE(video.m_keyFrameNumbers.empty());
  EXPECT_EQ(inner.m_keyFrameNumbers, video.m_keyFrameNumbers);
  EXPECT_EQ(inner.m_keyFrameTimes, video.m_keyFrameTimes);
  IQVAudioDecoderData audio;
  ASSERT_EQ(kQVErrSuccess, decoder->GetVideoDetails(&video, &audio));
  EXPECT_TRUE(audio.m_hasAudio);
  EXPECT_EQ(44100, audio.m_sampleRate);
}

TEST_F(GenericVideoDecoderTest, UnsupportedOperationsAssertAndFail) {
  auto decoder = Open(Mp4(), kQVVideoResourceTypeMP4);
  IQVVideoDecoderData video;
  EXPECT_EQ(kQVErrFailed, decoder->GetVideoDetailsAtTime(1.0, &video, nullptr));
  EXPECT_TRUE(asserts.Saw("QVGenericVideoDecoder::GetVideoDetailsAtTime Not Implemented"));
  EXPECT_EQ(kQVErrFailed, decoder->Reload());
  EXPECT_TRUE(asserts.Saw("QVGenericVideoDecoder::Reload not Implemented"));
}

TEST_F(GenericVideoDecoderTest, PlayControlsDoNothingOnAnMP4) {
  auto decoder = Open(Mp4(), kQVVideoResourceTypeMP4);
  EXPECT_EQ(kQVErrSuccess, decoder->Play());
  EXPECT_EQ(kQVErrSuccess, decoder->SeekTo(2500));
  EXPECT_EQ(kQVErrSuccess, decoder->Pause());
  EXPECT_EQ(kQVErrSuccess, decoder->Stop());
  decoder->SetParam(5, 0);  // a read mode the WMV decoder would refuse
  EXPECT_EQ(0u, asserts.Count());
  // The earlier SeekTo(2500) and Stop leave no trace: the frame depends on the requested time
  // alone, here 0.7 s for frame 7.
  EXPECT_EQ(7, qvtest::FrameNumberAt(*decoder, 0.7));
}

TEST_F(GenericVideoDecoderTest, PreviewRangesReachTheFrameDecoder) {
  // A preview request gives up after half a second of the clock; this one stands still,
  // so the request waits for the preview thread's frame however busy the machine is.
  QVTime::SetClockForTesting([] { return uint64_t{0}; });
  // The destructor puts the real clock back even if the test leaves early. clockBack is declared
  // before the decoder and so destroyed after it, which keeps the clock still for the decoder's
  // whole life.
  struct ClockBack {
    ~ClockBack() { QVTime::SetClockForTesting(nullptr); }
  } clockBack;
  auto decoder = Open(Mp4(), kQVVideoResourceTypeMP4);
  EXPECT_EQ(kQVErrSuccess, decoder->EnterPreviewMode({{0.5, 1.5}, {2.0, 2.9}}));
  EXPECT_EQ(1, decoder->IsInPreviewMode());
  EXPECT_EQ(12, qvtest::FrameNumberAt(*decoder, 1.2));
  EXPECT_EQ(kQVErrSuccess, decoder->EndPreviewMode());
  EXPECT_EQ(0, decoder->IsInPreviewMode());
}

TEST_F(GenericVideoDecoderTest, RecordedSideDataComesFromTheRecordingOnly) {
  auto recording = Open(Recording(), kQVVideoResourceTypeRDMP4);
  std::map<int32_t, QVRDMP4MousePointerData*> cursors;
  std::map<uint64_t, QVRDMP4MouseData> positions;
  std::map<uint64_t, QVRDMP4CtrlKeyData> keys;
  EXPECT_EQ(kQVErrSuccess, recording->GetMousePointerData(&cursors, &positions));
  EXPECT_EQ(2u, positions.size());
  EXPECT_EQ(kQVErrSuccess, recording->GetCtrlKeyData(&keys));
  EXPECT_EQ(2u, keys.size());
  EXPECT_EQ(12, qvtest::FrameNumberAt(*recording, 1.2));

  auto plain = Open(Mp4(), kQVVideoResourceTypeMP4);
  EXPECT_EQ(kQVErrFailed, plain->GetCtrlKeyData(&keys));
}

TEST_F(GenericVideoDecoderTest, ExtractedAudioTypeFollowsWhereTheSoundIs) {
  // The variable is carried through the three calls on purpose. The failed one must leave it as it
  // was, and each successful one has to change it, so a call that reported success without writing
  // would be noticed.
  QVAudioResourceTypeEnum type = kQVAudioResourceTypeCopied;
  EXPECT_EQ(kQVErrFailed, Open(Mp4(), kQVVideoResourceTypeMP4)->GetExtractedAudioType(type));
  EXPECT_EQ(kQVAudioResourceTypeCopied, type);
  EXPECT_EQ(kQVErrSuccess, Open(Mp4(1.0), kQVVideoResourceTypeMP4)->GetExtractedAudioType(type));
  EXPECT_EQ(kQVAudioResourceTypeDecoded, type);
  const std::string wav = qvtest::CanonicalWav(2, 44100, 16, 400);
  EXPECT_EQ(kQVErrSuccess,
            Open(Recording(wav), kQVVideoResourceTypeRDMP4)->GetExtractedAudioType(type));
  EXPECT_EQ(kQVAudioResourceTypeCopied, type);
}

TEST_F(GenericVideoDecoderTest, ExtractingWithoutSoundAnswersNoAudio) {
  const fs::path out = TempDir() / "out.wav";
  EXPECT_EQ(kQVErrNoAudio, Open(Mp4(), kQVVideoResourceTypeMP4)->ExtractAudio(
                               QVString(out.string()), nullptr));
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(GenericVideoDecoderTest, ASeparateAudioFileIsCopiedAndAFailedCopyReported) {
  const std::string wav = qvtest::CanonicalWav(2, 44100, 16, 400);
  auto decoder = Open(Recording(wav), kQVVideoResourceTypeRDMP4);
  const fs::path out = TempDir() / "copy.wav";
  EXPECT_EQ(kQVErrSuccess, decoder->ExtractAudio(QVString(out.string()), nullptr));
  EXPECT_EQ(wav, qvtest::ReadFileBytes(out));

  // The fault is set after the first copy has succeeded, so it strikes the second one. That copy
  // must not leave a partial file behind.
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileCopy);
  EXPECT_EQ(kQVErrFailed,
            decoder->ExtractAudio(QVString((TempDir() / "again.wav").string()), nullptr));
  EXPECT_FALSE(fs::exists(TempDir() / "again.wav"));
}

TEST_F(GenericVideoDecoderTest, EmbeddedSoundBecomesAWavOfTheDecodedPCM) {
  const fs::path file = Mp4(1.5);
  auto decoder = Open(file, kQVVideoResourceTypeMP4);
  RecordingProgress progress;
  const fs::path out = TempDir() / "sound.wav";
  ASSERT_EQ(kQVErrSuccess, decoder->ExtractAudio(QVString(out.string()), &progress));

  const std::string pcm = DecodedPCM(file);
  // One second of 16-bit stereo at 44.1 kHz takes 176,400 bytes. Requiring more than that from 1.5
  // s of sound keeps the comparison below from passing on two empty or badly shortened strings.
  EXPECT_GT(pcm.size(), 44100u * 4);
  EXPECT_EQ(pcm, WavData(qvtest::ReadFileBytes(out)));
  EXPECT_EQ((std::vector<std::string>{"Reset", "Start kQVExtractingAudio 100 0"}),
            progress.calls);
  ASSERT_FALSE(progress.values.empty());
  // Progress may repeat a value but not go back or pass the maximum of 100 announced by Start.
  // Ending at 90 or more is enough, as no final 100 is demanded.
  for (size_t i = 0; i < progress.values.size(); ++i) {
    EXPECT_LE(progress.values[i], 100);
    if (i > 0) {
      EXPECT_GE(progress.values[i], progress.values[i - 1]);
    }
  }
  EXPECT_GE(progress.values.back(), 90);
}

TEST_F(GenericVideoDecoderTest, ACancelKeepsAValidWavOfWhatWasWritten) {
  const fs::path file = Mp4(1.0);
  auto decoder = Open(file, kQVVideoResourceTypeMP4);
  RecordingProgress progress;
  // The first question already cancels. Since the file must still hold exactly the first packet,
  // the question has to come after that packet is written, and the header sizes must be brought up
  // to date on this path too.
  progress.cancelAfter = 0;
  const fs::path out = TempDir() / "cancelled.wav";
  EXPECT_EQ(kQVErrCancelled, decoder->ExtractAudio(QVString(out.string()), &progress));
  size_t firstPacket = 0;
  const std::string pcm = DecodedPCM(file, &firstPacket);
  EXPECT_GT(firstPacket, 0u);
  EXPECT_EQ(pcm.substr(0, firstPacket), WavData(qvtest::ReadFileBytes(out)));
}

TEST_F(GenericVideoDecoderTest, AnOutputThatCannotBeWrittenFails) {
  auto decoder = Open(Mp4(1.0), kQVVideoResourceTypeMP4);
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamOpenWrite, 1);
  EXPECT_EQ(kQVErrFailed,
            decoder->ExtractAudio(QVString((TempDir() / "a.wav").string()), nullptr));
  EXPECT_TRUE(asserts.Saw(""));

  // The limit of 144 bytes lets the 44-byte header and 100 bytes of sound through, so the write
  // breaks off within the data and not at the header.
  QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, 44 + 100, "b.wav");
  EXPECT_EQ(kQVErrFailed,
            decoder->ExtractAudio(QVString((TempDir() / "b.wav").string()), nullptr));
  EXPECT_TRUE(asserts.Saw("Incorrect copy"));
}

}  // namespace
