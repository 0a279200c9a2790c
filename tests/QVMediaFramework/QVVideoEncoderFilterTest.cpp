/*
 * Tests the filter that hands samples to a media writer, using a fake writer that notes its calls
 * in a WriterRecord. The constructor checks the settings and opens the writer; PushSample then
 * picks the writer call by the sample's type and needs meta information for it. A chapter in the
 * meta information can turn a nearby frame into a key frame. EndPushing finishes the writer and
 * reports an earlier failed write, while PushingTerminated aborts. Samples may come from two
 * threads, but the writer has to see one call at a time.
 */
#include "MediaTestDoubles.h"

#include "QVAudioSample.h"
#include "QVAudioSampler.h"
#include "QVCtrlKeyDataSample.h"
#include "QVMediaPublishMetaInfo.h"
#include "QVMouseDataSample.h"
#include "QVVideoEncoderFilter.h"
#include "QVVideoSample.h"
#include "QVVideoSampler.h"

#include "AssertRecorder.h"
#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVFaultInjection.h"
#include "QVFileUtil.h"
#include "QVRefcountedPtr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

using MetaInfoPtr = QVRefcountedPtr<QVMediaPublishMetaInfo>;
using qvtest::FakeAudioSettings;
using qvtest::FakeMediaWriter;
using qvtest::FakeMuxerSettings;
using qvtest::FakeVideoSettings;
using qvtest::WriterRecord;

// A sample of a kind the filter does not know, or that claims to be video but is not.
class OddSample : public IQVMediaSample {
 public:
  // Carries just a type number. Its class is none of the known sample classes, so a filter that
  // went by the number alone would treat it as an object it is not.
  explicit OddSample(int32_t type) : IQVMediaSample(static_cast<QVMediaSampleTypeEnum>(type)) {}
};

QVVideoSample* NewFrame(uint64_t time, bool keyFrame = false) {
  unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  return new QVVideoSample(bytes, 8, time, QVUINTSize(2, 1), 32, keyFrame, false);
}

// An encoder filter at 30 frames per second over a recording writer, with meta information.
class EncoderFilterTest : public qvtest::TestHome {
 protected:
  // The filter's constructor opens the writer, so the output path and createOutputFile have to be
  // in place before it runs.
  void SetUp() override {
    outputPath = (TempDir() / "talk.mp4").string();
    muxer.outputPath = outputPath;
    record->createOutputFile = true;
    filter =
        std::make_unique<QVVideoEncoderFilter>(new FakeMediaWriter(record), &video, &audio, &muxer);
    filter->SetMediaPublishMetaInfo(metaInfo);
  }

  // Pushes one frame and returns the key-frame flag the writer was given.
  bool WrittenKeyFlag(uint64_t time, bool keyFrame = false) {
    QVVideoSample* frame = NewFrame(time, keyFrame);
    filter->PushSample(frame);
    frame->Release();
    return record->Calls("Video").back().keyFrame;
  }

  // Shared with the fake writer, so that the calls can still be read after the filter has deleted
  // the writer.
  std::shared_ptr<WriterRecord> record = std::make_shared<WriterRecord>();
  // At 30 frames per second a frame lasts 10,000,000 / 30 = 333,333 ticks, the distance that the
  // chapter tests work with.
  FakeVideoSettings video{30.0};
  FakeAudioSettings audio;
  FakeMuxerSettings muxer;
  QVString outputPath;
  MetaInfoPtr metaInfo{new QVMediaPublishMetaInfo()};
  // Declared after the settings and so destroyed before them, since the filter is given their
  // addresses.
  std::unique_ptr<QVVideoEncoderFilter> filter;
  qvtest::AssertRecorder asserts;
};

TEST_F(EncoderFilterTest, OpensTheWriterAndDeletesItWithItself) {
  EXPECT_EQ(std::vector<std::string>{"Begin"}, record->CallNames());
  EXPECT_TRUE(QVFileUtil::Exists(outputPath));
  filter.reset();
  EXPECT_TRUE(record->deleted);
  EXPECT_TRUE(QVFileUtil::Exists(outputPath)) << "destruction is no abort";
}

