// The publisher's graphs: which writer with which flags, which filters between samplers and
// writer, how a publish ends; with a recording writer and with the MP4 writer, whose files
// are read back by ffprobe and ffmpeg.
#include "../QVMP4Encoder/MP4TestMedia.h"
#include "MediaProbe.h"
#include "../QVMediaFramework/MediaTestDoubles.h"

#include "QVAudioSampler.h"
#include "QVGenericVideoPublisher.h"
#include "QVPublishLinks.h"
#include "QVVideoEncoderFilter.h"
#include "QVVideoSampler.h"

#include "AssertRecorder.h"
#include "NamedCases.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Type = QVGenericVideoPublisher::QVVideoPublishTypeEnum;

constexpr int kWidth = 160;
constexpr int kHeight = 90;
// Ticks of 100 ns for one frame at 30 fps, truncated to 333,333. Over 90 frames the times fall
// behind the exact ones by about 30 ticks, or 3 microseconds.
constexpr uint64_t kFrame30 = 10000000 / 30;

// The arguments of one CreateWriter call. The -1 is no publish type used by the chain rows, so a
// record that was not filled in cannot match one of them.
struct WriterFlags {
  int type = -1;
  bool indexAtFront = false;
  bool bottomUpFrames = false;
  bool withAudio = false;
};

// A publisher whose writer is the recording fake while `record` is set.
class TestPublisher : public QVGenericVideoPublisher {
 public:
  using QVGenericVideoPublisher::QVGenericVideoPublisher;
  // Shared with the fixture, so the calls can still be read after the publisher has let go of its
  // writer.
  std::shared_ptr<qvtest::WriterRecord> record;
  std::vector<WriterFlags> made;

 protected:
  IQVMediaWriter* CreateWriter(Type type, bool indexAtFront, bool bottomUpFrames,
                               bool withAudio) override {
    // Noted before the choice of writer, so the size of made tells how often a writer was asked
    // for, with the fake and with the MP4 writer alike.
    made.push_back({type, indexAtFront, bottomUpFrames, withAudio});
    if (record) {
      return new qvtest::FakeMediaWriter(record);
    }
    return QVGenericVideoPublisher::CreateWriter(type, indexAtFront, bottomUpFrames, withAudio);
  }
};

class PublisherTest : public qvtest::TestHome {
 protected:
  PublisherTest() {
    output = TempDir() / "talk.mp4";
    video = qvtest::VideoSettings(kWidth, kHeight, 30.0);
    muxer = qvtest::MuxerSettings(output);
    audio.m_numChannels = 2;
  }

  // The publisher gets plain pointers to the fixture's samplers, which outlive it because it is a
  // local of the test body. It takes the record that writer holds at this moment: a test that
  // swaps writer later has to set publisher->record itself.
  std::unique_ptr<TestPublisher> MakePublisher(bool withAudio, bool fakeWriter = true) {
    auto publisher =
        std::make_unique<TestPublisher>(&videoSampler, withAudio ? &audioSampler : nullptr);
    if (fakeWriter) {
      publisher->record = writer;
    }
    return publisher;
  }

  QVErrorCodeEnum Start(TestPublisher& publisher, Type type) {
    return publisher.StartConversion(type, &video, &muxer, &audio, metaInfo);
  }

  // `frames` frames at 30 fps from an absolute origin, each followed by its 1/30 s of sound.
  void Push(int frames, bool bottomUp = false) {
    std::vector<uint8_t> picture = qvtest::QuarterMarkedFrame(kWidth, kHeight, 32, bottomUp);
    // 44100 / 30 is 1470 samples per channel, so with two channels of 2 bytes each push carries
    // 5880 bytes. The division leaves no remainder, and sound and picture keep the same pace.
    std::vector<uint8_t> pcm = qvtest::TonePCM(44100 / 30, 2, 44100, 0.5);
    for (int i = 0; i < frames; ++i) {
      const uint64_t time = kOrigin + i * kFrame30;
      videoSampler.PushBitmap(picture.data(), static_cast<uint32_t>(picture.size()), time, false);
      audioSampler.PushSoundData(pcm.data(), static_cast<uint32_t>(pcm.size()), time, 1.0f);
      // Counted whether or not a publisher listens to the audio sampler, so the total says what
      // was pushed and not what arrived.
      pushedAudioBytes += pcm.size();
    }
  }

