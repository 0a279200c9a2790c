// Clips: editing at 1-based positions, cut copies, the playback range and PCM reads, the
// fades and the mixing merged stream.
#include "QVAudioClip.h"
#include "QVAudioClipForMerger.h"
#include "QVAudioController.h"
#include "QVAudioEditableClip.h"
#include "QVAudioEffectClip.h"
#include "QVMultiAudioClipMergedStream.h"

#include "AudioTestClips.h"
#include "NamedCases.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using qvtest::ConstantStereo;

// Frame i holds (i, -i): where a frame came from stays visible after edits.
std::vector<int16_t> Ramp(int frames, int offset = 0) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    samples.push_back(static_cast<int16_t>(i + offset));
    // The right channel is the left one negated, so the two average to 0 in a mono read.
    samples.push_back(static_cast<int16_t>(-(i + offset)));
  }
  return samples;
}

// Reads the whole clip through ReadFrames, which fills interleaved left and right samples, and
// keeps the even indexes. Taking the base class lets the same check serve plain clips, effect
// clips and the merged stream.
std::vector<int16_t> LeftChannel(const QVAudioClipBase& clip) {
  std::vector<int16_t> frames(static_cast<size_t>(clip.GetFrameCount()) * 2);
  clip.ReadFrames(0, clip.GetFrameCount(), frames.data());
  std::vector<int16_t> left;
  for (size_t i = 0; i < frames.size(); i += 2) left.push_back(frames[i]);
  return left;
}

// One InsertAt call. The position is 1-based in the edited clip, while from and to are 0-based
// source frames with to excluded: position 1 with 1 to 3 puts source frames 1 and 2 in front of
// 10.
struct EditCase {
  const char* name;
  int64_t position;
  int64_t from;
  int64_t to;
  int64_t expectInserted;  // -1: refused
  std::vector<int16_t> expectLeft;
};
QV_PRINT_CASE_NAME(EditCase)

// The edited clip holds 10, 11, 12; the source 0..4.
const EditCase kEditCases[] = {
    {"insert_at_start", 1, 1, 3, 2, {1, 2, 10, 11, 12}},
    {"insert_in_the_middle", 2, 0, 1, 1, {10, 0, 11, 12}},
    {"append_after_last_frame", 4, 3, 5, 2, {10, 11, 12, 3, 4}},
    {"source_range_clipped_to_source", 4, 3, 99, 2, {10, 11, 12, 3, 4}},
    {"range_past_source_inserts_nothing", 4, 7, 9, 0, {10, 11, 12}},
    {"position_zero_refused", 0, 0, 1, -1, {10, 11, 12}},
    {"position_past_end_refused", 5, 0, 1, -1, {10, 11, 12}},
    {"reversed_range_refused", 1, 3, 2, -1, {10, 11, 12}},
};

class AudioEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(AudioEditTest, InsertsSourceFramesAtPosition) {
  const EditCase& c = GetParam();
  QVAudioClip clip(Ramp(3, 10));
  QVAudioClip source(Ramp(5));
  QVAudioEditableClip editor(&clip);
  EXPECT_EQ(editor.InsertAt(c.position, source, c.from, c.to), c.expectInserted);
  // Checked for refused inserts too: they must leave the clip as it was.
  EXPECT_EQ(LeftChannel(clip), c.expectLeft);
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioEditTest, ::testing::ValuesIn(kEditCases),
                         qvtest::CaseName());

// Positions count from 1, and DeleteFrames removes both its first and its last position.
TEST(AudioEditableClipTest, SilenceAndDeletionUseInclusivePositions) {
  QVAudioClip clip(Ramp(4, 1));  // 1 2 3 4
  QVAudioEditableClip editor(&clip);
  // The silence goes in front of the frame at position 3, which moves to position 5.
  EXPECT_TRUE(editor.InsertSilenceAt(3, 2));
  EXPECT_EQ(LeftChannel(clip), (std::vector<int16_t>{1, 2, 0, 0, 3, 4}));
  EXPECT_TRUE(editor.DeleteFrames(2, 6));  // keeps the first frame only
  EXPECT_EQ(LeftChannel(clip), (std::vector<int16_t>{1}));
  // One frame is left, so position 2 is past the end; the call is refused whole and frame 1 stays.
  EXPECT_FALSE(editor.DeleteFrames(1, 2));
  // With one frame, position 2 would append; 3 would leave a gap.
  EXPECT_FALSE(editor.InsertSilenceAt(3, 1));
  EXPECT_FALSE(editor.InsertSilenceAt(1, -1));
  EXPECT_EQ(clip.GetFrameCount(), 1);
}

TEST(AudioClipTest, SubClipCopiesAndClipsToTheClip) {
  QVAudioClip clip(Ramp(5));
  // The arguments are a 0-based first frame and a count: of the ten frames asked for, only 3 and 4
  // exist.
  auto sub = clip.SubClip(3, 10);
  ASSERT_TRUE(sub);
  EXPECT_EQ(LeftChannel(*sub), (std::vector<int16_t>{3, 4}));
  // A start past the end gives an empty clip, but a negative start gives a null pointer.
  EXPECT_EQ(clip.SubClip(9, 2)->GetFrameCount(), 0);
  EXPECT_FALSE(clip.SubClip(-1, 2));
}

