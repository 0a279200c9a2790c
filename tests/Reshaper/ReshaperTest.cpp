// Real conversions of small generated files: what other readers see in the MP3, the length
// and pitch after a round trip, the bit rates refused, and nothing left behind by a failure.
#include "Reshaper.h"

#include "MediaProbe.h"
#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"
#include "WavBytes.h"

#include "QVFaultInjection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// `seconds` of a `frequency` sine at half scale, the same on every channel.
std::string SineWav(uint32_t rate, uint16_t channels, double seconds, double frequency) {
  std::string data;
  // The fraction is cut off: 0.05 s at 11025 Hz is 551.25 and gives 551 frames.
  const auto frames = static_cast<uint32_t>(seconds * rate);
  for (uint32_t i = 0; i < frames; ++i) {
    // The phase is computed from the frame number each time, so no rounding error builds up over
    // the length of the tone.
    const double value = 16000.0 * std::sin(2.0 * M_PI * frequency * i / rate);
    for (uint16_t c = 0; c < channels; ++c) {
      // Going through int16_t keeps the two's complement bits of negative samples: -1 becomes
      // 0xFFFF. Writing the value once per channel before moving on gives the interleaved order
      // that WAV data needs.
      qvtest::AppendLE(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(value))), 2);
    }
  }
  return qvtest::WavFile(qvtest::WavChunk("fmt ", qvtest::WavFormat(channels, rate, 16)) +
                         qvtest::WavChunk("data", data));
}

std::u16string Wide(const fs::path& path) {
  // Each byte becomes one UTF-16 unit without any decoding, which is right only for ASCII paths.
  // The file names in these tests keep to that.
  const std::string text = path.string();
  return std::u16string(text.begin(), text.end());
}

struct WavContent {
  uint16_t channels = 0;
  uint32_t rate = 0;
  // Interleaved: the sample of channel c in frame i is at i * channels + c.
  std::vector<int16_t> samples;
};

// A canonical 44-byte-header file as the library writes it.
WavContent ReadCanonicalWav(const fs::path& path) {
  const std::string bytes = qvtest::ReadFileBytes(path);
  WavContent content;
  // A file too short for the header gives zero channels and no samples. Callers check the channel
  // count before they measure a tone, because ToneFrequency divides by it.
  if (bytes.size() < 44) return content;
  // With a 12-byte RIFF header and a 24-byte fmt chunk, the data chunk starts at 36. That puts the
  // channel count at 22, the sample rate at 24, the data size at 40 and the first sample at 44.
  std::memcpy(&content.channels, bytes.data() + 22, 2);
  std::memcpy(&content.rate, bytes.data() + 24, 4);
  uint32_t dataBytes = 0;
  std::memcpy(&dataBytes, bytes.data() + 40, 4);
  // The size in the header must account for the whole file, which catches a header that was not
  // brought up to date after the samples were written.
  EXPECT_EQ(bytes.size(), 44u + dataBytes);
  content.samples.resize(dataBytes / 2);
  std::memcpy(content.samples.data(), bytes.data() + 44, content.samples.size() * 2);
  return content;
}

// Rising zero crossings a second on channel 0: the frequency of a clean tone.
double ToneFrequency(const WavContent& wav) {
  // Needs at least one channel and one frame. The generated input shows the precision: its sine
  // starts at zero, a crossing with no frame before it, so 439 of 440 periods are counted and 439
  // * 44100 / 44100 gives 439 Hz. Over one second a crossing more or less shifts the result by 1
  // Hz, and the tests allow 3.
  int crossings = 0;
  const size_t frames = wav.samples.size() / wav.channels;
  for (size_t i = 1; i < frames; ++i) {
    // Strictly below zero and then at or above it: a sample of exactly zero is counted once, on
    // the way up, and not again on the next step.
    if (wav.samples[(i - 1) * wav.channels] < 0 && wav.samples[i * wav.channels] >= 0) {
      ++crossings;
    }
  }
  return crossings * static_cast<double>(wav.rate) / static_cast<double>(frames);
}

class ReshaperTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    input_ = TempDir() / "talk.wav";
    qvtest::WriteFileBytes(input_, SineWav(44100, 2, 1.0, 440.0));
  }
  fs::path input_;
  Reshaper reshaper_;
};

TEST_F(ReshaperTest, WavToMp3AndBackKeepsLengthAndPitch) {
  const fs::path mp3 = TempDir() / "talk.mp3";
  ASSERT_TRUE(reshaper_.ConvertWavToMp3(Wide(input_), Wide(mp3), 64000, false,
                                        MP3S_ENC_QUAL_HIGH, nullptr));
  auto stream = qvtest::ProbeStream(mp3, "a:0");
  // The probe's values are text, so the numbers are compared as strings.
  EXPECT_EQ("mp3", stream["codec_name"]);
  EXPECT_EQ("64000", stream["bit_rate"]);
  EXPECT_EQ("44100", stream["sample_rate"]);
  EXPECT_EQ("2", stream["channels"]);

  const fs::path stereo = TempDir() / "back.wav";
  ASSERT_TRUE(reshaper_.ConvertMp3ToWav(Wide(mp3), Wide(stereo), false, nullptr));
  const WavContent back = ReadCanonicalWav(stereo);
  // Stops the test here if the file could not be read, before the channel count is used as a
  // divisor.
  ASSERT_EQ(2, back.channels);
  ASSERT_EQ(44100u, back.rate);
  // Within 50 ms of the 44100 frames that went in (the tag frame lets the decoder cut the
  // encoder's delay and padding).
  EXPECT_NEAR(44100.0, static_cast<double>(back.samples.size() / 2), 0.05 * 44100);
  EXPECT_NEAR(440.0, ToneFrequency(back), 3.0);

  const fs::path mono = TempDir() / "mono.wav";
  // The same stereo MP3 again, now with the mono flag set. Both channels carry the same tone, so
  // mixing them must leave the pitch as it was.
  ASSERT_TRUE(reshaper_.ConvertMp3ToWav(Wide(mp3), Wide(mono), true, nullptr));
  const WavContent mixed = ReadCanonicalWav(mono);
  EXPECT_EQ(1, mixed.channels);
  EXPECT_NEAR(440.0, ToneFrequency(mixed), 3.0);
}

TEST_F(ReshaperTest, Mp3ToMp3TakesTheNewBitRateAndMono) {
  const fs::path first = TempDir() / "a.mp3";
  // Made in stereo at 128000, so the 48000 and the single channel found later can only come from
  // the second conversion.
  ASSERT_TRUE(reshaper_.ConvertWavToMp3(Wide(input_), Wide(first), 128000, false,
                                        MP3S_ENC_QUAL_FAST, nullptr));
  const fs::path second = TempDir() / "b.mp3";
  ASSERT_TRUE(reshaper_.ConvertMp3ToMP3(Wide(first), Wide(second), 48000, true,
                                        MP3S_ENC_QUAL_HIGH));
  auto stream = qvtest::ProbeStream(second, "a:0");
  EXPECT_EQ("48000", stream["bit_rate"]);
  EXPECT_EQ("1", stream["channels"]);
  EXPECT_EQ("", qvtest::DecodeErrors(second));
}

struct RateCase {
  const char* name;
  uint32_t sampleRate;
  int bitRate;
  // Decides two things: the result of the conversion and whether an output file exists afterwards.
  bool accepted;
};
QV_PRINT_CASE_NAME(RateCase)

const RateCase kRateCases[] = {
    {"mpeg1_320", 44100, 320000, true},
    {"mpeg1_32", 48000, 32000, true},
    {"mpeg1_has_no_8", 44100, 8000, false},
    {"mpeg1_has_no_144", 32000, 144000, false},
    {"mpeg2_has_144", 22050, 144000, true},
    {"mpeg2_has_no_192", 24000, 192000, false},
    {"mpeg25_64", 8000, 64000, true},
    {"mpeg25_has_no_80", 11025, 80000, false},
    {"not_whole_kbits", 44100, 64500, false},
    {"zero", 44100, 0, false},
    {"negative", 44100, -64000, false},
    {"rate_mp3_lacks", 96000, 128000, false},
};