  // The renderer's publish with the MP4 writer: settings updated, then started as type 4.
  std::unique_ptr<TestPublisher> StartRendererPublish() {
    // The settings are updated first and the start is tried only if that succeeded. Either failure
    // gives null, which callers must check with ASSERT_TRUE before using the result.
    auto publisher = MakePublisher(true, false);
    if (publisher->UpdateEncoderSettings(QVGenericVideoPublisher::kTNMP4Publish, &video, &muxer,
                                         &audio) != kQVErrSuccess ||
        Start(*publisher, QVGenericVideoPublisher::kTNMP4Publish) != kQVErrSuccess) {
      return nullptr;
    }
    return publisher;
  }

  // The first sample is 0.7 s after zero, so the graph is fed times that do not begin at 0.
  static constexpr uint64_t kOrigin = 7000000;
  fs::path output;
  QVVideoSampler videoSampler{QVUINTSize(kWidth, kHeight), 32};
  QVAudioSampler audioSampler{16, 2, 44100};
  QVH264VideoSettings video;
  QVMP4MuxerSettings muxer;
  QVAACAudioSettings audio;
  QVRefcountedPtr<QVMediaPublishMetaInfo> metaInfo{new QVMediaPublishMetaInfo()};
  std::shared_ptr<qvtest::WriterRecord> writer = std::make_shared<qvtest::WriterRecord>();
  size_t pushedAudioBytes = 0;
  qvtest::AssertRecorder asserts;
};

// --- Chains and writers of the MP4 types --------------------------------------------------

struct ChainCase {
  const char* name;
  Type type;
  WriterFlags flags;
  bool rechunked;  // audio reaches the writer in 1024-byte chunks
  bool resized;    // the video passes a frame resizer
};
QV_PRINT_CASE_NAME(ChainCase)

const ChainCase kChainCases[] = {
    {"Capture", QVGenericVideoPublisher::kCaptureMP4, {0, true, false, false}, true, false},
    {"Transcoding", QVGenericVideoPublisher::kTranscodingMP4, {1, true, false, true}, false, true},
    {"TranscodingAlt", QVGenericVideoPublisher::kTranscodingMP4Alt, {2, true, false, true}, false,
     true},
    {"TNCapture", QVGenericVideoPublisher::kTNMP4Capture, {3, true, false, true}, true, false},
    {"TNPublish", QVGenericVideoPublisher::kTNMP4Publish, {4, true, true, true}, true, false},
    {"WebCamMP4", QVGenericVideoPublisher::kWebCamMP4, {5, true, false, false}, true, false},
};

class PublishChainTest : public PublisherTest, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(PublishChainTest, BuildsTheTypesWriterAndFiltersAndEndsTheFileOnce) {
  const ChainCase& row = GetParam();
  auto publisher = MakePublisher(true);
  ASSERT_EQ(kQVErrSuccess, Start(*publisher, row.type));
  ASSERT_TRUE(publisher->IsStarted());
  ASSERT_EQ(1u, publisher->made.size());
  EXPECT_EQ(row.flags.type, publisher->made[0].type);
  EXPECT_EQ(row.flags.indexAtFront, publisher->made[0].indexAtFront);
  EXPECT_EQ(row.flags.bottomUpFrames, publisher->made[0].bottomUpFrames);
  // This is the flag handed to CreateWriter, not a statement that sound arrives. The Capture and
  // WebCamMP4 rows expect false here, yet the sound pushed below must still reach their writer in
  // full.
  EXPECT_EQ(row.flags.withAudio, publisher->made[0].withAudio);
  EXPECT_EQ(row.rechunked, publisher->GetPCMRechunker() != nullptr);
  EXPECT_EQ(row.resized, publisher->GetFrameResizer() != nullptr);
  EXPECT_EQ(nullptr, publisher->GetFrameRateChanger());
  EXPECT_TRUE(publisher->GetEncoderFilter()->IsMetaInfoSet());
  EXPECT_TRUE(videoSampler.IsMetaInfoSet());
  EXPECT_TRUE(audioSampler.IsMetaInfoSet());