TEST_F(EncoderFilterTest, EachKindOfSampleGoesToItsWriterCall) {
  QVVideoSample* frame = NewFrame(333333, true);
  unsigned char pcm[4] = {9, 9, 8, 8};
  auto* block = new QVAudioSample(pcm, 4, 1000, 2, 48000, 16, 0.25f, false);
  unsigned char cursor[4] = {7, 7, 7, 7};
  auto* mouse =
      new QVMouseDataSample(cursor, 4, 2000, QVIntRect(1, 2, 3, 4), 32, QVPoint(0.5, 1.5), false);
  mouse->SetMouseClickInformation(kQVMouseButtonLeft, 2);
  mouse->ShowMouse(0);
  auto* ctrlKey = new QVCtrlKeyDataSample(3000, 1);
  for (IQVMediaSample* sample : std::vector<IQVMediaSample*>{frame, block, mouse, ctrlKey}) {
    EXPECT_EQ(kQVErrSuccess, filter->PushSample(sample));
    EXPECT_EQ(1, sample->GetRefCountForTesting()) << "the filter's reference is given back";
    sample->Release();
  }

  EXPECT_EQ((std::vector<std::string>{"Begin", "Video", "Audio", "Mouse", "CtrlKey"}),
            record->CallNames());
  const auto v = record->Calls("Video").at(0);
  EXPECT_EQ(2, v.width);
  EXPECT_EQ(32, v.bitsPerPixel);
  EXPECT_EQ(333333u, v.time);
  EXPECT_TRUE(v.keyFrame);
  EXPECT_EQ((std::vector<unsigned char>{1, 2, 3, 4}), v.bytes);
  const auto a = record->Calls("Audio").at(0);
  EXPECT_EQ(4u, a.size);
  EXPECT_FLOAT_EQ(0.25f, a.gain);
  EXPECT_EQ((std::vector<unsigned char>{9, 9, 8, 8}), a.bytes);
  const auto m = record->Calls("Mouse").at(0);
  EXPECT_EQ(4u, m.size);
  EXPECT_EQ(32, m.bitsPerPixel);
  EXPECT_EQ(2000u, m.time);
  EXPECT_EQ(QVIntRect(1, 2, 3, 4), m.bounds);
  EXPECT_EQ(QVPoint(0.5, 1.5), m.hotSpot);
  EXPECT_EQ(kQVMouseButtonLeft, m.button);
  EXPECT_EQ(2u, m.clickCount);
  // For a mouse call, flag holds the value given to ShowMouse, here 0; for a ctrl key call it
  // holds the pressed state.
  EXPECT_EQ(0, m.flag);
  const auto k = record->Calls("CtrlKey").at(0);
  EXPECT_EQ(1, k.flag);
  EXPECT_EQ(3000u, k.time);
  EXPECT_EQ(0u, asserts.Count());
}

TEST_F(EncoderFilterTest, WritersResultIsPassedThrough) {
  record->writeResult = kQVErrNoRoom;
  QVVideoSample* frame = NewFrame(0);
  EXPECT_EQ(kQVErrNoRoom, filter->PushSample(frame));
  frame->Release();
}

struct RefusedSampleCase {
  const char* name;
  // Becomes the sample's type: 0 to 3 are video, audio, mouse and ctrl key, and 7 matches none of
  // the types the filter handles.
  int32_t type;  // -1: a null sample
  bool withMetaInfo;
  // A null sample gives kQVErrBadArgument with or without meta information. A missing meta
  // information gives kQVErrFailed, and that only shows when there is a sample.
  QVErrorCodeEnum expected;
  const char* assertion;
};
QV_PRINT_CASE_NAME(RefusedSampleCase)

const RefusedSampleCase kRefusedSampleCases[] = {
    {"null_sample", -1, true, kQVErrBadArgument, "Incorrect input values"},
    {"null_sample_without_meta_info", -1, false, kQVErrBadArgument, "Incorrect input values"},
    {"no_meta_info", 0, false, kQVErrFailed, "Incorrect input values"},
    {"video_type_not_a_video_sample", 0, true, kQVErrBadArgument, "Video Sample NULL"},
    {"audio_type_not_an_audio_sample", 1, true, kQVErrBadArgument, "audioSample is NULL"},
    {"mouse_type_not_a_mouse_sample", 2, true, kQVErrBadArgument, "mouseDataSample is NULL"},
    {"ctrl_key_type_not_a_ctrl_key_sample", 3, true, kQVErrBadArgument,
     "ctrlKeyDataSample is NULL"},
    {"unknown_type", 7, true, kQVErrBadArgument, "Sample Type Not Defined"},
};

