/*
 * Writes short MP4 files through QVMP4Writer into a folder of the test's own and judges the writer
 * by what it returns, by what that folder holds and by what comes out when the file is probed and
 * decoded again. The usual path is BeginWriting with the fixture's video, audio and muxer
 * settings, then WriteVideoSample and WriteAudioSample, then EndWriting, and only after that the
 * reading back, since the file gets its name at the end. The other tests leave that path on
 * purpose: refused settings, refused samples, calls out of order, aborts and failures. The
 * parameterized suites build on the same fixture and take one table row per case.
 */
#include "MP4TestMedia.h"
#include "MediaProbe.h"

#include "QVAACAudioSettings.h"
#include "QVH264VideoSettings.h"
#include "QVMP4MuxerSettings.h"
#include "QVMP4Writer.h"

#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVFaultInjection.h"
#include "QVLogger.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/cpu.h>
// The leak checker's, present in the sanitizer build only (tests themselves are built
// without instrumentation, so no macro says so).
int __lsan_do_recoverable_leak_check() __attribute__((weak));
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::FolderNames;
using qvtest::IsRed;
using qvtest::PixelAt;

// A writer's output in a folder of its own, so the tests can see every file it leaves.
class MP4WriterTest : public qvtest::TestHome {
 protected:
  // The folder has to exist before a writer begins, because BeginWriting fails on a missing one
  // (the missing_folder row relies on that). It starts empty, so a leftover temporary file shows
  // up in FolderNames.
  MP4WriterTest() {
    folder = TempDir() / "out";
    fs::create_directories(folder);
    output = folder / "talk.mp4";
    muxer = qvtest::MuxerSettings(output);
  }

  // Frames of `frame`, `count` of them at the settings' rate, then EndWriting.
  void WriteFrames(QVMP4Writer& writer, std::vector<uint8_t>& frame, int width, int bitsPerPixel,
                   int count) {
    // Only the first frame carries the key flag. The ASSERT leaves this helper alone, not the
    // calling test, so after a failed write the test still goes on to its next statement.
    for (int i = 0; i < count; ++i) {
      // Times are in units of 100 ns and rounded from the exact position, so errors don't add up:
      // at 30 frames a second the frames fall at 0, 333333, 666667, 1000000.
      const auto time = static_cast<uint64_t>(std::llround(i * 10000000.0 / video.m_frameRate));
      ASSERT_EQ(kQVErrSuccess,
                writer.WriteVideoSample(frame.data(), width, bitsPerPixel, time, i == 0));
    }
  }

  fs::path folder;
  fs::path output;
  // Replaced or changed before BeginWriting by tests that need another format; WriteFrames takes
  // its frame rate from here.
  QVH264VideoSettings video = qvtest::VideoSettings(160, 90);
  QVMP4MuxerSettings muxer;
  // Left at its defaults except in SoundFormatTest; the 44100 Hz stereo PCM used elsewhere has to
  // match those defaults.
  QVAACAudioSettings audio;
};