  Push(3);
  ASSERT_EQ(kQVErrSuccess, publisher->EndConversion(false));
  EXPECT_FALSE(publisher->IsStarted());
  EXPECT_EQ(3, writer->Count("Video"));
  EXPECT_EQ(1, writer->Count("End"));
  size_t written = 0;
  // Three pushes make 17,640 bytes of sound, which is 17.2 chunks of 1024. A re-chunking type
  // therefore has to write 18 chunks, 18,432 bytes, with the last one padded; that is why the
  // total is compared with greater-or-equal.
  for (const qvtest::WriterCall& call : writer->Calls("Audio")) {
    if (row.rechunked) {
      EXPECT_EQ(1024u, call.size);
    }
    written += call.size;
  }
  // The re-chunker's padded last chunk arrives before the writer ends: nothing is lost.
  EXPECT_GE(written, pushedAudioBytes);
  // The samples still held back in the filters have to be flushed before the writer is ended, so
  // no audio or video call may follow End.
  EXPECT_EQ("End", writer->CallNames().back());
  EXPECT_EQ(0u, asserts.Count());
}

INSTANTIATE_TEST_SUITE_P(Types, PublishChainTest, ::testing::ValuesIn(kChainCases),
                         qvtest::CaseName());

TEST_F(PublisherTest, WithoutAnAudioSamplerNoTypeBuildsAnAudioChain) {
  for (Type type : {QVGenericVideoPublisher::kCaptureMP4, QVGenericVideoPublisher::kTranscodingMP4,
                    QVGenericVideoPublisher::kTNMP4Capture, QVGenericVideoPublisher::kTNMP4Publish,
                    QVGenericVideoPublisher::kWebCamMP4}) {
    SCOPED_TRACE(static_cast<int>(type));
    // A fresh record for each type keeps the counts below from adding up over the loop. It must be
    // replaced before MakePublisher, which copies the pointer.
    writer = std::make_shared<qvtest::WriterRecord>();
    auto publisher = MakePublisher(false);
    ASSERT_EQ(kQVErrSuccess, Start(*publisher, type));
    EXPECT_EQ(nullptr, publisher->GetPCMRechunker());
    // Push feeds the audio sampler as well, but the publisher was given none and so is not linked
    // to it. That is why the writer must see two video calls and no audio.
    Push(2);
    EXPECT_EQ(kQVErrSuccess, publisher->EndConversion(false));
    EXPECT_EQ(0, writer->Count("Audio"));
    EXPECT_EQ(2, writer->Count("Video"));
    EXPECT_EQ(1, writer->Count("End"));
  }
}

// A source rate of 0 stands for a rate that was not given, and no changer is built then, even
// though it differs from the target of 15.
struct RateCase {
  const char* name;
  double sourceRate;
  double targetRate;
  bool changer;
};
QV_PRINT_CASE_NAME(RateCase)

const RateCase kRateCases[] = {
    {"NoSourceRate", 0.0, 15.0, false},
    {"SameRate", 15.0, 15.0, false},
    {"TwentyFiveToFifteen", 25.0, 15.0, true},
};

class TranscodingRateTest : public PublisherTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(TranscodingRateTest, AFrameRateChangerOnlyWhenTheRatesDiffer) {
  const RateCase& row = GetParam();
  video.m_frameRate = row.targetRate;
  auto publisher = MakePublisher(true);
  publisher->SetFrameRate(row.sourceRate);
  ASSERT_EQ(kQVErrSuccess, Start(*publisher, QVGenericVideoPublisher::kTranscodingMP4));
  EXPECT_EQ(row.changer, publisher->GetFrameRateChanger() != nullptr);
  EXPECT_EQ(kQVErrSuccess, publisher->EndConversion(false));
  // The changer belongs to one conversion and has to be gone once that conversion has ended.
  EXPECT_EQ(nullptr, publisher->GetFrameRateChanger());
}

INSTANTIATE_TEST_SUITE_P(Rates, TranscodingRateTest, ::testing::ValuesIn(kRateCases),
                         qvtest::CaseName());