class EncoderFilterRefusalTest : public EncoderFilterTest,
                                 public ::testing::WithParamInterface<RefusedSampleCase> {};

TEST_P(EncoderFilterRefusalTest, RefusesWithoutWriting) {
  const RefusedSampleCase& row = GetParam();
  std::unique_ptr<QVVideoEncoderFilter> bare;
  QVVideoEncoderFilter* target = filter.get();
  // Uses a second filter, as SetUp has already given the meta information to the first. It opens a
  // writer on the same record, so the check below adds up the sample calls and leaves Begin out.
  if (!row.withMetaInfo) {
    bare =
        std::make_unique<QVVideoEncoderFilter>(new FakeMediaWriter(record), &video, &audio, &muxer);
    target = bare.get();
  }
  OddSample* sample = row.type < 0 ? nullptr : new OddSample(row.type);
  EXPECT_EQ(row.expected, target->PushSample(sample));
  EXPECT_TRUE(asserts.Saw(row.assertion));
  EXPECT_EQ(0, record->Count("Video") + record->Count("Audio") + record->Count("Mouse") +
                   record->Count("CtrlKey"));
  if (sample != nullptr) {
    EXPECT_EQ(1, sample->GetRefCountForTesting());
    sample->Release();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EncoderFilterRefusalTest, ::testing::ValuesIn(kRefusedSampleCases),
                         qvtest::CaseName());

TEST_F(EncoderFilterTest, ChapterForcesTheNearestNonKeyFrame) {
  metaInfo->AddVideoChapter(1000000);
  // 1,000,000 - 666,666 = 333,334 is one tick more than the frame length. The frame at 700,000 is
  // 300,000 away, so it is forced and the chapter is removed.
  EXPECT_FALSE(WrittenKeyFlag(666666)) << "333,334 away is not within one frame";
  EXPECT_TRUE(WrittenKeyFlag(700000));
  uint64_t chapter = 0;
  EXPECT_EQ(kQVErrNoData, metaInfo->GetFirstChapterTimeStamp(chapter)) << "used up";
  EXPECT_FALSE(WrittenKeyFlag(1000000)) << "nothing left to force";
}

TEST_F(EncoderFilterTest, KeyFrameNearAChapterLeavesItForTheNextFrame) {
  metaInfo->AddVideoChapter(1000000);
  // A frame that is a key frame already needs no forcing and leaves the chapter in place. The next
  // one comes 1,333,332 - 1,000,000 = 333,332 after the chapter, still within 333,333, and gets
  // forced.
  QVVideoSample* frame = NewFrame(1000000, true);
  filter->PushSample(frame);
  EXPECT_TRUE(frame->GetIsKeyFrame());
  frame->Release();
  EXPECT_TRUE(WrittenKeyFlag(1333332)) << "still within one frame of the chapter";
}

TEST_F(EncoderFilterTest, SampleOwnFlagIsNotChanged) {
  metaInfo->AddVideoChapter(0);
  QVVideoSample* frame = NewFrame(0);
  // The forced flag goes to the writer alone, so code that still holds the sample sees the flag it
  // was made with.
  filter->PushSample(frame);
  EXPECT_TRUE(record->Calls("Video").back().keyFrame);
  EXPECT_FALSE(frame->GetIsKeyFrame());
  frame->Release();
}

TEST_F(EncoderFilterTest, PassedChapterBlocksTheOnesAfterIt) {
  metaInfo->AddVideoChapter(100);
  metaInfo->AddVideoChapter(5000000);
  // The chapter at 100 is 999,900 away, too far to force a key frame, and it is not removed. It
  // stays the smallest, so the chapter at 5,000,000 has no effect even on a frame at exactly that
  // time.
  EXPECT_FALSE(WrittenKeyFlag(1000000));
  EXPECT_FALSE(WrittenKeyFlag(5000000)) << "only the smallest chapter is ever examined";
  uint64_t chapter = 0;
  EXPECT_EQ(kQVErrSuccess, metaInfo->GetFirstChapterTimeStamp(chapter));
  EXPECT_EQ(100u, chapter);
}

TEST_F(EncoderFilterTest, AbortEndsTheWriterOnceAndDeletesTheOutput) {
  EXPECT_EQ(kQVErrSuccess, filter->PushingTerminated());
  EXPECT_FALSE(QVFileUtil::Exists(outputPath));
  EXPECT_EQ((std::vector<std::string>{"Begin", "Aborted", "End"}), record->CallNames())
      << "the writer learns that its output is not wanted before it ends";
  EXPECT_EQ(kQVErrSuccess, filter->PushingTerminated());
  EXPECT_EQ(1, record->Count("End"));
  filter->EndPushing();
  EXPECT_EQ(2, record->Count("End")) << "a normal end after an abort ends the writer again";
}

// An abort is the writer's to clean up: a file that had the output's name before the
// graph began (the user's earlier video) is not the graph's to delete.
TEST_F(EncoderFilterTest, AbortLeavesAFileThatWasThereBeforeTheGraph) {
  // Ends the fixture's filter first, so that its writer is gone before the file is replaced. The
  // record made below does not set createOutputFile, unlike the one in SetUp, so the file stands
  // for something the graph did not make.
  filter.reset();
  qvtest::WriteFileBytes(outputPath.GetUTF8String(), "earlier video");
  auto earlierRecord = std::make_shared<WriterRecord>();
  QVVideoEncoderFilter over(new FakeMediaWriter(earlierRecord), &video, &audio, &muxer);
  EXPECT_EQ(kQVErrSuccess, over.PushingTerminated());
  EXPECT_EQ("earlier video", qvtest::ReadFileBytes(outputPath.GetUTF8String()));
  EXPECT_EQ(1, earlierRecord->Count("Aborted"));
}

TEST_F(EncoderFilterTest, AbortReportsAnOutputThatCannotBeDeleted) {
  // Makes the deletion of the output fail, so that the abort has to report it instead of returning
  // success.
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileDelete, 1, "talk.mp4");
  EXPECT_EQ(kQVErrFailed, filter->PushingTerminated());
  EXPECT_TRUE(QVFileUtil::Exists(outputPath));
}

