// WAV import into clips (other encodings, rates and channel counts converted; bad files
// refused; progress and cancellation), export and the noise-reducing importer.
#include "QVAudioClip.h"
#include "QVAudioController.h"
#include "QVWAVExporter.h"
#include "QVWAVHeader.h"
#include "QVWAVImporter.h"

#include "AudioTestClips.h"
#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"
#include "WavBytes.h"

#include "IQVGeneralProgressCallBack.h"
#include "QVPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using qvtest::ConstantStereo;
using qvtest::Pcm16Wav;
using qvtest::WavChunk;
using qvtest::WavFile;

std::string FormatChunk(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  std::string payload;
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  qvtest::AppendLE(payload, tag, 2);
  qvtest::AppendLE(payload, channels, 2);
  qvtest::AppendLE(payload, rate, 4);
  qvtest::AppendLE(payload, rate * align, 4);
  qvtest::AppendLE(payload, align, 2);
  qvtest::AppendLE(payload, bits, 2);
  return WavChunk("fmt ", payload);
}

template <class T>
std::string Bytes(const std::vector<T>& values) {
  return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

class WAVImportTest : public qvtest::TestHome {
 protected:
  // Imports the bytes as a file; the clip, or null when the import gave -1.
  std::shared_ptr<QVAudioClip> Import(const std::string& bytes, bool noiseReduction = false) {
    const auto path = qvtest::TempPath("in.wav");
    qvtest::WriteFileBytes(path, bytes);
    std::unique_ptr<QVWAVImporter> importer(
        m_controller.GetWAVImporter(nullptr, nullptr, noiseReduction));
    importer->SetProgressCallBack(m_progress);
    const int id = importer->Import(QVString(path.string()), 44100);
    m_failure = importer->GetFailure();
    return id == -1 ? nullptr : m_controller.GetClip(id);
  }

  static std::vector<int16_t> Frames(const QVAudioClip& clip) {
    std::vector<int16_t> frames(static_cast<size_t>(clip.GetFrameCount()) * 2);
    clip.ReadFrames(0, clip.GetFrameCount(), frames.data());
    return frames;
  }

  QVAudioController m_controller;
  IQVGeneralProgressCallBack* m_progress = nullptr;
  std::string m_failure;  // of the last Import
};

struct ConvertCase {
  const char* name;
  std::string file;
  int64_t expectFrames;
  int16_t expectLeft;   // of a frame in the middle
  int16_t expectRight;
};
QV_PRINT_CASE_NAME(ConvertCase)

std::vector<int16_t> Mono(int frames, int16_t v) { return std::vector<int16_t>(frames, v); }

const ConvertCase kConvertCases[] = {
    {"stereo_16_bit_as_is", Pcm16Wav(2, 44100, ConstantStereo(1000, 1234)), 1000, 1234, -1234},
    {"mono_doubled_at_full_level", Pcm16Wav(1, 44100, Mono(1000, 1234)), 1000, 1234, 1234},
    {"u8_widened",
     WavFile(FormatChunk(1, 1, 44100, 8) + WavChunk("data", std::string(1000, '\xC0'))), 1000,
     16384, 16384},
    {"s24_narrowed",
     WavFile(FormatChunk(1, 1, 44100, 24) +
             WavChunk("data", [] {
               std::string s;
               for (int i = 0; i < 1000; ++i) s += std::string("\x00\x00\x20", 3);
               return s;
             }())),
     1000, 8192, 8192},
    {"float_32", WavFile(FormatChunk(3, 2, 44100, 32) +
                         WavChunk("data", Bytes(std::vector<float>(2000, -0.5f)))),
     1000, -16384, -16384},
    {"22050_hz_resampled", Pcm16Wav(2, 22050, ConstantStereo(22050, 3000)), 44100, 3000, -3000},
    {"48000_hz_resampled", Pcm16Wav(2, 48000, ConstantStereo(4800, 3000)), 4410, 3000, -3000},
    {"data_longer_than_file_gives_whole_frames",
     Pcm16Wav(2, 44100, ConstantStereo(100, 7)).substr(0, 44 + 50 * 4 + 3), 50, 7, -7},
};

class WAVConvertTest : public WAVImportTest, public ::testing::WithParamInterface<ConvertCase> {};

TEST_P(WAVConvertTest, ImportsIntoTheClipFormat) {
  const ConvertCase& c = GetParam();
  auto clip = Import(c.file);
  ASSERT_TRUE(clip);
  EXPECT_NEAR(clip->GetFrameCount(), c.expectFrames, 2);
  const auto frames = Frames(*clip);
  const size_t middle = frames.size() / 4 * 2;
  EXPECT_NEAR(frames[middle], c.expectLeft, 2);
  EXPECT_NEAR(frames[middle + 1], c.expectRight, 2);
}

INSTANTIATE_TEST_SUITE_P(Files, WAVConvertTest, ::testing::ValuesIn(kConvertCases),
                         qvtest::CaseName());

struct BadCase {
  const char* name;
  std::string file;
};
QV_PRINT_CASE_NAME(BadCase)

const std::string kSamples = WavChunk("data", std::string(400, '\x01'));
const BadCase kBadCases[] = {
    {"zero_rate", WavFile(FormatChunk(1, 2, 0, 16) + kSamples)},
    {"zero_channels", WavFile(FormatChunk(1, 0, 44100, 16) + kSamples)},
    {"zero_bits", WavFile(FormatChunk(1, 2, 44100, 0) + kSamples)},
    // Far from every real rate: seconds of resampling and a clip 44100 times the file.
    {"rate_far_above_recordings", WavFile(FormatChunk(1, 2, 268435633, 16) + kSamples)},
    {"rate_far_below_recordings", WavFile(FormatChunk(1, 2, 1, 16) + kSamples)},
    {"shorter_than_its_header", Pcm16Wav(2, 44100, ConstantStereo(10, 1)).substr(0, 30)},
    {"not_a_wav_file", "ID3 an mp3 file"},
    {"compressed_samples", WavFile(FormatChunk(2, 2, 44100, 4) + kSamples)},
    // No arrangement of so many channels is known to mix them down to stereo.
    {"sixty_four_channels", WavFile(FormatChunk(1, 64, 44100, 16) + kSamples)},
    {"second_format_chunk",
     WavFile(FormatChunk(1, 2, 44100, 16) + FormatChunk(1, 1, 8000, 8) + kSamples)},
    {"empty", ""},
};

class WAVBadFileTest : public WAVImportTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(WAVBadFileTest, IsRefusedInWordsAndAddsNoClip) {
  EXPECT_FALSE(Import(GetParam().file));
  EXPECT_FALSE(m_controller.GetClip(1));
  EXPECT_FALSE(m_failure.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, WAVBadFileTest, ::testing::ValuesIn(kBadCases),
                         qvtest::CaseName());

TEST_F(WAVImportTest, EmptyDataChunkGivesAnEmptyClip) {
  auto clip = Import(Pcm16Wav(2, 44100, {}));
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->GetFrameCount(), 0);
}

// A recording killed before its header got its sizes imports with every whole frame it
// holds; the repair then writes the sizes, once, and leaves other files alone.
TEST_F(WAVImportTest, ARecordingCutOffBeforeItsSizesIsReadWholeAndRepaired) {
  const auto cut = qvtest::TempPath("SubAudioData.wav");
  qvtest::WriteFileBytes(cut, qvtest::CutOffRecordingWav(2, 44100, 4002));
  std::unique_ptr<QVWAVImporter> importer(m_controller.GetWAVImporter(nullptr, nullptr, false));
  ASSERT_EQ(importer->Import(QVString(cut.string()), 44100), 1);
  EXPECT_EQ(m_controller.GetClip(1)->GetFrameCount(), 1000);

  EXPECT_EQ(QVRepairWAVHeaderSizes(QVPath(cut.string())), QVWAVRepairResult::kRepaired);
  const std::string repaired = qvtest::ReadFileBytes(cut);
  EXPECT_EQ(repaired.substr(0, 44),
            qvtest::Pcm16Wav(2, 44100, ConstantStereo(1000, 0)).substr(0, 44))
      << "the sizes of 1000 whole frames";
  EXPECT_EQ(repaired.size(), 44u + 4002u) << "no sample moved or dropped";
  EXPECT_EQ(QVRepairWAVHeaderSizes(QVPath(cut.string())), QVWAVRepairResult::kComplete);

  const auto whole = qvtest::TempPath("whole.wav");
  const std::string wholeBytes = Pcm16Wav(2, 44100, ConstantStereo(10, 1));
  qvtest::WriteFileBytes(whole, wholeBytes);
  EXPECT_EQ(QVRepairWAVHeaderSizes(QVPath(whole.string())), QVWAVRepairResult::kComplete);
  EXPECT_EQ(qvtest::ReadFileBytes(whole), wholeBytes);
  qvtest::WriteFileBytes(whole, "ID3 an mp3 file");
  EXPECT_EQ(QVRepairWAVHeaderSizes(QVPath(whole.string())), QVWAVRepairResult::kFailed);
}

TEST_F(WAVImportTest, MissingFileAndOtherTargetRateAreRefused) {
  std::unique_ptr<QVWAVImporter> importer(m_controller.GetWAVImporter(nullptr, nullptr, false));
  EXPECT_EQ(importer->Import(QVString(qvtest::TempPath("none.wav").string()), 44100), -1);
  const auto path = qvtest::TempPath("ok.wav");
  qvtest::WriteFileBytes(path, Pcm16Wav(2, 44100, ConstantStereo(10, 1)));
  EXPECT_EQ(importer->Import(QVString(path.string()), 48000), -1);
  EXPECT_EQ(importer->Import(QVString(path.string()), 44100), 1);
  EXPECT_EQ(importer->Import(QVString(path.string()), 44100), 2);  // every import a new clip
}

TEST_F(WAVImportTest, ExportThenImportGivesTheSameFrames) {
  std::vector<int16_t> samples;
  for (int i = 0; i < 3000; ++i) samples.push_back(static_cast<int16_t>(i * 7 - 9000));
  QVAudioClip clip(samples);
  std::unique_ptr<QVWAVExporter> exporter(
      m_controller.GetWAVExporter(QVAudioController::kExportPCM16, -1, -1, nullptr, nullptr));
  ASSERT_TRUE(exporter);
  const auto path = qvtest::TempPath("out.wav");
  ASSERT_TRUE(exporter->ExportClip(QVString(path.string()), &clip, 0, 0));
  EXPECT_EQ(qvtest::ReadFileBytes(path), Pcm16Wav(2, 44100, samples));
  auto back = Import(qvtest::ReadFileBytes(path));
  ASSERT_TRUE(back);
  EXPECT_EQ(Frames(*back), samples);

  EXPECT_FALSE(m_controller.GetWAVExporter(2, -1, -1, nullptr, nullptr));
  EXPECT_FALSE(m_controller.GetWAVExporter(1, 48000, -1, nullptr, nullptr));
  EXPECT_FALSE(exporter->ExportClip(QVString(qvtest::TempPath("no/such/dir/x.wav").string()),
                                    &clip, 0, 0));
}

class RecordingProgress : public IQVGeneralProgressCallBack {
 public:
  void Start(const QVString&, int32_t, bool) override {}
  void Notify(const QVString&, int32_t) override {}
  void SetProgress(int32_t p) override { values.push_back(p); }
  IQVGeneralProgressCallBack* Clone() override { return nullptr; }
  int32_t GetProgress() override { return values.empty() ? 0 : values.back(); }
  void NotifyFlag(const QVString&, bool) override {}
  void Reset() override {}
  bool IsCancelled() override { return cancel; }
  void Extension1() override {}
  void Extension2() override {}

  std::vector<int32_t> values;
  bool cancel = false;
};

// A file in another format is not read in either: its import has nothing to report
// between its start and its end.
TEST_F(WAVImportTest, ReportsProgressAndStopsWhenCancelled) {
  RecordingProgress progress;
  m_progress = &progress;
  const std::string file = Pcm16Wav(1, 44100, ConstantStereo(400000, 5));  // 1.6 MB, mono
  ASSERT_TRUE(Import(file));
  EXPECT_EQ(progress.values, (std::vector<int32_t>{0, 100}));
  progress.cancel = true;
  EXPECT_FALSE(Import(file));
  EXPECT_EQ(m_failure, "the import was cancelled");
}

// A pipe under the file's name is refused at once, never waited on for a writer.
TEST_F(WAVImportTest, APipeIsRefusedWithoutWaiting) {
  const auto path = qvtest::TempPath("pipe.wav");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::unique_ptr<QVWAVImporter> importer(m_controller.GetWAVImporter(nullptr, nullptr, false));
  EXPECT_EQ(importer->Import(QVString(path.string()), 44100), -1);
  EXPECT_NE(importer->GetFailure().find("not a regular file"), std::string::npos)
      << importer->GetFailure();
  int64_t frames = 7;
  std::string reason;
  EXPECT_FALSE(QVWAVImporter::GetFrameCount(QVString(path.string()), frames, reason));
  EXPECT_EQ(frames, 0);
}

// A file in another format is converted as it is read, a second at a time: memory for its
// samples does not follow its length, or the length its header claims. A sine at another
// rate stays that sine across the seconds, and any order of reads gives the same frames.
TEST_F(WAVImportTest, AnotherFormatIsConvertedAsItIsReadTheSameInAnyOrder) {
  constexpr int kRate = 48000;
  constexpr double kHz = 441.0;
  std::vector<int16_t> mono;
  for (int i = 0; i < 3 * kRate + 77; ++i) {
    mono.push_back(static_cast<int16_t>(10000 * std::sin(2 * M_PI * kHz * i / kRate)));
  }
  auto clip = Import(Pcm16Wav(1, kRate, mono));
  ASSERT_TRUE(clip);
  const int64_t frames = clip->GetFrameCount();
  EXPECT_NEAR(frames, static_cast<int64_t>(mono.size()) * 44100 / kRate, 2);
  const std::vector<int16_t> inOrder = Frames(*clip);
  // Past the filter's start, every frame is the sine at its time (the seconds' seams too).
  int worst = 0;
  for (int64_t f = 100; f < frames - 100; ++f) {
    const double expected = 10000 * std::sin(2 * M_PI * kHz * static_cast<double>(f) / 44100);
    worst = std::max(worst, static_cast<int>(std::lround(std::fabs(inOrder[2 * f] - expected))));
    ASSERT_EQ(inOrder[2 * f], inOrder[2 * f + 1]) << f;
  }
  EXPECT_LT(worst, 100);
  // Backwards, in pieces that straddle the seconds.
  std::vector<int16_t> backwards(inOrder.size());
  for (int64_t end = frames; end > 0; end -= 30011) {
    const int64_t first = std::max<int64_t>(0, end - 30011);
    clip->ReadFrames(first, end - first, backwards.data() + first * 2);
  }
  EXPECT_EQ(backwards, inOrder);
}

TEST_F(WAVImportTest, NoiseReducedFileInTheClipsFormatReportsProgressAndStopsWhenCancelled) {
  RecordingProgress progress;
  m_progress = &progress;
  // Read only by the pass that finds the noise reduction's gains, in pieces of 10 s.
  const std::string file = Pcm16Wav(2, 44100, ConstantStereo(500000, 5));  // 11.3 s, 2 MB
  ASSERT_TRUE(Import(file, true));
  EXPECT_EQ(progress.values, (std::vector<int32_t>{0, 88, 100}));
  progress.values.clear();
  progress.cancel = true;
  EXPECT_FALSE(Import(file, true));
  EXPECT_EQ(progress.values, (std::vector<int32_t>{0, 88}));  // not read past the first piece
}

TEST_F(WAVImportTest, NoiseReductionLowersTheFloorAndKeepsSpeech) {
  // One second of faint noise, then one second of a loud tone.
  std::vector<int16_t> samples;
  uint32_t seed = 1;
  for (int i = 0; i < 44100; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const auto noise = static_cast<int16_t>(static_cast<int>(seed >> 24) - 128);
    samples.push_back(noise);
    samples.push_back(noise);
  }
  for (int i = 0; i < 44100; ++i) {
    const auto tone = static_cast<int16_t>(12000 * std::sin(i * 2 * M_PI * 440 / 44100));
    samples.push_back(tone);
    samples.push_back(tone);
  }
  auto energy = [](const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return sum;
  };
  auto plain = Import(Pcm16Wav(2, 44100, samples));
  auto reduced = Import(Pcm16Wav(2, 44100, samples), true);
  ASSERT_TRUE(plain && reduced);
  const auto a = Frames(*plain);
  const auto b = Frames(*reduced);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_LT(energy(b, 0, 88200), energy(a, 0, 88200) * 0.1);
  EXPECT_GT(energy(b, 88200 + 2000, b.size()), energy(a, 88200 + 2000, a.size()) * 0.98);
}

}  // namespace
