/*
 * Drives a video and an audio sampler by hand and looks at what arrives at recording targets. A
 * pushed frame or sound block goes through its sampler, which subtracts an origin time and hands a
 * sample to the linked target. The samplers share one meta information object: the first accepted
 * frame stores the video origin there, and side data and audio depend on it. Meta information and
 * a link therefore have to be set before the first push. A table at the end runs the link rules on
 * both samplers.
 */
#include "MediaTestDoubles.h"

#include "QVAudioSampler.h"
#include "QVBitmapData.h"
#include "QVCtrlKeyDataSample.h"
#include "QVMediaPublishMetaInfo.h"
#include "QVMouseDataSample.h"
#include "QVVideoSample.h"
#include "QVVideoSampler.h"

#include "AssertRecorder.h"
#include "NamedCases.h"

#include "QVRefcountedPtr.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using MetaInfoPtr = QVRefcountedPtr<QVMediaPublishMetaInfo>;

// A video and an audio sampler sharing one meta information, both linked to recording
// targets.
class SamplerTest : public ::testing::Test {
 protected:
  SamplerTest()
      : video(QVUINTSize(2, 1), 32), audio(16, 2, 44100), metaInfo(new QVMediaPublishMetaInfo()) {
    video.SetMediaPublishMetaInfo(metaInfo);
    audio.SetMediaPublishMetaInfo(metaInfo);
    video.ConnectOut(&videoTarget);
    audio.ConnectOut(&audioTarget);
  }

  // Pushes the 8 bytes of a 2 by 1 frame at 32 bits per pixel.
  QVErrorCodeEnum PushFrame(uint64_t time, bool keyFrame = false) {
    return video.PushBitmap(frame.data(), static_cast<uint32_t>(frame.size()), time, keyFrame);
  }
  QVErrorCodeEnum PushPCM(uint64_t time) {
    return audio.PushSoundData(pcm.data(), static_cast<uint32_t>(pcm.size()), time, 0.75f);
  }