class ReshaperRateTest : public qvtest::TestHome,
                         public ::testing::WithParamInterface<RateCase> {};

TEST_P(ReshaperRateTest, RefusesBitRatesMp3CannotCarry) {
  const RateCase& row = GetParam();
  const fs::path wav = TempDir() / "in.wav";
  // At 8000 Hz this is only 400 samples, less than one MP3 frame, and an accepted row must still
  // produce a file.
  qvtest::WriteFileBytes(wav, SineWav(row.sampleRate, 1, 0.05, 440.0));
  const fs::path mp3 = TempDir() / "out.mp3";
  Reshaper reshaper;
  EXPECT_EQ(row.accepted, reshaper.ConvertWavToMp3(Wide(wav), Wide(mp3), row.bitRate, false,
                                                   MP3S_ENC_QUAL_FAST, nullptr));
  EXPECT_EQ(row.accepted, fs::exists(mp3));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReshaperRateTest, ::testing::ValuesIn(kRateCases),
                         qvtest::CaseName());

TEST_F(ReshaperTest, AFailingWriteLeavesNoOutputFile) {
  const fs::path mp3 = TempDir() / "in.mp3";
  // Made before the fault is armed, because it is the input of the two later conversions.
  ASSERT_TRUE(reshaper_.ConvertWavToMp3(Wide(input_), Wide(mp3), 64000, false,
                                        MP3S_ENC_QUAL_FAST, nullptr));
  // The text "zz9" is in the names of all three outputs but in neither input. One second at 32000
  // bits is already about 4000 bytes, and the other outputs are larger, so the limit of 1000 falls
  // in the middle of a file that has been started.
  QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, 1000, "zz9");
  EXPECT_FALSE(reshaper_.ConvertWavToMp3(Wide(input_), Wide(TempDir() / "zz9.mp3"), 64000,
                                         false, MP3S_ENC_QUAL_FAST, nullptr));
  EXPECT_FALSE(reshaper_.ConvertMp3ToMP3(Wide(mp3), Wide(TempDir() / "zz9b.mp3"), 32000, false,
                                         MP3S_ENC_QUAL_FAST));
  EXPECT_FALSE(reshaper_.ConvertMp3ToWav(Wide(mp3), Wide(TempDir() / "zz9.wav"), false, nullptr));
  QVFaultInjection::ResetForTesting();

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(TempDir())) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no defined order, so the names are sorted before the comparison.
  // Listing the whole folder also reveals a leftover under a temporary name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"in.mp3", "talk.wav"}), names);
}

TEST_F(ReshaperTest, InputsItCannotReadAreRefused) {
  const fs::path notWav = TempDir() / "noise.wav";
  // Has no RIFF header but is far longer than one, so it is the content that gets refused and not
  // the size.
  qvtest::WriteFileBytes(notWav, std::string(4000, 'x'));
  const fs::path pcm8 = TempDir() / "eight.wav";
  // A well-formed WAV whose samples have 8 bits, unlike the 16-bit input of the other tests.
  qvtest::WriteFileBytes(pcm8, qvtest::CanonicalWav(1, 44100, 8, 4410));
  const fs::path out = TempDir() / "out.mp3";
  EXPECT_FALSE(reshaper_.ConvertWavToMp3(Wide(TempDir() / "missing.wav"), Wide(out), 64000,
                                         false, MP3S_ENC_QUAL_FAST, nullptr));
  EXPECT_FALSE(reshaper_.ConvertWavToMp3(Wide(notWav), Wide(out), 64000, false,
                                         MP3S_ENC_QUAL_FAST, nullptr));
  EXPECT_FALSE(reshaper_.ConvertWavToMp3(Wide(pcm8), Wide(out), 64000, false,
                                         MP3S_ENC_QUAL_FAST, nullptr));
  EXPECT_FALSE(reshaper_.ConvertMp3ToWav(Wide(notWav), Wide(TempDir() / "out.wav"), false,
                                         nullptr));
  // All three refused WAV inputs shared this output path, so one check at the end covers them
  // together.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(TempDir() / "out.wav"));
}

}  // namespace
