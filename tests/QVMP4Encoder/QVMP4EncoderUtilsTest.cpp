/*
 * Checks the encoder's settings records and the function that prepares them for encoding. The
 * records are reached through their interfaces and their defaults are pinned. The checker is then
 * given good, correctable and unusable values: it edits the video record in place, fills the
 * encoder parameters when given any, and refuses instead of correcting when its last argument is
 * true.
 */
#include "QVAACAudioSettings.h"
#include "QVH264EncoderParams.h"
#include "QVH264VideoSettings.h"
#include "QVMP4EncoderUtils.h"
#include "QVMP4MuxerSettings.h"

#include "NamedCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

TEST(MP4SettingsTest, RecordsAreFoundThroughTheirInterfaces) {
  std::unique_ptr<IQVVideoEncoderSettings> video(new QVH264VideoSettings());
  std::unique_ptr<IQVAudioEncoderSettings> audio(new QVAACAudioSettings());
  std::unique_ptr<IQVMuxerSettings> muxer(new QVMP4MuxerSettings());
  EXPECT_NE(nullptr, dynamic_cast<QVH264VideoSettings*>(video.get()));
  EXPECT_NE(nullptr, dynamic_cast<QVAACAudioSettings*>(audio.get()));
  EXPECT_NE(nullptr, dynamic_cast<QVMP4MuxerSettings*>(muxer.get()));
  // The audio record must not pass for a video one, so code that looks up a record by its type
  // gets null for the wrong kind.
  EXPECT_EQ(nullptr, dynamic_cast<QVH264VideoSettings*>(audio.get()));

  // Set on the record and read back through the interface, which shows that the getter returns
  // this field.
  static_cast<QVMP4MuxerSettings*>(muxer.get())->m_outputFilePath = QVString("/tmp/a.mp4");
  EXPECT_EQ(QVString("/tmp/a.mp4"), muxer->GetOutputFilePath());
  EXPECT_EQ(30.0, video->GetFrameRate());
}

TEST(MP4SettingsTest, AudioDefaultsAreThePublishFormat) {
  const QVAACAudioSettings audio;
  EXPECT_EQ(44100, audio.m_sampleRate);
  EXPECT_EQ(2, audio.m_numChannels);
  EXPECT_EQ(16, audio.m_bitsPerSample);
  EXPECT_EQ(128, audio.m_bitRateKbps);
  const QVH264VideoSettings video;
  EXPECT_EQ(41, video.m_level);
  EXPECT_EQ(50, video.m_quality);
}

// The expected size and rate are compared on refused rows too; the rate factor is compared only on
// success.
struct CorrectionCase {
  const char* name;
  int width, height;
  double frameRate;
  int quality;
  QVErrorCodeEnum expect;
  int expectWidth, expectHeight;
  double expectRate;
  int expectRateFactor;
};
QV_PRINT_CASE_NAME(CorrectionCase)

class CheckAndCorrectTest : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P(CheckAndCorrectTest, CorrectsOrRefuses) {
  const CorrectionCase& row = GetParam();
  QVH264VideoSettings video;
  video.m_width = row.width;
  video.m_height = row.height;
  video.m_frameRate = row.frameRate;
  video.m_quality = row.quality;
  QVH264EncoderParams params;
  EXPECT_EQ(row.expect, QVMP4EncoderUtils::CheckAndCorrectEncoderSettings(&video, &params, false));
  EXPECT_EQ(row.expectWidth, video.m_width);
  EXPECT_EQ(row.expectHeight, video.m_height);
  EXPECT_EQ(row.expectRate, video.m_frameRate);
  if (row.expect == kQVErrSuccess) {
    EXPECT_EQ(row.expectRateFactor, params.m_rateFactor);
    EXPECT_EQ(41, params.m_level);
  }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A higher quality gives a lower rate factor: 25, 50, 75 and 100 become 28, 23, 20 and 17. Odd
// sizes round down to even, so 1281 becomes 1280, while a width of 1 would round to 0 and is
// refused.
const CorrectionCase kCorrectionCases[] = {
    {"even_size_and_rate_kept_quality_50", 1280, 720, 30.0, 50, kQVErrSuccess, 1280, 720, 30.0, 23},
    {"odd_size_loses_its_last_pixel", 1281, 721, 25.0, 75, kQVErrSuccess, 1280, 720, 25.0, 20},
    {"zero_rate_becomes_30", 640, 360, 0.0, 25, kQVErrSuccess, 640, 360, 30.0, 28},
    {"negative_rate_becomes_30", 640, 360, -1.0, 100, kQVErrSuccess, 640, 360, 30.0, 17},
    {"infinite_rate_becomes_30", 640, 360, kInf, 50, kQVErrSuccess, 640, 360, 30.0, 23},
    {"fractional_rate_kept", 640, 360, 29.97, 50, kQVErrSuccess, 640, 360, 29.97, 23},
    {"size_below_two_refused", 1, 360, 30.0, 50, kQVErrFailed, 1, 360, 30.0, 0},
};
INSTANTIATE_TEST_SUITE_P(Rows, CheckAndCorrectTest, ::testing::ValuesIn(kCorrectionCases),
                         qvtest::CaseName());

// NaN fails each ordered comparison, so a test such as "rate <= 0" would let it through; it needs
// a case of its own.
TEST(CheckAndCorrectTest, NotANumberRateBecomes30) {
  QVH264VideoSettings video;
  video.m_width = 160;
  video.m_height = 90;
  video.m_frameRate = kNaN;
  EXPECT_EQ(kQVErrSuccess,
            QVMP4EncoderUtils::CheckAndCorrectEncoderSettings(&video, nullptr, false));
  EXPECT_EQ(30.0, video.m_frameRate);
}

TEST(CheckAndCorrectTest, RefusingCorrectionsLeavesTheRecordAsItWas) {
  QVH264VideoSettings video;
  video.m_width = 161;
  video.m_height = 90;
  // The odd width could be corrected to 160, but with the last argument true it is refused and
  // stays 161. The same record passes once the width is even.
  EXPECT_EQ(kQVErrFailed, QVMP4EncoderUtils::CheckAndCorrectEncoderSettings(&video, nullptr, true));
  EXPECT_EQ(161, video.m_width);
  video.m_width = 160;
  EXPECT_EQ(kQVErrSuccess,
            QVMP4EncoderUtils::CheckAndCorrectEncoderSettings(&video, nullptr, true));
}

TEST(CheckAndCorrectTest, OtherRecordsAndNullAreRefused) {
  EXPECT_EQ(kQVErrFailed,
            QVMP4EncoderUtils::CheckAndCorrectEncoderSettings(nullptr, nullptr, false));
  // A valid implementation of the interface that is not the H.264 record must be refused just as
  // null is.
  class Other : public IQVVideoEncoderSettings {
   public:
    double GetFrameRate() const override { return 30.0; }
  } other;
  EXPECT_EQ(kQVErrFailed,
            QVMP4EncoderUtils::CheckAndCorrectEncoderSettings(&other, nullptr, false));
}

}  // namespace