// The broad round trip: two seconds of pictures and sound go in interleaved, and the streams,
// lengths, key frames, box order and folder are all checked on one file.
TEST_F(MP4WriterTest, HDTalkWithSoundReadsBackAsOneH264AndOneAACStream) {
  video = qvtest::VideoSettings(1280, 720, 30.0);
  QVMP4Writer writer(true, true, true);
  ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, &audio, &muxer));

  std::vector<uint8_t> frame(1280 * 720 * 4);
  // Two seconds of 16-bit stereo: 88200 sample frames of 4 bytes, 352800 bytes in all.
  std::vector<uint8_t> pcm = qvtest::TonePCM(2 * 44100, 2, 44100, 0.5);
  // That is 17643 bytes, so the second block starts 3 bytes into a sample frame, and the writer
  // has to join the pieces across calls to keep the channels in step.
  const size_t block = 4410 * 4 + 3;  // ends inside a sample frame
  size_t pushed = 0;
  for (int i = 0; i < 60; ++i) {
    // The buffer isn't cleared between frames, so the painted part grows by 20 columns each time
    // and ends at column 1200 of 1280 with the sixtieth frame.
    for (size_t y = 0; y < 720; ++y) {  // a bar that moves, so frames differ
      std::fill_n(&frame[(y * 1280 + static_cast<size_t>(i * 20)) * 4], 20 * 4, uint8_t{200});
    }
    // Cut to whole units instead of rounded, so frame 59 comes at 19666647, about 2 microseconds
    // early; the file must still report exactly 30/1.
    const uint64_t time = static_cast<uint64_t>(i) * 333333;
    ASSERT_EQ(kQVErrSuccess,
              writer.WriteVideoSample(frame.data(), 1280, 32, time, i == 0 || i == 45));
    // Sound leads the pictures by up to a second, as the publishing renderer pushes it.
    while (pushed < pcm.size() && pushed < (static_cast<size_t>(i) + 30) * 5880) {
      // One picture lasts 5880 bytes of sound (1470 sample frames of 4 bytes). At i = 0 the limit
      // is 30 * 5880 = 176400 bytes, one second, and the loop stops after ten blocks at 176430.
      // The minimum keeps the last block inside the buffer.
      const auto size = static_cast<uint32_t>(std::min(block, pcm.size() - pushed));
      ASSERT_EQ(kQVErrSuccess, writer.WriteAudioSample(&pcm[pushed], size, 1.0f));
      pushed += size;
    }
  }
  if (pushed < pcm.size()) {
    ASSERT_EQ(kQVErrSuccess, writer.WriteAudioSample(
                                 &pcm[pushed], static_cast<uint32_t>(pcm.size() - pushed), 1.0f));
  }
  ASSERT_EQ(kQVErrSuccess, writer.EndWriting());

  EXPECT_EQ((std::vector<std::string>{"video", "audio"}), qvtest::StreamTypes(output));
  auto v = qvtest::ProbeStream(output, "v:0");
  EXPECT_EQ("h264", v["codec_name"]);
  EXPECT_EQ("1280", v["width"]);
  EXPECT_EQ("720", v["height"]);
  EXPECT_EQ("60", v["nb_frames"]);
  EXPECT_EQ("41", v["level"]);
  EXPECT_EQ("30/1", v["avg_frame_rate"]);
  // Sixty frames at 1/30 s make 2.0 s; counting only up to the start of the last frame would give
  // 1.967 s.
  EXPECT_NEAR(2.0, std::atof(v["duration"].c_str()), 1e-6) << "the last frame lasts one frame";
  auto a = qvtest::ProbeStream(output, "a:0");
  EXPECT_EQ("aac", a["codec_name"]);
  EXPECT_EQ("44100", a["sample_rate"]);
  EXPECT_EQ("2", a["channels"]);
  // AAC packs 1024 samples per channel into a packet, so the length may be off by up to one
  // packet, about 23 ms.
  EXPECT_NEAR(2.0, std::atof(a["duration"].c_str()), 1024.0 / 44100.0) << "the tail is flushed";

  EXPECT_EQ("", qvtest::DecodeErrors(output));
  // The encoder may place further key frames of its own, so only the two that were asked for are
  // looked up.
  const std::set<int> keys = qvtest::KeyFrameIndices(output);
  EXPECT_TRUE(keys.count(0));
  EXPECT_TRUE(keys.count(45)) << "a key-flagged frame is a key packet";

  // With moov ahead of mdat a player can start before it has loaded the whole file.
  const auto boxes = qvtest::TopLevelBoxes(output);
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(boxes.end(), moov);
  EXPECT_LT(moov, mdat) << "the index comes first";
  EXPECT_EQ(std::vector<std::string>{"talk.mp4"}, FolderNames(folder));
}

// The flag goes both to the writer and to the frame painter, so the rows of the buffer always lie
// in the order the writer was told to expect.
struct WriterOrientationCase {
  const char* name;
  bool bottomUpWriter;
  int bitsPerPixel;
};
QV_PRINT_CASE_NAME(WriterOrientationCase)

class OrientationTest : public MP4WriterTest,
                        public ::testing::WithParamInterface<WriterOrientationCase> {};