TEST_F(PublisherTest, TheSourceRateIsForgottenAtTheEnd) {
  video.m_frameRate = 15.0;
  auto publisher = MakePublisher(false);
  publisher->SetFrameRate(25.0);
  ASSERT_EQ(kQVErrSuccess, Start(*publisher, QVGenericVideoPublisher::kTranscodingMP4));
  ASSERT_EQ(kQVErrSuccess, publisher->EndConversion(false));
  // Started again without SetFrameRate. Had the 25 from the first run been kept, it would differ
  // from the target of 15 and a changer would be built.
  ASSERT_EQ(kQVErrSuccess, Start(*publisher, QVGenericVideoPublisher::kTranscodingMP4));
  EXPECT_EQ(nullptr, publisher->GetFrameRateChanger());
  EXPECT_EQ(kQVErrSuccess, publisher->EndConversion(false));
}

// --- Refusals -----------------------------------------------------------------------------

TEST_F(PublisherTest, AStartedPublisherRefusesASecondStart) {
  auto publisher = MakePublisher(true);
  ASSERT_EQ(kQVErrSuccess, Start(*publisher, QVGenericVideoPublisher::kTNMP4Publish));
  QVVideoEncoderFilter* filter = publisher->GetEncoderFilter();
  EXPECT_EQ(kQVErrFailed, Start(*publisher, QVGenericVideoPublisher::kTNMP4Publish));
  // The same filter and a single CreateWriter call show that the refused start left the running
  // graph as it was.
  EXPECT_EQ(filter, publisher->GetEncoderFilter());
  EXPECT_EQ(1u, publisher->made.size());
}

// Success from StartConversion does not mean that something is running for this type. A caller has
// to ask IsStarted, and EndConversion fails as it does on a publisher that was not started.
TEST_F(PublisherTest, TheWMVTypeSucceedsButNeverStarts) {
  auto publisher = MakePublisher(true);
  EXPECT_EQ(kQVErrSuccess, Start(*publisher, QVGenericVideoPublisher::kWebCamWMV));
  EXPECT_FALSE(publisher->IsStarted());
  EXPECT_TRUE(publisher->made.empty());
  EXPECT_EQ(kQVErrFailed, publisher->EndConversion(false));
}

TEST_F(PublisherTest, EndingAPublisherNeverStartedFails) {
  EXPECT_EQ(kQVErrFailed, MakePublisher(true)->EndConversion(true));
}

struct RefusalCase {
  const char* name;
  bool nullVideo;
  bool noVideoSampler;
  // Kept as an int so that 7 and -1, which are no usable publish types, can be cast and passed in.
  int type;
  const char* assertion;
};
QV_PRINT_CASE_NAME(RefusalCase)

const RefusalCase kRefusalCases[] = {
    {"NullVideoSettings", true, false, 4, "Need to initialize video settings"},
    {"NoVideoSampler", false, true, 4, "This object is created without a video sampler"},
    {"TypeSeven", false, false, 7, "Incorrect Video Publish Type"},
    {"NegativeType", false, false, -1, "Incorrect Video Publish Type"},
};

class StartRefusalTest : public PublisherTest, public ::testing::WithParamInterface<RefusalCase> {};

// The arguments are judged before anything is made: no writer has been asked for and no encoder
// filter exists afterwards.
TEST_P(StartRefusalTest, ReturnsOneAfterItsAssertionAndBuildsNothing) {
  const RefusalCase& row = GetParam();
  TestPublisher publisher(row.noVideoSampler ? nullptr : &videoSampler, &audioSampler);
  publisher.record = writer;
  EXPECT_EQ(kQVErrFailed,
            publisher.StartConversion(static_cast<Type>(row.type), row.nullVideo ? nullptr : &video,
                                      &muxer, &audio, metaInfo));
  EXPECT_TRUE(asserts.Saw(row.assertion));
  EXPECT_FALSE(publisher.IsStarted());
  EXPECT_TRUE(publisher.made.empty());
  EXPECT_EQ(nullptr, publisher.GetEncoderFilter());
}

INSTANTIATE_TEST_SUITE_P(Cases, StartRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         qvtest::CaseName());