TEST_F(EncoderFilterTest, AbortWithoutAnOutputFileSucceeds) {
  // With the file removed beforehand, an output that is already gone must not count as a failed
  // abort.
  QVFileUtil::DeleteFile(outputPath);
  EXPECT_EQ(kQVErrSuccess, filter->PushingTerminated());
}

// The end of a publish reports a failed write or a failed finish -----------------------------

struct EndCase {
  const char* name;
  QVErrorCodeEnum writeResult;
  // Counts writes from 0: with 1 the second of the three frames gets writeResult. The rows with -1
  // have kQVErrSuccess there, so no write fails.
  int failWriteNumber;
  QVErrorCodeEnum endResult;
  QVErrorCodeEnum expected;
};
QV_PRINT_CASE_NAME(EndCase)

const EndCase kEndCases[] = {
    {"all_well", kQVErrSuccess, -1, kQVErrSuccess, kQVErrSuccess},
    {"finish_fails", kQVErrSuccess, -1, kQVErrFailed, kQVErrFailed},
    {"one_write_fails", kQVErrNoRoom, 1, kQVErrSuccess, kQVErrNoRoom},
    {"finish_failure_wins_over_write_failure", kQVErrNoRoom, 1, kQVErrFailed, kQVErrFailed},
};

class EncoderFilterEndTest : public EncoderFilterTest,
                             public ::testing::WithParamInterface<EndCase> {};

TEST_P(EncoderFilterEndTest, EndPushingReportsIt) {
  record->writeResult = GetParam().writeResult;
  record->failWriteNumber = GetParam().failWriteNumber;
  record->endResult = GetParam().endResult;
  for (uint64_t time : {0, 333333, 666666}) {
    QVVideoSample* frame = NewFrame(time);
    filter->PushSample(frame);
    frame->Release();
  }
  // The write after the failed one succeeds, so the filter has to remember the failure until here.
  // An error from finishing the writer takes precedence over it.
  EXPECT_EQ(GetParam().expected, filter->EndPushing());
  EXPECT_EQ(GetParam().expected, filter->EndPushing()) << "may be called again";
  EXPECT_TRUE(QVFileUtil::Exists(outputPath));
}

