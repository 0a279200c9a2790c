// The writer's hand-over to its encoding thread: order, times and the queue's bound while
// the thread is held, failures that happen on the thread, and ends with frames still queued.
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

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::FolderNames;

constexpr int kWidth = 160;
constexpr int kHeight = 90;

uint64_t SlotTime(int slot) { return static_cast<uint64_t>(std::llround(slot * 10000000.0 / 30)); }

class MP4WriterHandOverTest : public qvtest::TestHome {
 protected:
  MP4WriterHandOverTest() {
    folder = TempDir() / "out";
    fs::create_directories(folder);
    output = folder / "talk.mp4";
    muxer = qvtest::MuxerSettings(output);
  }

  fs::path folder;
  fs::path output;
  QVH264VideoSettings video = qvtest::VideoSettings(kWidth, kHeight);
  QVMP4MuxerSettings muxer;
  QVAACAudioSettings audio;
};

TEST_F(MP4WriterHandOverTest, FramesKeepTheirOrderAndTimesWhileTheQueueIsFull) {
  // Slot 5 comes twice: the second one takes the next free place, 6.
  const std::vector<int> slots = {0, 1, 2, 4, 5, 5, 8, 9, 10, 11};
  const std::vector<double> expectTimes = {0, 1, 2, 4, 5, 6, 8, 9, 10, 11};
  QVMP4Writer writer(true, false, true);
  writer.HoldEncodingForTesting(true);
  ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, &audio, &muxer));

  std::vector<QVErrorCodeEnum> results(slots.size(), kQVErrFailed);
  std::thread caller([&] {
    for (size_t i = 0; i < slots.size(); ++i) {
      // A frame wider than the file, so the copy keeps only the file's width of each row.
      std::vector<uint8_t> wide(static_cast<size_t>(kWidth + 8) * kHeight * 4, 0);
      const auto frame = qvtest::NumberedFrame(kWidth, kHeight, static_cast<int>(i));
      for (size_t y = 0; y < kHeight; ++y) {
        std::copy_n(&frame[y * kWidth * 4], kWidth * 4, &wide[y * (kWidth + 8) * 4]);
      }
      results[i] = writer.WriteVideoSample(wide.data(), kWidth + 8, 32, SlotTime(slots[i]), i == 0);
      wide.assign(wide.size(), 0xFF);  // the writer must have its own copy by now
    }
  });
  writer.WaitForBlockedWriteForTesting();
  EXPECT_EQ(QVMP4Writer::kDefaultEncodingQueueDepth, writer.QueuedFramesForTesting());
  writer.HoldEncodingForTesting(false);
  caller.join();
  ASSERT_EQ(kQVErrSuccess, writer.EndWriting());

  EXPECT_EQ(std::vector<QVErrorCodeEnum>(slots.size(), kQVErrSuccess), results);
  EXPECT_LE(writer.MostQueuedFramesForTesting(), QVMP4Writer::kDefaultEncodingQueueDepth)
      << "the queue never holds more than its depth";
  const std::vector<double> times = qvtest::FrameTimes(output);
  ASSERT_EQ(expectTimes.size(), times.size());
  for (size_t i = 0; i < times.size(); ++i) {
    EXPECT_NEAR(expectTimes[i] / 30.0, times[i], 1e-3) << "frame " << i;
  }
  const std::vector<uint8_t> rgb = qvtest::DecodeAllFramesRGB(output);
  const size_t frameBytes = size_t{kWidth} * kHeight * 3;
  ASSERT_EQ(slots.size() * frameBytes, rgb.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(static_cast<int>(i), qvtest::PaintedNumber(&rgb[i * frameBytes], kWidth, kHeight, 24))
        << "frame " << i;
  }
}

struct FailureCase {
  const char* name;
  int frames;               // frames written after the failure is switched on
  bool laterWriteFails;     // a write after the failure returns 1 before EndWriting
};
QV_PRINT_CASE_NAME(FailureCase)

class EncodingFailureTest : public MP4WriterHandOverTest,
                            public ::testing::WithParamInterface<FailureCase> {};