// The marked quarter covers 80 x 45 pixels of the 160 x 90 picture, and one point is probed in
// each quarter. A picture turned upside down would show red at (20, 70) instead of (20, 20), and
// swapped red and blue channels would leave no red at all.
TEST_P(OrientationTest, MarkedTopLeftQuarterComesOutTopLeft) {
  const WriterOrientationCase& row = GetParam();
  QVMP4Writer writer(true, row.bottomUpWriter, true);
  ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, nullptr, &muxer));
  auto frame = qvtest::QuarterMarkedFrame(160, 90, row.bitsPerPixel, row.bottomUpWriter);
  WriteFrames(writer, frame, 160, row.bitsPerPixel, 3);
  ASSERT_EQ(kQVErrSuccess, writer.EndWriting());

  const auto rgb = qvtest::DecodeFrameRGB(output, 1);
  ASSERT_EQ(160u * 90 * 3, rgb.size());
  EXPECT_TRUE(IsRed(PixelAt(rgb, 160, 20, 20)));
  EXPECT_FALSE(IsRed(PixelAt(rgb, 160, 140, 20)));
  EXPECT_FALSE(IsRed(PixelAt(rgb, 160, 20, 70)));
  EXPECT_FALSE(IsRed(PixelAt(rgb, 160, 140, 70)));
}

const WriterOrientationCase kWriterOrientationCases[] = {
    {"bottom_up_bgra_read_back", true, 32},
    {"top_down_bgra", false, 32},
    {"bottom_up_bgr", true, 24},
    {"top_down_bgr", false, 24},
};
INSTANTIATE_TEST_SUITE_P(Rows, OrientationTest, ::testing::ValuesIn(kWriterOrientationCases),
                         qvtest::CaseName());

// Extra width is cropped, not scaled. Squeezing 200 columns into 160 would put source column 196
// or so at pixel 157, and cropping on the left would put column 197 there; both are red.
TEST_F(MP4WriterTest, WiderFrameIsCutToTheSettingsOnTheRight) {
  QVMP4Writer writer(true, false, true);
  ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, nullptr, &muxer));
  // 200 pixels a row; the 40 beyond the settings' 160 are red and must not show.
  std::vector<uint8_t> frame(200 * 90 * 4, 40);
  // Bytes lie in the order blue, green, red, so 255 in the third byte makes the pixel red. The
  // rest of the frame keeps the dark grey it was filled with.
  for (size_t y = 0; y < 90; ++y) {
    for (size_t x = 160; x < 200; ++x) {
      uint8_t* pixel = &frame[(y * 200 + x) * 4];
      pixel[0] = 0, pixel[1] = 0, pixel[2] = 255;
    }
  }
  WriteFrames(writer, frame, 200, 32, 2);
  ASSERT_EQ(kQVErrSuccess, writer.EndWriting());

  EXPECT_EQ("160", qvtest::ProbeStream(output, "v:0")["width"]);
  const auto rgb = qvtest::DecodeFrameRGB(output, 0);
  ASSERT_EQ(160u * 90 * 3, rgb.size());
  // The first point lies close to the cut edge, the second in the last row.
  EXPECT_FALSE(IsRed(PixelAt(rgb, 160, 157, 45)));
  EXPECT_FALSE(IsRed(PixelAt(rgb, 160, 80, 89)));
}

// Settings a BeginWriting gets, changed by one row.
struct BeginSettings {
  // The two pointers at the end refer to this object's own members, so a copy would still point
  // into the original; the test builds one in place. A row either changes a record or aims a
  // pointer at something else.
  QVH264VideoSettings video = qvtest::VideoSettings(160, 90);
  QVMP4MuxerSettings muxer;
  QVAACAudioSettings audio;
  IQVVideoEncoderSettings* videoArg = &video;
  IQVAudioEncoderSettings* audioArg = &audio;
};

// Satisfies the video settings interface without being a QVH264VideoSettings, so the writer has to
// check the real type of the record it is given.
class OtherVideoSettings : public IQVVideoEncoderSettings {
 public:
  double GetFrameRate() const override { return 30.0; }
};

// The change also gets the test's folder, so a row can put something on disk before the writer
// begins.
struct RefusalCase {
  const char* name;
  std::function<void(BeginSettings&, const fs::path& folder)> change;
};
QV_PRINT_CASE_NAME(RefusalCase)

class BeginRefusalTest : public MP4WriterTest, public ::testing::WithParamInterface<RefusalCase> {};