TEST(AudioClipTest, PlaybackRangeReadsFromStartUpToEnd) {
  QVAudioClip clip(Ramp(10));
  EXPECT_EQ(clip.GetLengthInSamples(), 10);
  ASSERT_TRUE(clip.SetPlaybackRange(3, 6));  // positions 3..5: frames 2, 3, 4
  int16_t buffer[16] = {};
  // Sizes and results are in bytes: a stereo frame of 16-bit samples takes 4, so 8 bytes hold two
  // frames.
  EXPECT_EQ(clip.ReadPCM(buffer, 8, 2), 8);  // two whole frames fit
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(buffer[2], 3);
  // Reading goes on where the last call stopped, and only frame 4 is left before the excluded end.
  EXPECT_EQ(clip.ReadPCM(buffer, 64, 2), 4);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(clip.ReadPCM(buffer, 64, 2), 0);

  ASSERT_TRUE(clip.SetPlaybackRange(1, 99));  // clamped to the clip
  // Setting a range moves reading back to its start: ten mono frames of 2 bytes make 20.
  EXPECT_EQ(clip.ReadPCM(buffer, 64, 1), 20);  // mono: the channels' mean
  EXPECT_EQ(buffer[5], 0);
  EXPECT_EQ(clip.ReadPCM(buffer, 64, 3), 0);
  EXPECT_FALSE(clip.SetPlaybackRange(0, 3));
  EXPECT_FALSE(clip.SetPlaybackRange(5, 4));
}

TEST(AudioClipTest, ThumbnailHoldsOnePeakPer441Frames) {
  // 883 frames make two full blocks and a last block of a single frame, which still gets its own
  // peak.
  std::vector<int16_t> samples = ConstantStereo(441 * 2 + 1, 0);
  samples[2 * 441 + 1] = -32767;  // the second block's peak, in the right channel
  QVAudioClip clip(samples);
  void* buffer = nullptr;
  int count = -1;
  // Until LoadThumbnail has run there is no thumbnail, and both outputs are overwritten with null
  // and 0.
  clip.GetAudioThumbnail(&buffer, &count);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(count, 0);
  clip.LoadThumbnail();
  clip.GetAudioThumbnail(&buffer, &count);
  ASSERT_EQ(count, 3);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  EXPECT_EQ(bytes[0], 0);
  // The peak is taken by magnitude over both channels and scaled to a byte, so -32767 gives 255.
  EXPECT_EQ(bytes[1], 255);
  EXPECT_EQ(bytes[2], 0);
  // The caller owns the returned buffer and releases it with free.
  std::free(buffer);
}

TEST(AudioEffectClipTest, FadesRampAndACrossFadeKeepsTheLevel) {
  auto source = std::make_shared<QVAudioClip>(ConstantStereo(100, 10000));
  QVAudioEffectClip fadeIn(source, kQVAudioEffectFadeIn, 0, -1);
  QVAudioEffectClip fadeOut(source, kQVAudioEffectFadeOut, 0, -1);
  QVAudioEffectClip none(source, kQVAudioEffectNone, 0, -1);
  const auto in = LeftChannel(fadeIn);
  const auto out = LeftChannel(fadeOut);
  EXPECT_EQ(in.front(), 0);
  EXPECT_EQ(out.back(), 0);
  EXPECT_EQ(LeftChannel(none), LeftChannel(*source));
  for (size_t i = 1; i < in.size(); ++i) {
    EXPECT_GE(in[i], in[i - 1]);
    EXPECT_LE(out[i], out[i - 1]);
    // Both fades run over the same 100 frames, so their gains add up to about one; the tolerance
    // is roughly one frame's step of the ramp, 10000 / 99.
    EXPECT_NEAR(in[i] + out[i], 10000, 102) << "frame " << i;
  }
}

TEST(MergedStreamTest, MixesPlacedPiecesWithGainAndSaturates) {
  QVAudioController controller;
  auto loud = std::make_shared<QVAudioClip>(ConstantStereo(4, 30000));
  auto soft = std::make_shared<QVAudioClip>(ConstantStereo(4, 100));
  QVMultiAudioClipMergedStream::Pieces pieces = {
      std::make_shared<QVAudioClipForMerger>(soft, 0, 1.0f),
      std::make_shared<QVAudioClipForMerger>(loud, 2, 1.0f),
      std::make_shared<QVAudioClipForMerger>(loud, 3, 0.5f),
      std::make_shared<QVAudioClipForMerger>(soft, 10, 2.0f),
  };
  QVMultiAudioClipMergedStream stream(controller, pieces, 0);
  // The length is the furthest end of a piece: the last starts at frame 10 and holds 4.
  EXPECT_EQ(stream.GetFrameCount(), 14);
  const auto left = LeftChannel(stream);
  // Frame 2 is 100 + 30000. Frame 3 adds the half-gain piece, 100 + 30000 + 15000 = 45100, and is
  // held at 32767, as are frames 4 and 5 at 45000. Frame 6 has only the 15000 left, and frames 7
  // to 9 lie between pieces and are silent.
  const std::vector<int16_t> expect = {100,   100,   30100, 32767, 32767,
                                       32767, 15000, 0,     0,     0,
                                       200,   200,   200,   200};
  EXPECT_EQ(left, expect);
  std::vector<int16_t> frame(2);
  // A read may start at any frame, here the one where three pieces overlap.
  stream.ReadFrames(3, 1, frame.data());
  EXPECT_EQ(frame[1], -32768);  // the right channel saturates below
}

}  // namespace