// The meta information is the caller's object and cannot be replaced by one made inside, so a null
// pointer is refused as a bad argument before the writer is created.
TEST_F(PublisherTest, TheCaptureTypeNeedsTheCallersMetaInformation) {
  auto publisher = MakePublisher(true);
  EXPECT_EQ(kQVErrBadArgument,
            publisher->StartConversion(QVGenericVideoPublisher::kTNMP4Capture, &video, &muxer,
                                       &audio, QVRefcountedPtr<QVMediaPublishMetaInfo>()));
  EXPECT_TRUE(publisher->made.empty());
  EXPECT_FALSE(publisher->IsStarted());
}

TEST_F(PublisherTest, TheCaptureTypeSharesTheCallersMetaInformation) {
  // With this kind the writer is told to expect no audio, whereas the TNCapture row, which leaves
  // m_kind at its default, expects withAudio to be true.
  audio.m_kind = 1;
  auto publisher = MakePublisher(true);
  ASSERT_EQ(kQVErrSuccess, Start(*publisher, QVGenericVideoPublisher::kTNMP4Capture));
  EXPECT_TRUE(metaInfo->IsEncoderGraph());
  EXPECT_FALSE(publisher->made[0].withAudio);  // sound goes to the WAV beside the recording
  Push(1);
  // Pushing a frame through the graph changes the fixture's own object, which shows that the
  // publisher shares it and did not take a copy.
  EXPECT_TRUE(metaInfo->IsVideoStarted());
  EXPECT_EQ(kQVErrSuccess, publisher->EndConversion(false));
}

TEST_F(PublisherTest, AWriterThatCannotBeginKeepsTheEarlierFilters) {
  auto publisher = MakePublisher(true);
  ASSERT_EQ(kQVErrSuccess, Start(*publisher, QVGenericVideoPublisher::kTNMP4Publish));
  ASSERT_EQ(kQVErrSuccess, publisher->EndConversion(false));
  QVVideoEncoderFilter* filter = publisher->GetEncoderFilter();
  QVZCPCMToFixedSizeSamples* rechunker = publisher->GetPCMRechunker();

  // The first run used up the earlier record. The new one is handed over through
  // publisher->record, because the publisher keeps the pointer it was given when it was made.
  writer = std::make_shared<qvtest::WriterRecord>();
  writer->beginResult = kQVErrFailed;
  publisher->record = writer;
  EXPECT_EQ(kQVErrFailed, Start(*publisher, QVGenericVideoPublisher::kTNMP4Publish));
  EXPECT_FALSE(publisher->IsStarted());
  // A start that fails in the writer must not replace the filters of the previous run. The
  // publisher still counts as not started, so ending it fails as well.
  EXPECT_EQ(filter, publisher->GetEncoderFilter());
  EXPECT_EQ(rechunker, publisher->GetPCMRechunker());
  EXPECT_EQ(kQVErrFailed, publisher->EndConversion(false));
}

// --- Ending -------------------------------------------------------------------------------

TEST_F(PublisherTest, AFileThatCannotBeFinishedIsAFailure) {
  // Both shapes of the graph are tried, since the end of the stream travels through an audio chain
  // in just one of them. A failing End must be reported and must not be called a second time.
  for (bool withAudio : {false, true}) {
    SCOPED_TRACE(withAudio);
    writer = std::make_shared<qvtest::WriterRecord>();
    writer->endResult = kQVErrFailed;
    auto publisher = MakePublisher(withAudio);
    ASSERT_EQ(kQVErrSuccess, Start(*publisher, QVGenericVideoPublisher::kTNMP4Publish));
    Push(2);
    EXPECT_NE(kQVErrSuccess, publisher->EndConversion(false));
    EXPECT_EQ(1, writer->Count("End"));
  }
}

TEST_F(PublisherTest, AnAbortedTranscodingUnlinksTheAudioSampler) {
  auto publisher = MakePublisher(true);
  ASSERT_EQ(kQVErrSuccess, Start(*publisher, QVGenericVideoPublisher::kTranscodingMP4));
  ASSERT_EQ(kQVErrSuccess, publisher->EndConversion(true));
  // The samplers belong to the fixture and live on after the publisher. A link left in place would
  // point to a filter that has been deleted.
  publisher.reset();
  // Unlinked: a new target is taken, and nothing reaches the deleted encoder filter.
  qvtest::RecordingTarget target;
  EXPECT_EQ(kQVErrSuccess, audioSampler.ConnectOut(&target));
  EXPECT_EQ(kQVErrSuccess, videoSampler.ConnectOut(&target));
  // The target is a local and is destroyed before the fixture's samplers, so the links have to be
  // taken off while it still exists.
  audioSampler.DisconnectOut();
  videoSampler.DisconnectOut();
}