// Starts from settings that work, so the one change is what gets refused. The exact error code is
// left open, and a-file is allowed because the folder_is_a_file row creates it itself. After the
// refusal the writer acts as if it had never begun: a frame gets kQVErrNotSet.
TEST_P(BeginRefusalTest, RefusesAndLeavesNoFile) {
  BeginSettings settings;
  settings.muxer = muxer;
  GetParam().change(settings, folder);
  QVMP4Writer writer(true, true, true);
  EXPECT_NE(kQVErrSuccess,
            writer.BeginWriting(settings.videoArg, settings.audioArg, &settings.muxer));
  EXPECT_TRUE(FolderNames(folder).empty() ||
              FolderNames(folder) == std::vector<std::string>{"a-file"});
  auto frame = qvtest::QuarterMarkedFrame(160, 90, 32, true);
  EXPECT_EQ(kQVErrNotSet, writer.WriteVideoSample(frame.data(), 160, 32, 0, true));
}

// Lives outside the table because the row stores its address in videoArg, which must stay valid
// while BeginWriting runs.
OtherVideoSettings gOtherVideo;

const RefusalCase kRefusalCases[] = {
    {"missing_folder",
     [](BeginSettings& s, const fs::path& folder) {
       s.muxer = qvtest::MuxerSettings(folder / "missing" / "talk.mp4");
     }},
    {"folder_is_a_file",
     [](BeginSettings& s, const fs::path& folder) {
       // The output path then runs through an ordinary file, so nothing can be created beneath it.
       qvtest::WriteFileBytes(folder / "a-file", "x");
       s.muxer = qvtest::MuxerSettings(folder / "a-file" / "talk.mp4");
     }},
    {"empty_output_path",
     [](BeginSettings& s, const fs::path&) { s.muxer.m_outputFilePath = QVString(); }},
    {"size_below_two", [](BeginSettings& s, const fs::path&) { s.video.m_height = 1; }},
    {"unknown_level", [](BeginSettings& s, const fs::path&) { s.video.m_level = 7; }},
    {"eight_bit_sound", [](BeginSettings& s, const fs::path&) { s.audio.m_bitsPerSample = 8; }},
    {"rate_aac_lacks", [](BeginSettings& s, const fs::path&) { s.audio.m_sampleRate = 12345; }},
    {"no_channels", [](BeginSettings& s, const fs::path&) { s.audio.m_numChannels = 0; }},
    {"not_an_h264_record", [](BeginSettings& s, const fs::path&) { s.videoArg = &gOtherVideo; }},
};
INSTANTIATE_TEST_SUITE_P(Rows, BeginRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         qvtest::CaseName());

// The logger is global, so logging is switched off again before the log is read and before other
// tests run.
TEST_F(MP4WriterTest, FailureIsLoggedOnceWithTheReasonAndThePath) {
  const fs::path log = TempDir() / "log.txt";
  gQVLogger.SetLogFilePath(QVString(log.string()));
  gQVLogger.LogEnableAtRuntime(true);
  muxer = qvtest::MuxerSettings(folder / "missing" / "talk.mp4");
  QVMP4Writer writer(true, true, true);
  EXPECT_EQ(kQVErrFailed, writer.BeginWriting(&video, &audio, &muxer));
  gQVLogger.LogEnableAtRuntime(false);

  const std::string text = qvtest::ReadFileBytes(log);
  const std::string line =
      "create '" + (folder / "missing" / "talk.mp4").string() + "': No such file or directory";
  EXPECT_NE(std::string::npos, text.find(line)) << text;
  // The first and the last match are at the same place only if the prefix isn't repeated.
  EXPECT_EQ(text.find("QVMP4Encoder:"), text.rfind("QVMP4Encoder:")) << "logged once";
}