INSTANTIATE_TEST_SUITE_P(Cases, EncoderFilterEndTest, ::testing::ValuesIn(kEndCases),
                         qvtest::CaseName());

TEST_F(EncoderFilterTest, WritesAfterTheEndAreNotCounted) {
  EXPECT_EQ(kQVErrSuccess, filter->EndPushing());
  // From here on writes fail and PushSample still returns that failure, but the second EndPushing
  // keeps the result of a publish that had ended well.
  record->writeResult = kQVErrFailed;
  QVVideoSample* frame = NewFrame(0);
  EXPECT_EQ(kQVErrFailed, filter->PushSample(frame));
  frame->Release();
  EXPECT_EQ(kQVErrSuccess, filter->EndPushing());
}

TEST_F(EncoderFilterTest, FailingWriterIsVisibleAtTheEndOfTheChain) {
  QVVideoSampler videoSampler(QVUINTSize(2, 1), 32);
  QVAudioSampler audioSampler(16, 2, 48000);
  for (QVMediaFilterBase* base : std::vector<QVMediaFilterBase*>{&videoSampler, &audioSampler}) {
    base->SetMediaPublishMetaInfo(metaInfo);
  }
  // The samplers push into the filter through ConnectOut, and ConnectIn tells the filter about its
  // sources. The three work on the same meta information.
  videoSampler.ConnectOut(filter.get());
  audioSampler.ConnectOut(filter.get());
  filter->ConnectIn(&videoSampler);
  filter->ConnectIn(&audioSampler);
  record->writeResult = kQVErrFailed;
  record->failWriteNumber = 1;  // the audio block

  unsigned char bytes[8] = {};
  // The video has to come first: without a started video the audio block would be dropped and
  // would not be write number 1.
  EXPECT_EQ(kQVErrSuccess, videoSampler.PushBitmap(bytes, 8, 10000000, true));
  EXPECT_EQ(kQVErrSuccess, audioSampler.PushSoundData(bytes, 8, 10000000, 1.0f))
      << "the samplers go on regardless";
  EXPECT_EQ(kQVErrSuccess, videoSampler.PushBitmap(bytes, 8, 10333333, false));
  EXPECT_EQ(kQVErrFailed, filter->EndPushing());
  EXPECT_EQ((std::vector<std::string>{"Begin", "Video", "Audio", "Video", "End"}),
            record->CallNames());
}

TEST_F(EncoderFilterTest, OtherOperationsOfTheTarget) {
  EXPECT_EQ(kQVErrSuccess, filter->BeginPushing());
  EXPECT_FALSE(filter->IsFull());
  EXPECT_FALSE(filter->CanResume());
  // Null is accepted here, unlike in the timing filter, which answers kQVErrBadArgument.
  EXPECT_EQ(kQVErrSuccess, filter->ConnectIn(nullptr));
  EXPECT_EQ(kQVErrSuccess, filter->DisconnectIn());
  EXPECT_EQ(kQVErrSuccess, filter->SetDuration(100));
  EXPECT_TRUE(asserts.Saw("Setting duration not supported on this filter"));

  QVVideoEncoderFilter bare(new FakeMediaWriter(record), &video, nullptr, &muxer);
  EXPECT_EQ(kQVErrFailed, bare.BeginPushing()) << "no meta information";
}

TEST_F(EncoderFilterTest, WriterSeesOneCallAtATimeFromTwoPushingThreads) {
  record->holdWrites = true;
  // Each thread makes and releases its own samples, so what the two share is the filter and its
  // writer.
  auto pushMany = [this](bool videoThread) {
    for (int i = 0; i < 200; ++i) {
      unsigned char bytes[8] = {};
      // The two branches create different pointer types, and the cast on one of them gives the
      // expression a common type.
      IQVMediaSample* sample = videoThread
                                   ? static_cast<IQVMediaSample*>(new QVVideoSample(
                                         bytes, 8, i, QVUINTSize(2, 1), 32, false, false))
                                   : new QVAudioSample(bytes, 8, i, 2, 48000, 16, 1.0f, false);
      filter->PushSample(sample);
      sample->Release();
    }
  };
  std::thread videoThread(pushMany, true);
  std::thread audioThread(pushMany, false);
  // The frames at 0 to 199 lie within one frame length of 50, so the video thread may use this
  // chapter up while it is still pushing.
  metaInfo->AddVideoChapter(50);  // chapters may arrive meanwhile
  videoThread.join();
  audioThread.join();
  EXPECT_EQ(1, record->mostCallsAtOnce.load());
  EXPECT_EQ(200, record->Count("Video"));
  EXPECT_EQ(200, record->Count("Audio"));
}