  QVVideoSampler video;
  QVAudioSampler audio;
  MetaInfoPtr metaInfo;
  qvtest::RecordingTarget videoTarget;
  qvtest::RecordingTarget audioTarget;
  std::vector<unsigned char> frame = {1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<unsigned char> pcm = {10, 20, 30, 40};
  qvtest::AssertRecorder asserts;
};

TEST_F(SamplerTest, FramesAreStampedFromTheFirstFrame) {
  EXPECT_EQ(kQVErrSuccess, PushFrame(5000000, true));
  frame[0] = 99;  // the sampler pushed its own copy
  // The origin is 5,000,000, so this frame is stamped 5,333,333 - 5,000,000 = 333,333.
  EXPECT_EQ(kQVErrSuccess, PushFrame(5333333));

  ASSERT_EQ(2u, videoTarget.samples.size());
  EXPECT_EQ(0u, videoTarget.samples[0].time);
  EXPECT_EQ(333333u, videoTarget.samples[1].time);
  EXPECT_TRUE(videoTarget.samples[0].keyFrame);
  EXPECT_FALSE(videoTarget.samples[1].keyFrame);
  EXPECT_EQ(1, videoTarget.samples[0].bytes[0]);
  EXPECT_EQ(kQVMediaSampleVideo, videoTarget.samples[0].type);
  EXPECT_EQ(1, videoTarget.beginCount);
  EXPECT_EQ(5000000u, metaInfo->GetVideoOriginTime());
  EXPECT_TRUE(metaInfo->IsVideoStarted());
  EXPECT_EQ(0u, asserts.Count());
}

TEST_F(SamplerTest, CallersSampleIsRetimedInPlaceAndStaysTheCallers) {
  PushFrame(1000);
  // The earlier frame at 1000 set the origin, so this sample goes out at 4000 - 1000 = 3000. The
  // new time is written into the caller's object.
  auto* sample = new QVVideoSample(frame.data(), 8, 4000, QVUINTSize(2, 1), 32, false, false);
  EXPECT_EQ(kQVErrSuccess, video.PushBitmap(sample));
  ASSERT_EQ(2u, videoTarget.samples.size());
  EXPECT_EQ(sample, videoTarget.samples[1].address) << "no copy";
  EXPECT_EQ(3000u, sample->GetSampleTime());
  // The sampler gives back whatever references it takes, so the caller's Release remains the one
  // that ends the sample.
  EXPECT_EQ(1, sample->GetRefCountForTesting());
  sample->Release();

  EXPECT_EQ(kQVErrFailed, video.PushBitmap(static_cast<QVVideoSample*>(nullptr)));
  // A bitmap that is not handed over is refused, which leaves the sample with a null buffer. A
  // null byte pointer would not do, since the sample then makes room for the bytes itself.
  QVBitmapData refused;
  auto* empty = new QVVideoSample(&refused, 0, 0, QVUINTSize(2, 1), 32, false, false);
  EXPECT_EQ(kQVErrFailed, video.PushBitmap(empty)) << "a sample without bytes";
  empty->Release();
  EXPECT_EQ(2u, videoTarget.samples.size());
}

TEST_F(SamplerTest, SideDataWaitsForTheFirstFrameAndSharesItsOrigin) {
  unsigned char cursor[4] = {};
  auto* mouse = new QVMouseDataSample(cursor, 4, 2500, QVIntRect(0, 0, 1, 1), 32, QVPoint(), false);
  auto* ctrlKey = new QVCtrlKeyDataSample(2600, 1);
  // Without a first frame there is no origin to subtract. The refusal leaves the stamps alone:
  // after the frame at 2000 the same samples arrive as 2500 - 2000 = 500 and 2600 - 2000 = 600.
  EXPECT_EQ(kQVErrNotSet, video.PushMouseData(mouse));
  EXPECT_EQ(kQVErrNotSet, video.PushCtrlKeyData(ctrlKey));
  EXPECT_TRUE(videoTarget.samples.empty());

  PushFrame(2000);
  EXPECT_EQ(kQVErrSuccess, video.PushMouseData(mouse));
  EXPECT_EQ(kQVErrSuccess, video.PushCtrlKeyData(ctrlKey));
  ASSERT_EQ(3u, videoTarget.samples.size());
  EXPECT_EQ(500u, videoTarget.samples[1].time);
  EXPECT_EQ(kQVMediaSampleMouseData, videoTarget.samples[1].type);
  EXPECT_EQ(600u, videoTarget.samples[2].time);
  EXPECT_EQ(1, mouse->GetRefCountForTesting()) << "no reference is taken";
  mouse->Release();
  ctrlKey->Release();
}

TEST_F(SamplerTest, AudioBeforeTheFirstFrameIsDropped) {
  // Returns success although nothing reaches the target, so the result does not tell a dropped
  // block from a delivered one.
  EXPECT_EQ(kQVErrSuccess, PushPCM(100));
  EXPECT_TRUE(audioTarget.samples.empty());
  EXPECT_EQ(0, audioTarget.beginCount);

  PushFrame(5000000);
  // Becomes the audio origin and is stamped 0, even though it comes 2,000,000 after the first
  // frame. The next block gets 7,100,000 - 7,000,000 = 100,000.
  EXPECT_EQ(kQVErrSuccess, PushPCM(7000000));
  EXPECT_EQ(kQVErrSuccess, PushPCM(7100000));
  EXPECT_EQ(kQVErrSuccess, audio.PushSoundData(pcm.data(), 0, 7200000, 1.0f)) << "empty block";

  ASSERT_EQ(2u, audioTarget.samples.size());
  EXPECT_EQ(0u, audioTarget.samples[0].time) << "audio counts from its own first block";
  EXPECT_EQ(100000u, audioTarget.samples[1].time);
  EXPECT_EQ(pcm, audioTarget.samples[0].bytes);
  EXPECT_EQ(kQVMediaSampleAudio, audioTarget.samples[0].type);
  EXPECT_EQ(1, audioTarget.beginCount);
}

TEST_F(SamplerTest, ChaptersAreRecordedUnchanged) {
  // No frame has been pushed, so there is no origin yet, and the chapter time is stored as given.
  EXPECT_EQ(kQVErrSuccess, video.AddChapter(7777));
  uint64_t chapter = 0;
  EXPECT_EQ(kQVErrSuccess, metaInfo->GetFirstChapterTimeStamp(chapter));
  EXPECT_EQ(7777u, chapter);
}

TEST_F(SamplerTest, TerminatingTellsTheTarget) {
  EXPECT_EQ(kQVErrSuccess, video.TerminatePushing());
  EXPECT_EQ(kQVErrSuccess, audio.TerminatePushing());
  EXPECT_EQ(1, videoTarget.terminatedCount);
  EXPECT_EQ(1, audioTarget.terminatedCount);
}

TEST(SamplerWithoutMetaInfoTest, RefusesAfterAnAssertion) {
  qvtest::AssertRecorder asserts;
  qvtest::RecordingTarget target;
  QVVideoSampler video(QVUINTSize(1, 1), 32);
  QVAudioSampler audio(16, 1, 44100);
  unsigned char bytes[4] = {};
  // Both the link and the meta information are absent here. The reports counted below include this
  // call, so the meta information is what gets reported when both are absent.
  EXPECT_EQ(kQVErrNotSet, video.PushBitmap(bytes, 4, 0, false)) << "unconnected";
  video.ConnectOut(&target);
  audio.ConnectOut(&target);
  EXPECT_EQ(kQVErrNotSet, video.PushBitmap(bytes, 4, 0, false));
  EXPECT_EQ(kQVErrFailed, video.AddChapter(5));
  EXPECT_EQ(kQVErrNotSet, audio.PushSoundData(bytes, 4, 0, 1.0f));
  // One for each of the three video calls and one for the audio call; linking adds none.
  EXPECT_EQ(4u, asserts.Count());
  for (const auto& report : asserts.Reports()) {
    EXPECT_EQ("Meta Info Not Set", report.condition);
  }
  EXPECT_TRUE(target.samples.empty());
  EXPECT_EQ(0, target.beginCount);
}

TEST(SamplerUnconnectedTest, RefusesWithoutAnAssertion) {
  qvtest::AssertRecorder asserts;
  MetaInfoPtr metaInfo(new QVMediaPublishMetaInfo());
  QVVideoSampler video(QVUINTSize(1, 1), 32);
  QVAudioSampler audio(16, 1, 44100);
  video.SetMediaPublishMetaInfo(metaInfo);
  audio.SetMediaPublishMetaInfo(metaInfo);
  unsigned char bytes[4] = {};
  EXPECT_EQ(kQVErrNotSet, video.PushBitmap(bytes, 4, 0, false));
  EXPECT_FALSE(metaInfo->IsVideoStarted()) << "a refused frame fixes no origin";
  // Marks the video as started by hand, because audio pushed before that is dropped with success
  // and would not get as far as the missing link.
  metaInfo->SetVideoStarted(0);
  EXPECT_EQ(kQVErrFailed, audio.PushSoundData(bytes, 4, 0, 1.0f));
  EXPECT_EQ(0u, asserts.Count());
}

// Link rules of both samplers ---------------------------------------------------------------

struct LinkCase {
  const char* name;
  bool videoSampler;
  // Runs the steps on a fresh sampler and a target; returns the last result.
  std::function<QVErrorCodeEnum(IQVPushSampleSource&, IQVPushSampleTarget&)> steps;
  QVErrorCodeEnum expected;
  const char* assertion;  // nullptr: none
};
QV_PRINT_CASE_NAME(LinkCase)

QVErrorCodeEnum ConnectTwice(IQVPushSampleSource& s, IQVPushSampleTarget& t) {
  s.ConnectOut(&t);
  return s.ConnectOut(&t);
}
QVErrorCodeEnum ConnectNull(IQVPushSampleSource& s, IQVPushSampleTarget&) {
  return s.ConnectOut(nullptr);
}
QVErrorCodeEnum ConnectThenDisconnect(IQVPushSampleSource& s, IQVPushSampleTarget& t) {
  s.ConnectOut(&t);
  return s.DisconnectOut();
}
QVErrorCodeEnum DisconnectUnconnected(IQVPushSampleSource& s, IQVPushSampleTarget&) {
  return s.DisconnectOut();
}
QVErrorCodeEnum Pause(IQVPushSampleSource& s, IQVPushSampleTarget& t) {
  s.ConnectOut(&t);
  return s.PausePushing();
}
// Looks for the concrete class, since the steps get just the source interface. The pointer cast
// gives null for an audio sampler, and the reference cast throws std::bad_cast if the object is
// neither.
QVErrorCodeEnum TerminateUnconnected(IQVPushSampleSource& s, IQVPushSampleTarget&) {
  if (auto* video = dynamic_cast<QVVideoSampler*>(&s)) {
    return video->TerminatePushing();
  }
  return dynamic_cast<QVAudioSampler&>(s).TerminatePushing();
}

// The two samplers return the same code in matching rows but differ in their assertions. The video
// sampler asserts on a second connect, on a disconnect or terminate without a link, and on pause;
// the audio sampler asserts on pause alone.
const LinkCase kLinkCases[] = {
    {"video_connect_twice", true, ConnectTwice, kQVErrAlreadySet,
     "ConnectOut called when already connected"},
    {"audio_connect_twice", false, ConnectTwice, kQVErrAlreadySet, nullptr},
    {"video_connect_null", true, ConnectNull, kQVErrFailed, nullptr},
    {"audio_connect_null", false, ConnectNull, kQVErrFailed, nullptr},
    {"video_disconnect", true, ConnectThenDisconnect, kQVErrSuccess, nullptr},
    {"audio_disconnect", false, ConnectThenDisconnect, kQVErrSuccess, nullptr},
    {"video_disconnect_unconnected", true, DisconnectUnconnected, kQVErrNotSet,
     "DisconnectOut called when not connected"},
    {"audio_disconnect_unconnected", false, DisconnectUnconnected, kQVErrNotSet, nullptr},
    {"video_pause_refused", true, Pause, kQVErrFailed, "Request to pause video"},
    {"audio_pause_refused", false, Pause, kQVErrFailed, "Request to pause audio"},
    {"video_terminate_unconnected", true, TerminateUnconnected, kQVErrNotSet,
     "TerminatePushing called without setup"},
    {"audio_terminate_unconnected", false, TerminateUnconnected, kQVErrNotSet, nullptr},
};

class SamplerLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SamplerLinkTest, ResultAndAssertion) {
  const LinkCase& row = GetParam();
  qvtest::AssertRecorder asserts;
  // Declared before the sampler so that it is destroyed after it, as the sampler may still be
  // linked to it at the end.
  qvtest::RecordingTarget target;
  std::unique_ptr<IQVPushSampleSource> sampler;
  if (row.videoSampler) {
    sampler = std::make_unique<QVVideoSampler>(QVUINTSize(1, 1), 32);
  } else {
    sampler = std::make_unique<QVAudioSampler>(16, 1, 44100);
  }
  EXPECT_EQ(row.expected, row.steps(*sampler, target));
  if (row.assertion == nullptr) {
    EXPECT_EQ(0u, asserts.Count());
  } else {
    EXPECT_EQ(1u, asserts.Count());
    EXPECT_TRUE(asserts.Saw(row.assertion));
  }
  // None of the steps ends the target, not even unlinking it.
  EXPECT_EQ(0, target.terminatedCount);
}

INSTANTIATE_TEST_SUITE_P(Cases, SamplerLinkTest, ::testing::ValuesIn(kLinkCases),
                         qvtest::CaseName());

}  // namespace