// On a one-core machine the picture converter's automatic thread count comes to one, where
// libswscale 5.1 loses the two frames of its context: a publish leaked them for each video.
TEST_F(MP4WriterTest, AFileWrittenOnOneCoreLeavesNothingAllocated) {
  // The weak symbol has a null address when no leak checker is linked in, and calling it then
  // would crash.
  if (__lsan_do_recoverable_leak_check == nullptr) GTEST_SKIP() << "no leak checker";
  // Makes libavutil report one core. It has to come before BeginWriting so that the count is in
  // force for everything the writer sets up.
  av_cpu_force_count(1);
  {
    // The inner scope destroys the writer, the frame and their buffers before the leak check runs.
    // Queue depth 0 encodes on the caller's thread.
    QVMP4Writer writer(true, true, true);
    writer.SetEncodingQueueDepth(0);
    ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, &audio, &muxer));
    auto frame = qvtest::QuarterMarkedFrame(160, 90, 32, true);
    WriteFrames(writer, frame, 160, 32, 2);
    EXPECT_EQ(kQVErrSuccess, writer.EndWriting());
  }
  // A count below one ends the override and returns to detecting the real number of cores.
  av_cpu_force_count(0);
  EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
}

// While writing, the folder holds a single hidden temporary file; EndWriting turns it into
// talk.mp4, so nobody finds a half-written file under the final name.
TEST_F(MP4WriterTest, FileAppearsUnderItsNameOnlyWhenComplete) {
  QVMP4Writer writer(true, true, true);
  ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, &audio, &muxer));
  auto frame = qvtest::QuarterMarkedFrame(160, 90, 32, true);
  WriteFrames(writer, frame, 160, 32, 2);

  const auto during = FolderNames(folder);
  ASSERT_EQ(1u, during.size());
  // Searching backwards from position 0 can only match at the start, so this tests for the prefix
  // and leaves the rest of the temporary name open.
  EXPECT_EQ(0u, during[0].rfind(".talk.mp4.tmp", 0)) << during[0];

  ASSERT_EQ(kQVErrSuccess, writer.EndWriting());
  EXPECT_EQ(std::vector<std::string>{"talk.mp4"}, FolderNames(folder));
}

enum class WriterEnding { kAborted, kNeverEnded, kRenameFails, kCheckRefuses };

struct EndingCase {
  const char* name;
  WriterEnding ending;
  // What EndWriting returns. The kNeverEnded row destroys the writer without that call, so its
  // value isn't read.
  QVErrorCodeEnum expectEnd;
};
QV_PRINT_CASE_NAME(EndingCase)

class UnfinishedOutputTest : public MP4WriterTest,
                             public ::testing::WithParamInterface<EndingCase> {};

// However the writing ends here, the file that was already under the name keeps its bytes and the
// temporary one is gone.
TEST_P(UnfinishedOutputTest, LeavesTheOldFileAndNoTemporaryOne) {
  qvtest::WriteFileBytes(output, "the talk published yesterday");
  auto writer = std::make_unique<QVMP4Writer>(true, true, true);
  // The check reads the complete file under its temporary name, then refuses it.
  std::string checked;
  std::string checkedFrames;
  // The text returned by the check decides: a non-empty one makes EndWriting fail, keeps the file
  // from getting its name, and can be read back through GetFailureText.
  if (GetParam().ending == WriterEnding::kCheckRefuses) {
    writer->SetCheckBeforeNaming([&](const QVString& written) {
      checked = written.GetUTF8String();
      // The probe has to run inside the check, since the refused temporary file no longer exists
      // once EndWriting returns.
      checkedFrames = qvtest::ProbeStream(checked, "v:0")["nb_frames"];
      return QVString("the check refuses it");
    });
  }
  ASSERT_EQ(kQVErrSuccess, writer->BeginWriting(&video, &audio, &muxer));
  auto frame = qvtest::QuarterMarkedFrame(160, 90, 32, true);
  WriteFrames(*writer, frame, 160, 32, 2);

  switch (GetParam().ending) {
    case WriterEnding::kAborted:
      // An abort is not an error: later frames get kQVErrNotSet, while EndWriting still reports
      // success although no new file appears.
      writer->SetAborted();
      EXPECT_EQ(kQVErrNotSet, writer->WriteVideoSample(frame.data(), 160, 32, 999999, false));
      EXPECT_EQ(GetParam().expectEnd, writer->EndWriting());
      break;
    case WriterEnding::kNeverEnded:
      writer.reset();
      break;
    case WriterEnding::kRenameFails:
      QVFaultInjection::FailForTesting(QVFaultOperation::kFileRename, 1, "talk.mp4");
      EXPECT_EQ(GetParam().expectEnd, writer->EndWriting());
      EXPECT_EQ(GetParam().expectEnd, writer->EndWriting()) << "the first result again";
      break;
    case WriterEnding::kCheckRefuses:
      EXPECT_EQ(GetParam().expectEnd, writer->EndWriting());
      EXPECT_EQ("the check refuses it", writer->GetFailureText().GetUTF8String());
      EXPECT_EQ(0u, fs::path(checked).filename().string().rfind(".talk.mp4.tmp", 0)) << checked;
      // Both frames could be read at that moment, so the file was already finished when the check
      // saw it.
      EXPECT_EQ("2", checkedFrames);
      break;
  }
  EXPECT_EQ(std::vector<std::string>{"talk.mp4"}, FolderNames(folder));
  EXPECT_EQ("the talk published yesterday", qvtest::ReadFileBytes(output));
}