// Construction -----------------------------------------------------------------------------

struct ConstructCase {
  const char* name;
  bool withWriter;
  bool withVideo;
  bool withAudio;
  bool withMuxer;
  double frameRate;
  QVErrorCodeEnum beginResult;
  bool throws;
  bool writerOpened;  // BeginWriting was called
};
QV_PRINT_CASE_NAME(ConstructCase)

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The bad rates fail for different reasons. NaN is neither below nor above zero, infinity would
// give frames of length 0, and 1e-300 gives 10,000,000 / 1e-300 = 1e307 ticks, far too many for a
// 64-bit integer. A rate of 1e-6 gives 1e13 ticks, which fits. The row writer_does_not_open is the
// one refusal that comes after BeginWriting; the others happen before it.
const ConstructCase kConstructCases[] = {
    {"all_records", true, true, true, true, 30.0, kQVErrSuccess, false, true},
    {"no_audio_record_is_allowed", true, true, false, true, 30.0, kQVErrSuccess, false, true},
    {"no_writer", false, true, true, true, 30.0, kQVErrSuccess, true, false},
    {"no_video_record", true, false, true, true, 30.0, kQVErrSuccess, true, false},
    {"no_muxer_record", true, true, true, false, 30.0, kQVErrSuccess, true, false},
    {"writer_does_not_open", true, true, true, true, 30.0, kQVErrFailed, true, true},
    {"zero_frame_rate", true, true, true, true, 0.0, kQVErrSuccess, true, false},
    {"negative_frame_rate", true, true, true, true, -30.0, kQVErrSuccess, true, false},
    {"nan_frame_rate", true, true, true, true, kNaN, kQVErrSuccess, true, false},
    {"infinite_frame_rate", true, true, true, true, kInf, kQVErrSuccess, true, false},
    {"frame_duration_overflows", true, true, true, true, 1e-300, kQVErrSuccess, true, false},
    {"tiny_but_usable_frame_rate", true, true, true, true, 1e-6, kQVErrSuccess, false, true},
};

class EncoderFilterConstructionTest : public ::testing::TestWithParam<ConstructCase> {};

TEST_P(EncoderFilterConstructionTest, RefusesUnusableInput) {
  const ConstructCase& row = GetParam();
  auto record = std::make_shared<WriterRecord>();
  record->beginResult = row.beginResult;
  FakeVideoSettings video(row.frameRate);
  FakeAudioSettings audio;
  FakeMuxerSettings muxer("unused.mp4");
  auto* writer = row.withWriter ? new FakeMediaWriter(record) : nullptr;
  // The filter is destroyed at the end of the lambda, so after a successful construction its
  // writer is already deleted on return.
  auto build = [&] {
    QVVideoEncoderFilter filter(writer, row.withVideo ? &video : nullptr,
                                row.withAudio ? &audio : nullptr, row.withMuxer ? &muxer : nullptr);
  };
  if (row.throws) {
    EXPECT_THROW(build(), std::exception);
    EXPECT_FALSE(record->deleted) << "a refused writer stays its creator's";
    // The filter takes the writer over only if its constructor finishes; after an exception the
    // creator still has to delete it. In the row without a writer this is a delete on null, which
    // does nothing.
    delete writer;
  } else {
    EXPECT_NO_THROW(build());
    EXPECT_TRUE(record->deleted);
  }
  EXPECT_EQ(row.writerOpened ? 1 : 0, record->Count("Begin"));
}

INSTANTIATE_TEST_SUITE_P(Cases, EncoderFilterConstructionTest, ::testing::ValuesIn(kConstructCases),
                         qvtest::CaseName());

}  // namespace