TEST_F(PublisherTest, DestroyingAStartedPublisherAbortsIt) {
  // The fake then puts a real file on disk when it begins. Its disappearance after reset is what
  // shows that the destructor aborted the conversion and did not finish it.
  writer->createOutputFile = true;
  auto publisher = MakePublisher(true);
  ASSERT_EQ(kQVErrSuccess, Start(*publisher, QVGenericVideoPublisher::kTNMP4Publish));
  ASSERT_TRUE(fs::exists(output));
  publisher.reset();
  EXPECT_FALSE(fs::exists(output));
}

// --- Settings -----------------------------------------------------------------------------

TEST_F(PublisherTest, CaptureSettingsGetTheTypesFixedValues) {
  auto publisher = MakePublisher(true);
  // A value other than the expected 0, so that the check below proves that the option was written
  // and did not just happen to be 0.
  muxer.m_option = 5;
  ASSERT_EQ(kQVErrSuccess, publisher->UpdateEncoderSettings(QVGenericVideoPublisher::kCaptureMP4,
                                                            &video, &muxer, &audio));
  EXPECT_EQ(30.0, video.m_frameRate);  // -1 written, made valid by the correction
  EXPECT_TRUE(video.m_boolOption);
  EXPECT_EQ(0, video.m_option1);
  EXPECT_EQ(2, video.m_option2);
  EXPECT_EQ(41, video.m_level);
  EXPECT_EQ(50, video.m_quality);
  EXPECT_EQ(0, muxer.m_option);
  EXPECT_EQ(44100, audio.m_sampleRate);
  EXPECT_EQ(1, audio.m_numChannels);
  EXPECT_EQ(16, audio.m_bitsPerSample);
  EXPECT_EQ(128, audio.m_bitRateKbps);
}

TEST_F(PublisherTest, TheCaptureTypeWritesItsAudioRecordAndThePublishTypeLeavesIt) {
  auto publisher = MakePublisher(true);
  // 192 kbit/s and two channels differ from what the capture type writes, 56 and one channel.
  // Running the publish type first shows its hands-off treatment before the capture type
  // overwrites the record.
  audio.m_bitRateKbps = 192;
  ASSERT_EQ(kQVErrSuccess, publisher->UpdateEncoderSettings(QVGenericVideoPublisher::kTNMP4Publish,
                                                            &video, &muxer, &audio));
  EXPECT_EQ(192, audio.m_bitRateKbps);
  EXPECT_EQ(2, audio.m_numChannels);
  // The publish type accepts a missing audio record.
  EXPECT_EQ(kQVErrSuccess, publisher->UpdateEncoderSettings(QVGenericVideoPublisher::kTNMP4Publish,
                                                            &video, &muxer, nullptr));
  ASSERT_EQ(kQVErrSuccess, publisher->UpdateEncoderSettings(QVGenericVideoPublisher::kTNMP4Capture,
                                                            &video, &muxer, &audio));
  EXPECT_EQ(56, audio.m_bitRateKbps);
  EXPECT_EQ(1, audio.m_numChannels);
}

struct SettingsCase {
  const char* name;
  int type;
  int broken;  // 0 none, 1 video size, 2 video kind, 3 muxer kind, 4 audio kind
  QVErrorCodeEnum result;
  // Null means that the whole call must pass without an assertion, not that the message is left
  // unchecked.
  const char* assertion;
};
QV_PRINT_CASE_NAME(SettingsCase)