const EndingCase kEndingCases[] = {
    {"aborted", WriterEnding::kAborted, kQVErrSuccess},
    {"destroyed_without_end", WriterEnding::kNeverEnded, kQVErrSuccess},
    {"rename_fails", WriterEnding::kRenameFails, kQVErrFailed},
    {"read_back_refuses_it", WriterEnding::kCheckRefuses, kQVErrFailed},
};
INSTANTIATE_TEST_SUITE_P(Rows, UnfinishedOutputTest, ::testing::ValuesIn(kEndingCases),
                         qvtest::CaseName());

// One writer serves one file. Before BeginWriting, calls return kQVErrNotSet; after EndWriting, a
// second EndWriting repeats its result, samples get kQVErrNotSet again, and a new BeginWriting
// fails. None of this changes the three frames already written.
TEST_F(MP4WriterTest, EndWritingTwiceKeepsTheFileAndLaterCallsAreRefused) {
  QVMP4Writer writer(true, true, true);
  auto frame = qvtest::QuarterMarkedFrame(160, 90, 32, true);
  EXPECT_EQ(kQVErrNotSet, writer.WriteVideoSample(frame.data(), 160, 32, 0, true));
  EXPECT_EQ(kQVErrNotSet, writer.EndWriting());
  ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, &audio, &muxer));
  WriteFrames(writer, frame, 160, 32, 3);
  ASSERT_EQ(kQVErrSuccess, writer.EndWriting());
  EXPECT_EQ(kQVErrSuccess, writer.EndWriting());

  std::vector<uint8_t> pcm(4096);
  EXPECT_EQ(kQVErrNotSet, writer.WriteVideoSample(frame.data(), 160, 32, 2000000, false));
  EXPECT_EQ(kQVErrNotSet, writer.WriteAudioSample(pcm.data(), 4096, 1.0f));
  EXPECT_EQ(kQVErrFailed, writer.BeginWriting(&video, &audio, &muxer));
  EXPECT_EQ("3", qvtest::ProbeStream(output, "v:0")["nb_frames"]);
}

// A refused sample must leave no trace. The refused frames use time 0 and the key flag, just like
// the first good frame that follows, and the file ends up with exactly the two good ones.
TEST_F(MP4WriterTest, RefusedSamplesLeaveTheFileWhole) {
  QVMP4Writer writer(true, true, true);
  ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, &audio, &muxer));
  auto frame = qvtest::QuarterMarkedFrame(160, 90, 32, true);
  std::vector<uint8_t> pcm(4096);
  EXPECT_EQ(kQVErrBadArgument, writer.WriteVideoSample(nullptr, 160, 32, 0, true));
  EXPECT_EQ(kQVErrBadArgument, writer.WriteVideoSample(frame.data(), 160, 16, 0, true));
  // Narrower than the settings' 160, so each row would lack pixels; wider frames are accepted and
  // cropped.
  EXPECT_EQ(kQVErrBadArgument, writer.WriteVideoSample(frame.data(), 158, 32, 0, true));
  // Four bytes for each of 2^30 pixels make 2^32 bytes a row, which no longer fits in 32 bits.
  EXPECT_EQ(kQVErrBadArgument, writer.WriteVideoSample(frame.data(), 1 << 30, 32, 0, true));
  EXPECT_EQ(kQVErrBadArgument, writer.WriteAudioSample(nullptr, 4, 1.0f));
  EXPECT_EQ(kQVErrBadArgument,
            writer.WriteAudioSample(pcm.data(), 4096, std::numeric_limits<float>::quiet_NaN()));
  // Mouse and key samples have no place in this kind of file and are answered with kQVErrFailed,
  // but writing can go on afterwards.
  EXPECT_EQ(kQVErrFailed, writer.WriteMouseDataSample(nullptr, 0, 32, 0, QVIntRect(0, 0, 1, 1),
                                                      QVPoint(), kQVMouseButtonNone, 0, 1));
  EXPECT_EQ(kQVErrFailed, writer.WriteCtrlKeyDataSample(1, 0));
  WriteFrames(writer, frame, 160, 32, 2);
  ASSERT_EQ(kQVErrSuccess, writer.EndWriting());
  EXPECT_EQ("2", qvtest::ProbeStream(output, "v:0")["nb_frames"]);
}

