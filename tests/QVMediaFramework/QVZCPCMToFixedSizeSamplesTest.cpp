/*
 * Feeds PCM blocks of varying size to QVZCPCMToFixedSizeSamples and checks the equal-sized chunks
 * it passes on. Whole chunks reach the recording target during PushSample; the remainder waits for
 * the next block or for EndPushing, which pads it with zeros. Times are in units of 100 ns, so
 * 88,200 bytes last 10,000,000 ticks. A block that starts later than the previous one ended leaves
 * a gap, which is either remembered as drift or filled with silence. The setup tests at the end do
 * without the fixture, because they look at states before pushing can work.
 */
#include "MediaTestDoubles.h"

#include "QVAudioSample.h"
#include "QVVideoSample.h"
#include "QVZCPCMToFixedSizeSamples.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A re-chunker of 1024-byte chunks linked and begun, fed 44,100 Hz mono 16-bit blocks.
class RechunkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kQVErrSuccess, rechunker.SetChunkSize(1024));
    rechunker.ConnectIn(&source);
    rechunker.ConnectOut(&target);
    rechunker.BeginPushing();
  }
  // Pushes a block of `size` bytes of value `fill` at `time`.
  QVErrorCodeEnum Push(uint32_t size, uint64_t time, unsigned char fill = 7,
                       uint32_t channels = 1, uint32_t rate = 44100, uint32_t bits = 16) {
    std::vector<unsigned char> bytes(size, fill);
    auto* block = new QVAudioSample(bytes.data(), size, time, channels, rate, bits, 0.5f, false);
    const QVErrorCodeEnum result = rechunker.PushSample(block);
    // Gives up the test's own reference straight after the push, so bytes held back for a later
    // chunk must not depend on the caller keeping the block.
    block->Release();
    return result;
  }
  std::vector<uint64_t> ChunkTimes() const {
    std::vector<uint64_t> times;
    for (const auto& chunk : target.samples) {
      times.push_back(chunk.time);
    }
    return times;
  }
  // All bytes that reached the target, in order.
  std::vector<unsigned char> Stream() const {
    std::vector<unsigned char> all;
    for (const auto& chunk : target.samples) {
      all.insert(all.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    return all;
  }

  QVZCPCMToFixedSizeSamples rechunker;
  qvtest::RecordingSource source;
  qvtest::RecordingTarget target;
  qvtest::AssertRecorder asserts;
};

// Chunk times advance by the rounded-down length of one chunk: 1024 bytes last 116,099.77 ticks,
// so the third chunk is at 2 x 116,099 = 232,198, not at the 232,199 that 2048 bytes together
// would give. The first block yields one chunk and leaves 512 bytes for the next.
TEST_F(RechunkerTest, BackToBackBlocksMakeChunksOnARegularGrid) {
  // 1536 bytes at 88,200 bytes per second last 174,149 ticks.
  EXPECT_EQ(kQVErrSuccess, Push(1536, 0));
  EXPECT_EQ(kQVErrSuccess, Push(1536, 174149));
  EXPECT_EQ((std::vector<uint64_t>{0, 116099, 232198}), ChunkTimes());
  for (const auto& chunk : target.samples) {
    EXPECT_EQ(1024u, chunk.size);
    EXPECT_EQ(kQVMediaSampleAudio, chunk.type);
  }
  EXPECT_EQ(std::vector<unsigned char>(3072, 7), Stream()) << "no silence inserted";
  EXPECT_EQ(kQVErrSuccess, rechunker.EndPushing());
  EXPECT_EQ(3u, target.samples.size()) << "nothing was left to pad";
  EXPECT_EQ(1, target.endCount);
}

TEST_F(RechunkerTest, ChunksHaveTheChunkTypeAndTheFormat) {
  struct Inspector : qvtest::RecordingTarget {
    QVErrorCodeEnum PushSample(IQVMediaSample* sample) override {
      auto* audio = dynamic_cast<QVAudioSample*>(sample);
      types.push_back(audio->GetAudioType());
      formats.push_back({audio->GetNumChannels(), audio->GetSampleRate(),
                         audio->GetBitsPerSample()});
      gains.push_back(audio->GetAudioGain());
      return kQVErrSuccess;
    }
    std::vector<QVAudioSampleType> types;
    std::vector<std::vector<uint32_t>> formats;
    std::vector<float> gains;
  } inspector;
  QVZCPCMToFixedSizeSamples other;
  other.SetChunkSize(1024);
  other.SetAudioGain(0.25f);
  other.ConnectIn(&source);
  other.ConnectOut(&inspector);
  other.BeginPushing();
  // 2048 bytes make two whole chunks, so no EndPushing is needed. Channels, rate and bits were not
  // set and come from this block, while its gain of 0.9 loses to the 0.25 set above.
  std::vector<unsigned char> bytes(2048, 1);
  auto* block = new QVAudioSample(bytes.data(), 2048, 0, 2, 48000, 16, 0.9f, false);
  EXPECT_EQ(kQVErrSuccess, other.PushSample(block));
  block->Release();
  ASSERT_EQ(2u, inspector.types.size());
  EXPECT_EQ(kQVAudioSampleChunk, inspector.types[0]);
  EXPECT_EQ((std::vector<uint32_t>{2, 48000, 16}), inspector.formats[0]);
  EXPECT_FLOAT_EQ(0.25f, inspector.gains[0]) << "a gain set beforehand wins";
}

TEST_F(RechunkerTest, SmallGapsAddUpAsDrift) {
  Push(1024, 0);
  // Expected next at 116,099; 10 ms later is a gap of 882 bytes: absorbed, no silence.
  Push(1024, 116099 + 100000);
  EXPECT_EQ(std::vector<unsigned char>(2048, 7), Stream());
}

// A single gap of 8820 bytes is filled at once, while the drift test below shows one of 8191 bytes
// still being absorbed.
TEST_F(RechunkerTest, LargeGapIsFilledWithSilence) {
  Push(1024, 0);
  EXPECT_EQ(kQVErrSuccess, Push(1024, 116099 + 1000000, 9));  // 100 ms late: 8820 bytes
  rechunker.EndPushing();
  std::vector<unsigned char> expected(1024, 7);
  expected.insert(expected.end(), 8820, 0);
  expected.insert(expected.end(), 1024, 9);
  // 1024 + 8820 + 1024 = 10,868 bytes need 11 chunks, or 11,264 bytes, so the last 396 are
  // padding.
  expected.resize((expected.size() + 1023) / 1024 * 1024, 0);  // the padded last chunk
  EXPECT_EQ(expected, Stream());
  const auto times = ChunkTimes();
  for (size_t i = 0; i < times.size(); ++i) {
    EXPECT_EQ(i * 116099, times[i]);
  }
}

TEST_F(RechunkerTest, AccumulatedDriftIsInsertedOnceItOverflows) {
  // Each block is 1024 bytes (116,099 ticks) long; lateness is given in bytes of gap.
  const auto ticksForBytes = [](uint64_t bytes) { return bytes * 10000000 / 88200 + 1; };
  // The extra tick in ticksForBytes makes up for the division rounding down: 8000 bytes give
  // 907,030 ticks, which turn back into 8000 bytes, where 907,029 would give 7999. The expected
  // time includes earlier lateness, so each push adds just its own gap.
  uint64_t expected = 116099;
  Push(1024, 0);
  Push(1024, expected + ticksForBytes(8000));  // drift 8000, absorbed
  expected += ticksForBytes(8000) + 116099;
  Push(1024, expected + ticksForBytes(8191));  // drift 16,191, still absorbed
  expected += ticksForBytes(8191) + 116099;
  // 16,191 bytes of drift are held back so far; these 10 bring the sum to 16,201, and the silence
  // goes in ahead of this block.
  Push(1024, expected + ticksForBytes(10), 5);  // now the drift is paid out with its own gap
  const auto stream = Stream();
  // The blocks are filled with 7 and 5, so each zero is inserted silence. EndPushing is not
  // called, because its padding would be counted too. Silence comes in multiples of four bytes, so
  // 16,201 becomes 16,200.
  const size_t zeros = static_cast<size_t>(std::count(stream.begin(), stream.end(), 0));
  EXPECT_EQ((8000u + 8191u + 10u) / 4 * 4, zeros);
}

// The second block starts 66,099 ticks before the first one ends, yet its bytes are passed on in
// full and no silence is added.
TEST_F(RechunkerTest, OverlapIsNeverDropped) {
  Push(1024, 0);
  Push(1024, 50000);  // overlaps the first block
  EXPECT_EQ(std::vector<unsigned char>(2048, 7), Stream());
}

TEST_F(RechunkerTest, EndPadsTheLastChunkWithSilence) {
  Push(100, 0);
  EXPECT_TRUE(target.samples.empty());
  EXPECT_EQ(kQVErrSuccess, rechunker.EndPushing());
  ASSERT_EQ(1u, target.samples.size());
  std::vector<unsigned char> expected(100, 7);
  expected.resize(1024, 0);
  EXPECT_EQ(expected, target.samples[0].bytes);
  EXPECT_EQ(kQVErrNotSet, Push(100, 0)) << "ended: no longer begun";
}

// Termination is passed on to the target but, unlike EndPushing, does not flush: the 100 waiting
// bytes are lost.
TEST_F(RechunkerTest, AbortDropsThePartialChunk) {
  Push(100, 0);
  EXPECT_EQ(kQVErrSuccess, rechunker.PushingTerminated());
  EXPECT_TRUE(target.samples.empty());
  EXPECT_EQ(1, target.terminatedCount);
}

TEST_F(RechunkerTest, RefusesWhatIsNotPCMAudio) {
  unsigned char bytes[8] = {};
  auto* frame = new QVVideoSample(bytes, 8, 0, QVUINTSize(1, 2), 32, false, false);
  EXPECT_EQ(kQVErrBadArgument, rechunker.PushSample(frame));
  frame->Release();
  auto* chunk = new QVAudioSample(bytes, 8, 0, 1, 44100, 16, 1.0f, false);
  // Gives the sample the rechunker's own output type, so that the type alone is the reason for the
  // refusal.
  chunk->SetAudioType(kQVAudioSampleChunk);
  EXPECT_EQ(kQVErrBadArgument, rechunker.PushSample(chunk));
  chunk->Release();
  EXPECT_EQ(kQVErrBadArgument, rechunker.PushSample(nullptr));
  EXPECT_EQ(kQVErrBadArgument, Push(8, 0, 1, 0, 44100, 16)) << "no channels";
  EXPECT_EQ(kQVErrBadArgument, Push(8, 0, 1, 1, 0, 16)) << "no rate";
  EXPECT_EQ(kQVErrBadArgument, Push(8, 0, 1, 1, 44100, 0)) << "no bits";
  // A format taken from one of the refused blocks would clash with this valid one, so success
  // shows that blocks are checked before their format is adopted.
  EXPECT_EQ(kQVErrSuccess, Push(8, 0)) << "the zero formats were not taken as the filter's";
  EXPECT_EQ(0u, asserts.Count());
}

// A rate of 0 set by hand counts as set and is not replaced by the block's 44,100, so even a valid
// block is refused.
TEST_F(RechunkerTest, ExplicitZeroFormatIsRefused) {
  QVZCPCMToFixedSizeSamples other;
  other.SetChunkSize(1024);
  other.SetSampleRate(0);
  other.ConnectIn(&source);
  other.ConnectOut(&target);
  other.BeginPushing();
  unsigned char bytes[8] = {};
  auto* block = new QVAudioSample(bytes, 8, 0, 1, 44100, 16, 1.0f, false);
  EXPECT_EQ(kQVErrBadArgument, other.PushSample(block));
  block->Release();
}

// The failure reaches the caller, but the chunk is used up: it is not sent again, and the next one
// gets time 116,099 instead of 0.
TEST_F(RechunkerTest, TargetFailureIsReturnedAndTheChunkCounts) {
  target.pushResult = kQVErrNoRoom;
  EXPECT_EQ(kQVErrNoRoom, Push(1024, 0));
  target.pushResult = kQVErrSuccess;
  EXPECT_EQ(kQVErrSuccess, Push(1024, 116099));
  EXPECT_EQ((std::vector<uint64_t>{0, 116099}), ChunkTimes());
}

// Each setter accepts one value; a second call is refused even when it repeats that value, as the
// second 1024 shows. A refused size leaves the setting open.
TEST(RechunkerSetupTest, SettersTakeEffectOnce) {
  QVZCPCMToFixedSizeSamples rechunker;
  EXPECT_EQ(kQVErrBadArgument, rechunker.SetChunkSize(0));
  EXPECT_EQ(kQVErrSuccess, rechunker.SetChunkSize(1024)) << "a refused size was not set";
  EXPECT_EQ(kQVErrAlreadySet, rechunker.SetChunkSize(1024));
  EXPECT_EQ(kQVErrSuccess, rechunker.SetBitsPerSample(16));
  EXPECT_EQ(kQVErrAlreadySet, rechunker.SetBitsPerSample(8));
  EXPECT_EQ(kQVErrSuccess, rechunker.SetSampleRate(44100));
  EXPECT_EQ(kQVErrAlreadySet, rechunker.SetSampleRate(48000));
  EXPECT_EQ(kQVErrSuccess, rechunker.SetNumChannels(2));
  EXPECT_EQ(kQVErrAlreadySet, rechunker.SetNumChannels(1));
  EXPECT_EQ(kQVErrSuccess, rechunker.SetAudioGain(0.5f));
  EXPECT_EQ(kQVErrAlreadySet, rechunker.SetAudioGain(1.0f));
}

TEST(RechunkerSetupTest, RefusesSamplesUntilReady) {
  QVZCPCMToFixedSizeSamples rechunker;
  qvtest::RecordingSource source;
  qvtest::RecordingTarget target;
  unsigned char bytes[8] = {};
  auto* block = new QVAudioSample(bytes, 8, 0, 1, 44100, 16, 1.0f, false);
  rechunker.ConnectIn(&source);
  rechunker.ConnectOut(&target);
  rechunker.SetChunkSize(1024);
  EXPECT_EQ(kQVErrNotSet, rechunker.PushSample(block)) << "not begun";
  QVZCPCMToFixedSizeSamples noChunk;
  noChunk.ConnectIn(&source);
  noChunk.ConnectOut(&target);
  // Beginning asks for the links but not for the chunk size, whose absence shows up at the first
  // push.
  EXPECT_EQ(kQVErrSuccess, noChunk.BeginPushing());
  EXPECT_EQ(kQVErrNotSet, noChunk.PushSample(block)) << "no chunk size";
  block->Release();
}

TEST(RechunkerSetupTest, LinkRules) {
  QVZCPCMToFixedSizeSamples rechunker;
  qvtest::RecordingSource source;
  qvtest::RecordingTarget target;
  EXPECT_EQ(kQVErrNotSet, rechunker.BeginPushing());
  EXPECT_EQ(kQVErrNotSet, rechunker.EndPushing());
  EXPECT_EQ(kQVErrNotSet, rechunker.PushingTerminated());
  // An unlinked rechunker reports itself full, so a caller that asks first does not push into it.
  EXPECT_TRUE(rechunker.IsFull());
  EXPECT_EQ(kQVErrNotSet, rechunker.PausePushing());
  EXPECT_EQ(kQVErrNotSet, rechunker.ResumePushing());
  EXPECT_EQ(kQVErrNotSet, rechunker.DisconnectIn());
  EXPECT_EQ(kQVErrNotSet, rechunker.DisconnectOut());
  EXPECT_EQ(kQVErrBadArgument, rechunker.ConnectIn(nullptr));
  EXPECT_EQ(kQVErrBadArgument, rechunker.ConnectOut(nullptr));
  EXPECT_EQ(kQVErrSuccess, rechunker.ConnectIn(&source));
  EXPECT_EQ(kQVErrAlreadySet, rechunker.ConnectIn(&source));
  EXPECT_EQ(kQVErrSuccess, rechunker.ConnectOut(&target));
  EXPECT_EQ(kQVErrAlreadySet, rechunker.ConnectOut(&target));
  EXPECT_FALSE(rechunker.IsFull());
  // Pausing hands back the source's own result, and a failed pause does not prevent the following
  // resume.
  source.pauseResult = kQVErrFailed;
  EXPECT_EQ(kQVErrFailed, rechunker.PausePushing());
  EXPECT_EQ(kQVErrSuccess, rechunker.ResumePushing());
  EXPECT_EQ(kQVErrSuccess, rechunker.SetDuration(5));
}

}  // namespace