const SettingsCase kSettingsCases[] = {
    {"TranscodingNotHandled", 1, 0, kQVErrFailed, "Video Publish Type not handled"},
    {"UnknownType", 9, 0, kQVErrFailed, "Video Publish Type not handled"},
    {"WMVNothing", 6, 2, kQVErrSuccess, nullptr},
    {"CaptureZeroWidth", 0, 1, kQVErrFailed, "Incorrect Video Settings"},
    {"CaptureOtherMuxer", 0, 3, kQVErrFailed, "Incorrect Video Settings"},
    {"CaptureOtherAudio", 0, 4, kQVErrFailed, "Incorrect Audio Settings"},
    {"PublishOtherVideo", 4, 2, kQVErrFailed, "Incorrect Video Settings"},
    {"PublishOtherMuxer", 4, 3, kQVErrFailed, "Incorrect Muxer Settings"},
    {"PublishOtherAudio", 4, 4, kQVErrFailed, "Incorrect Audio Settings"},
    {"TNCaptureZeroHeight", 3, 1, kQVErrFailed, "Incorrect Video Settings"},
};

class SettingsTest : public PublisherTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsTest, RefusedRecordsGiveTheirAssertion) {
  const SettingsCase& row = GetParam();
  qvtest::FakeVideoSettings otherVideo;
  qvtest::FakeMuxerSettings otherMuxer;
  qvtest::FakeAudioSettings otherAudio;
  // Case 1 spoils the fixture's real record, so its kind is right and its size is wrong. Cases 2
  // to 4 instead pass an object of another class for one of the three settings.
  if (row.broken == 1) {
    video.m_width = 0;
    video.m_height = 0;
  }
  // The cast gives both branches the interface type. Pointers to two unrelated derived classes
  // have no common type that the conditional operator could pick by itself.
  IQVVideoEncoderSettings* v = row.broken == 2 ? static_cast<IQVVideoEncoderSettings*>(&otherVideo)
                                               : &video;
  IQVMuxerSettings* m = row.broken == 3 ? static_cast<IQVMuxerSettings*>(&otherMuxer) : &muxer;
  IQVAudioEncoderSettings* a =
      row.broken == 4 ? static_cast<IQVAudioEncoderSettings*>(&otherAudio) : &audio;
  auto publisher = MakePublisher(true);
  EXPECT_EQ(row.result, publisher->UpdateEncoderSettings(static_cast<Type>(row.type), v, m, a));
  if (row.assertion != nullptr) {
    EXPECT_TRUE(asserts.Saw(row.assertion));
  } else {
    EXPECT_EQ(0u, asserts.Count());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsTest, ::testing::ValuesIn(kSettingsCases),
                         qvtest::CaseName());

// --- Links --------------------------------------------------------------------------------

class RefusingSource : public qvtest::RecordingSource {
 public:
  // Attempts are counted before the answer is given, so a refused call counts as well.
  QVErrorCodeEnum ConnectOut(IQVPushSampleTarget*) override {
    ++connects;
    return connectResult;
  }
  QVErrorCodeEnum DisconnectOut() override {
    ++disconnects;
    return disconnectResult;
  }
  QVErrorCodeEnum connectResult = kQVErrSuccess;
  QVErrorCodeEnum disconnectResult = kQVErrSuccess;
  int connects = 0;
  int disconnects = 0;
};

// Gives the prepared answers and does not pass them on to the base class. With both left at
// success it acts as a willing target.
class RefusingTarget : public qvtest::RecordingTarget {
 public:
  QVErrorCodeEnum ConnectIn(IQVPushSampleSource*) override { return connectResult; }
  QVErrorCodeEnum DisconnectIn() override { return disconnectResult; }
  QVErrorCodeEnum connectResult = kQVErrSuccess;
  QVErrorCodeEnum disconnectResult = kQVErrSuccess;
};

TEST_F(PublisherTest, NullFiltersAreNotLinked) {
  qvtest::RecordingTarget target;
  RefusingSource source;
  EXPECT_EQ(kQVErrFailed, LinkFilters(nullptr, &target));
  EXPECT_EQ(kQVErrFailed, LinkFilters(&source, nullptr));
  EXPECT_EQ(kQVErrFailed, UnlinkFilters(&source, nullptr));
  // The sum has to be zero: a null on either side is noticed before the source is touched, so
  // there is no half-made link to undo.
  EXPECT_EQ(0, source.connects + source.disconnects);
}

TEST_F(PublisherTest, ALinkRefusedByTheTargetUndoesTheSourceSide) {
  RefusingSource source;
  RefusingTarget target;
  target.connectResult = kQVErrAlreadySet;
  EXPECT_EQ(kQVErrAlreadySet, LinkFilters(&source, &target));
  EXPECT_TRUE(asserts.Saw("Connecting filters failed in target filter"));
  // The source is linked first and the target second. When the target refuses, the source must be
  // disconnected once, and the caller gets the target's error code.
  EXPECT_EQ(1, source.disconnects);

  // The target would still answer kQVErrAlreadySet. Getting kQVErrBadArgument instead shows that
  // the source is asked first and that its refusal ends the attempt.
  source.connectResult = kQVErrBadArgument;
  EXPECT_EQ(kQVErrBadArgument, LinkFilters(&source, &target));
  EXPECT_TRUE(asserts.Saw("Connecting filters failed in source filter"));
}

TEST_F(PublisherTest, AnUnlinkRefusedByTheTargetRelinksTheSource) {
  RefusingSource source;
  RefusingTarget target;
  target.disconnectResult = kQVErrNotSet;
  EXPECT_EQ(kQVErrNotSet, UnlinkFilters(&source, &target));
  EXPECT_TRUE(asserts.Saw("Connecting filters failed in target filter"));
  // Unlinking starts at the source too. After the target's refusal the source is connected again,
  // so both ends agree that the link still exists.
  EXPECT_EQ(1, source.connects);
  // Both sides now refuse with the same code, so the assertion message is what tells a refusal by
  // the source from one by the target.
  source.disconnectResult = kQVErrNotSet;
  EXPECT_EQ(kQVErrNotSet, UnlinkFilters(&source, &target));
  EXPECT_TRUE(asserts.Saw("Connecting filters failed in source filter"));
}

// --- Real files ---------------------------------------------------------------------------

TEST_F(PublisherTest, AnAbortedPublishLeavesNoFile) {
  auto publisher = StartRendererPublish();
  ASSERT_TRUE(publisher);
  Push(10, true);
  EXPECT_EQ(kQVErrSuccess, publisher->EndConversion(true));
  EXPECT_FALSE(fs::exists(output));
  // The temporary folder must be empty, so not even a working file under another name may remain
  // after the abort.
  EXPECT_TRUE(qvtest::FolderNames(TempDir()).empty());
}

// The renderer's publish: 90 bottom-up frames and 3 s of sound give an upright MP4 with
// every frame and the whole sound, its last partial chunk included.
TEST_F(PublisherTest, APublishKeepsEveryFrameAndTheWholeSound) {
  auto publisher = StartRendererPublish();
  ASSERT_TRUE(publisher);
  Push(90, true);
  ASSERT_EQ(kQVErrSuccess, publisher->EndConversion(false));
  ASSERT_TRUE(fs::exists(output));

  EXPECT_EQ("90", qvtest::ProbeStream(output, "v:0")["nb_frames"]);
  EXPECT_EQ("h264", qvtest::ProbeStream(output, "v:0")["codec_name"]);
  const std::vector<int16_t> sound = qvtest::DecodeAudioS16(output);
  // One sample for both channels takes 4 bytes. Ninety pushes of 5880 bytes are 529,200 bytes, or
  // 132,300 such samples.
  const size_t pushedFrames = pushedAudioBytes / 4;
  EXPECT_GE(sound.size() / 2, pushedFrames);
  // The surplus comes from padding. The sound is filled up to 517 chunks of 1024 bytes, which adds
  // 52 samples per channel, and AAC then codes in frames of 1024 samples. More than one frame
  // extra would mean repeated or invented sound.
  EXPECT_LE(sound.size() / 2, pushedFrames + 1024);
  const std::vector<uint8_t> picture = qvtest::DecodeFrameRGB(output, 45);
  // The marked quarter must be at the top left of a frame from the middle of the file. Had the
  // bottom-up rows been taken as top-down, the red would be found at the lower point, 10 rows from
  // the bottom.
  EXPECT_TRUE(qvtest::IsRed(qvtest::PixelAt(picture, kWidth, 10, 10)));
  EXPECT_FALSE(qvtest::IsRed(qvtest::PixelAt(picture, kWidth, 10, kHeight - 10)));
}

}  // namespace