// Sound needs both the constructor's flag and audio settings. With either one missing
// WriteAudioSample still returns success, so a caller may push sound without knowing whether the
// file keeps it. Both rounds write to the same path, the second replacing the first.
TEST_F(MP4WriterTest, SoundIsDroppedWhenTheFileHasNoSoundStream) {
  for (bool withAudio : {false, true}) {
    QVMP4Writer writer(true, true, withAudio);
    // Without the flag the settings are ignored; with it but no settings there is no stream.
    ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, withAudio ? nullptr : &audio, &muxer));
    std::vector<uint8_t> pcm(4096);
    EXPECT_EQ(kQVErrSuccess, writer.WriteAudioSample(pcm.data(), 4096, 1.0f));
    auto frame = qvtest::QuarterMarkedFrame(160, 90, 32, true);
    WriteFrames(writer, frame, 160, 32, 1);
    ASSERT_EQ(kQVErrSuccess, writer.EndWriting());
    EXPECT_EQ(std::vector<std::string>{"video"}, qvtest::StreamTypes(output));
  }
}

// Encodes the same second of sound twice, once in a single call and once in odd pieces, and
// expects identical decoded samples.
TEST_F(MP4WriterTest, SoundCutAnywhereEncodesAsInWholeBlocks) {
  const std::vector<uint8_t> pcm = qvtest::TonePCM(44100, 2, 44100, 0.5);
  auto write = [&](const fs::path& file, const std::vector<size_t>& blocks) {
    muxer = qvtest::MuxerSettings(file);
    QVMP4Writer writer(true, true, true);
    ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, &audio, &muxer));
    auto frame = qvtest::QuarterMarkedFrame(160, 90, 32, true);
    WriteFrames(writer, frame, 160, 32, 1);
    // Each run feeds its own copy, so both files start from the same bytes whatever happens to the
    // buffer.
    std::vector<uint8_t> copy = pcm;
    size_t done = 0;
    for (size_t i = 0; done < copy.size(); ++i) {
      // The sizes repeat in turn until the sound is used up, and the minimum shortens the last
      // piece.
      const size_t size = std::min(blocks[i % blocks.size()], copy.size() - done);
      ASSERT_EQ(kQVErrSuccess,
                writer.WriteAudioSample(&copy[done], static_cast<uint32_t>(size), 1.0f));
      done += size;
    }
    ASSERT_EQ(kQVErrSuccess, writer.EndWriting());
  };
  write(folder / "whole.mp4", {44100 * 4});
  // The first round cuts at bytes 1, 8, 4105, 4107 and 4110; an odd offset splits a 16-bit sample,
  // so the writer has to hold the spare byte until the next call.
  write(folder / "cut.mp4", {1, 7, 4097, 2, 3});  // every cut inside a sample or a frame

  const auto whole = qvtest::DecodeAudioS16(folder / "whole.mp4");
  // The decoded samples of both channels are counted together, so one second is 88200 values and
  // one AAC packet of slack is 2 * 1024.
  EXPECT_NEAR(2 * 44100.0, static_cast<double>(whole.size()), 2 * 1024.0);
  EXPECT_TRUE(whole == qvtest::DecodeAudioS16(folder / "cut.mp4"));
}

struct SoundFormatCase {
  const char* name;
  int sampleRate;
  int channels;
  int bitRateKbps;
};
QV_PRINT_CASE_NAME(SoundFormatCase)