// The disk fills up while the encoding thread writes: the caller sees it on a later write
// (once the encoder's delay has passed) or at the latest at EndWriting, and no file is left.
TEST_P(EncodingFailureTest, SurfacesOnTheCallersThreadAndLeavesNoFile) {
  const FailureCase& row = GetParam();
  QVMP4Writer writer(true, true, true);
  ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, &audio, &muxer));
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamWrite, -1, "talk.mp4");
  auto frame = qvtest::QuarterMarkedFrame(kWidth, kHeight, 32, true);
  std::vector<uint8_t> pcm(4096);
  int firstFailure = -1;
  for (int i = 0; i < row.frames; ++i) {
    const QVErrorCodeEnum result =
        writer.WriteVideoSample(frame.data(), kWidth, 32, SlotTime(i), i == 0);
    if (firstFailure < 0 && result != kQVErrSuccess) {
      firstFailure = i;
    }
    if (firstFailure >= 0) {
      EXPECT_EQ(kQVErrFailed, result) << "every write after the first failure fails";
      EXPECT_EQ(kQVErrFailed, writer.WriteAudioSample(pcm.data(), 4096, 1.0f));
    }
  }
  EXPECT_EQ(row.laterWriteFails, firstFailure >= 0) << firstFailure;
  EXPECT_EQ(kQVErrFailed, writer.EndWriting());
  EXPECT_EQ(kQVErrFailed, writer.EndWriting()) << "the first result again";
  EXPECT_TRUE(FolderNames(folder).empty());
}

const FailureCase kFailureCases[] = {
    {"on_a_later_write", 150, true},
    {"at_end_writing", 2, false},
};
INSTANTIATE_TEST_SUITE_P(Rows, EncodingFailureTest, ::testing::ValuesIn(kFailureCases),
                         qvtest::CaseName());

enum class Ending { kAborted, kDestroyed };

struct QueuedEndingCase {
  const char* name;
  Ending ending;
};
QV_PRINT_CASE_NAME(QueuedEndingCase)

class QueuedEndingTest : public MP4WriterHandOverTest,
                         public ::testing::WithParamInterface<QueuedEndingCase> {};

// Frames still waiting for a held encoding thread are dropped, not waited for; the old
// file stays and nothing leaks (the sanitizer's leak check sees to the latter).
TEST_P(QueuedEndingTest, DropsTheQueuedFramesAndLeavesTheOldFile) {
  qvtest::WriteFileBytes(output, "the talk published yesterday");
  auto writer = std::make_unique<QVMP4Writer>(true, true, true);
  writer->HoldEncodingForTesting(true);
  ASSERT_EQ(kQVErrSuccess, writer->BeginWriting(&video, &audio, &muxer));
  auto frame = qvtest::QuarterMarkedFrame(kWidth, kHeight, 32, true);
  std::vector<uint8_t> pcm(4096);
  for (size_t i = 0; i < QVMP4Writer::kDefaultEncodingQueueDepth; ++i) {
    ASSERT_EQ(kQVErrSuccess, writer->WriteVideoSample(frame.data(), kWidth, 32,
                                                      SlotTime(static_cast<int>(i)), i == 0));
    ASSERT_EQ(kQVErrSuccess, writer->WriteAudioSample(pcm.data(), 4096, 1.0f));
  }
  EXPECT_EQ(QVMP4Writer::kDefaultEncodingQueueDepth, writer->QueuedFramesForTesting());

  if (GetParam().ending == Ending::kAborted) {
    writer->SetAborted();
    EXPECT_EQ(0u, writer->QueuedFramesForTesting()) << "an abort drops what waits at once";
    EXPECT_EQ(kQVErrNotSet, writer->WriteVideoSample(frame.data(), kWidth, 32, SlotTime(9), false));
    EXPECT_EQ(kQVErrSuccess, writer->EndWriting());
  } else {
    writer.reset();
  }
  EXPECT_EQ(std::vector<std::string>{"talk.mp4"}, FolderNames(folder));
  EXPECT_EQ("the talk published yesterday", qvtest::ReadFileBytes(output));
}

const QueuedEndingCase kQueuedEndingCases[] = {
    {"aborted", Ending::kAborted},
    {"destroyed_without_end", Ending::kDestroyed},
};
INSTANTIATE_TEST_SUITE_P(Rows, QueuedEndingTest, ::testing::ValuesIn(kQueuedEndingCases),
                         qvtest::CaseName());

enum class Close { kFinished, kCancelled, kDestroyed, kDiskFull };