class SoundFormatTest : public MP4WriterTest,
                        public ::testing::WithParamInterface<SoundFormatCase> {};

// The rate and the channel count must come back unchanged. The bit rate only has to be accepted;
// the file's own value isn't compared.
TEST_P(SoundFormatTest, StreamHasTheSettingsFormatAndTheSoundsLength) {
  const SoundFormatCase& row = GetParam();
  audio.m_sampleRate = row.sampleRate;
  audio.m_numChannels = row.channels;
  audio.m_bitRateKbps = row.bitRateKbps;
  QVMP4Writer writer(true, true, true);
  ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, &audio, &muxer));
  auto frame = qvtest::QuarterMarkedFrame(160, 90, 32, true);
  WriteFrames(writer, frame, 160, 32, 1);
  // One and a half seconds: 66150 sample frames at 44100 Hz, 72000 at 48000 Hz.
  std::vector<uint8_t> pcm =
      qvtest::TonePCM(row.sampleRate * 3 / 2, row.channels, row.sampleRate, 0.5);
  ASSERT_EQ(kQVErrSuccess,
            writer.WriteAudioSample(pcm.data(), static_cast<uint32_t>(pcm.size()), 1.0f));
  ASSERT_EQ(kQVErrSuccess, writer.EndWriting());

  auto a = qvtest::ProbeStream(output, "a:0");
  EXPECT_EQ("aac", a["codec_name"]);
  EXPECT_EQ(std::to_string(row.sampleRate), a["sample_rate"]);
  EXPECT_EQ(std::to_string(row.channels), a["channels"]);
  EXPECT_NEAR(1.5, std::atof(a["duration"].c_str()), 1024.0 / row.sampleRate);
}

const SoundFormatCase kSoundFormatCases[] = {
    {"publish_default_44100_stereo_128k", 44100, 2, 128},
    {"capture_44100_mono_56k", 44100, 1, 56},
    {"camera_48000_stereo_96k", 48000, 2, 96},
};
INSTANTIATE_TEST_SUITE_P(Rows, SoundFormatTest, ::testing::ValuesIn(kSoundFormatCases),
                         qvtest::CaseName());

// The peaks are limits for the loudest decoded sample on the 16-bit scale, with room for what the
// lossy encoding changes.
struct GainCase {
  const char* name;
  float gain;
  int minPeak;
  int maxPeak;
};
QV_PRINT_CASE_NAME(GainCase)

class GainTest : public MP4WriterTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(GainTest, ScalesTheSamples) {
  QVMP4Writer writer(true, true, true);
  ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, &audio, &muxer));
  auto frame = qvtest::QuarterMarkedFrame(160, 90, 32, true);
  WriteFrames(writer, frame, 160, 32, 1);
  std::vector<uint8_t> pcm = qvtest::TonePCM(22050, 2, 44100, 0.25);
  ASSERT_EQ(kQVErrSuccess, writer.WriteAudioSample(pcm.data(), static_cast<uint32_t>(pcm.size()),
                                                   GetParam().gain));
  ASSERT_EQ(kQVErrSuccess, writer.EndWriting());

  int peak = 0;
  for (int16_t sample : qvtest::DecodeAudioS16(output)) {
    // Widened to int first, because the absolute value of -32768 doesn't fit in 16 bits.
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
  }
  EXPECT_GE(peak, GetParam().minPeak);
  EXPECT_LE(peak, GetParam().maxPeak);
}

// A quarter of full scale is about 8192, so gain 2 gives about 16384. Gain 8 would give 65536,
// beyond the 16-bit range, and has to stop at the limit near 32767. Silence may decode with a
// little noise, hence 64 and not 0.
const GainCase kGainCases[] = {
    {"zero_is_silence", 0.0f, 0, 64},
    {"one_keeps_the_level", 1.0f, 7400, 9000},  // 0.25 of full scale
    {"two_doubles_it", 2.0f, 14800, 18000},
    {"eight_is_clipped", 8.0f, 30000, 32768},
};
INSTANTIATE_TEST_SUITE_P(Rows, GainTest, ::testing::ValuesIn(kGainCases), qvtest::CaseName());

}  // namespace