struct EncoderCloseCase {
  const char* name;
  Close close;
  size_t queueDepth;
};
QV_PRINT_CASE_NAME(EncoderCloseCase)

class EncoderCloseTest : public MP4WriterHandOverTest,
                         public ::testing::WithParamInterface<EncoderCloseCase> {};

// However a file ends (a publish finished or cancelled, a writer dropped mid-stream, a full
// disk), its H.264 and AAC encoders are freed with it: what the leak checker is not shown
// of x264's own allocations, this checks for the encoders themselves.
TEST_P(EncoderCloseTest, FreesBothEncoders) {
  const EncoderCloseCase& row = GetParam();
  const int before = QVMP4Writer::OpenEncodersForTesting();
  auto writer = std::make_unique<QVMP4Writer>(true, true, true);
  writer->SetEncodingQueueDepth(row.queueDepth);
  ASSERT_EQ(kQVErrSuccess, writer->BeginWriting(&video, &audio, &muxer));
  EXPECT_EQ(before + 2, QVMP4Writer::OpenEncodersForTesting());
  std::vector<uint8_t> pcm(5880);
  for (int i = 0; i < 20; ++i) {
    if (row.close == Close::kDiskFull && i == 10) {
      QVFaultInjection::FailForTesting(QVFaultOperation::kStreamWrite, -1, "talk.mp4");
    }
    auto frame = qvtest::NumberedFrame(kWidth, kHeight, i);
    writer->WriteVideoSample(frame.data(), kWidth, 32, SlotTime(i), i == 0);
    writer->WriteAudioSample(pcm.data(), static_cast<uint32_t>(pcm.size()), 1.0f);
  }
  switch (row.close) {
    case Close::kFinished:
      EXPECT_EQ(kQVErrSuccess, writer->EndWriting());
      break;
    case Close::kCancelled:
      writer->SetAborted();
      EXPECT_EQ(kQVErrSuccess, writer->EndWriting());
      break;
    case Close::kDestroyed:
      break;
    case Close::kDiskFull:
      EXPECT_EQ(kQVErrFailed, writer->EndWriting());
      break;
  }
  writer.reset();
  EXPECT_EQ(before, QVMP4Writer::OpenEncodersForTesting());
}

const EncoderCloseCase kEncoderCloseCases[] = {
    {"finished", Close::kFinished, QVMP4Writer::kDefaultEncodingQueueDepth},
    {"cancelled", Close::kCancelled, QVMP4Writer::kDefaultEncodingQueueDepth},
    {"cancelled_on_the_callers_thread", Close::kCancelled, 0},
    {"destroyed_mid_stream", Close::kDestroyed, QVMP4Writer::kDefaultEncodingQueueDepth},
    {"disk_full", Close::kDiskFull, QVMP4Writer::kDefaultEncodingQueueDepth},
};
INSTANTIATE_TEST_SUITE_P(Rows, EncoderCloseTest, ::testing::ValuesIn(kEncoderCloseCases),
                         qvtest::CaseName());

// Encoding on the caller's thread (the benchmark's comparison) makes the same pictures.
TEST_F(MP4WriterHandOverTest, CallersThreadEncodingMakesTheSamePictures) {
  auto write = [&](const fs::path& file, size_t depth) {
    muxer = qvtest::MuxerSettings(file);
    QVMP4Writer writer(true, false, false);
    writer.SetEncodingQueueDepth(depth);
    ASSERT_EQ(kQVErrSuccess, writer.BeginWriting(&video, nullptr, &muxer));
    for (int i = 0; i < 12; ++i) {
      auto frame = qvtest::NumberedFrame(kWidth, kHeight, i);
      ASSERT_EQ(kQVErrSuccess, writer.WriteVideoSample(frame.data(), kWidth, 32, SlotTime(i), false));
    }
    ASSERT_EQ(kQVErrSuccess, writer.EndWriting());
  };
  write(folder / "queued.mp4", QVMP4Writer::kDefaultEncodingQueueDepth);
  write(folder / "direct.mp4", 0);
  EXPECT_EQ(qvtest::DecodeAllFramesRGB(folder / "queued.mp4"),
            qvtest::DecodeAllFramesRGB(folder / "direct.mp4"));
  EXPECT_EQ(qvtest::FrameTimes(folder / "queued.mp4"), qvtest::FrameTimes(folder / "direct.mp4"));
}

}  // namespace
