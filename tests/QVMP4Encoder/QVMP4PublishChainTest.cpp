// The system's own chain, end to end: samplers → encoder filter → MP4 writer → file.
#include "MP4TestMedia.h"
#include "MediaProbe.h"

#include "QVAudioSampler.h"
#include "QVCtrlKeyDataSample.h"
#include "QVMP4Writer.h"
#include "QVMediaPublishMetaInfo.h"
#include "QVMouseDataSample.h"
#include "QVRDMP4Encoder.h"
#include "QVRDMP4SideDataReader.h"
#include "QVVideoEncoderFilter.h"
#include "QVVideoSampler.h"
#include "QVZCPCMToFixedSizeSamples.h"

#include "TestHome.h"

#include "QVFaultInjection.h"
#include "QVRefcountedPtr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A publish graph as the publisher wires its MP4 types: the video sampler feeds the
// encoder filter directly, the audio sampler through a re-chunker of 1024-byte blocks; the
// filter's writer is the one under test.
class PublishChainTest : public qvtest::TestHome {
 protected:
  static constexpr uint64_t kOrigin = 5000000;  // the renderer's first frame time

  PublishChainTest() {
    folder = TempDir() / "publish";
    fs::create_directories(folder);
    output = folder / "talk.mp4";
    muxer = qvtest::MuxerSettings(output);
  }

  ~PublishChainTest() override {
    videoSampler.DisconnectOut();
    audioSampler.DisconnectOut();
    rechunker.DisconnectOut();
    rechunker.DisconnectIn();
  }

  void Build(IQVMediaWriter* writer) {
    filter = std::make_unique<QVVideoEncoderFilter>(writer, &video, &audio, &muxer);
    filter->SetMediaPublishMetaInfo(metaInfo);
    videoSampler.SetMediaPublishMetaInfo(metaInfo);
    audioSampler.SetMediaPublishMetaInfo(metaInfo);
    ASSERT_EQ(kQVErrSuccess, rechunker.SetChunkSize(1024));
    Link(videoSampler, *filter);
    Link(audioSampler, rechunker);
    Link(rechunker, *filter);
  }

  // Both ends of a link, as the publisher links filters.
  static void Link(IQVPushSampleSource& source, IQVPushSampleTarget& target) {
    ASSERT_EQ(kQVErrSuccess, source.ConnectOut(&target));
    ASSERT_EQ(kQVErrSuccess, target.ConnectIn(&source));
  }

  // The normal end: the re-chunker pushes its padded last block and ends the filter, which
  // ends the writer.
  QVErrorCodeEnum EndPublish() {
    const QVErrorCodeEnum result = rechunker.EndPushing();
    EXPECT_EQ(result, filter->EndPushing()) << "ending again gives the same result";
    return result;
  }

  // Frames of the renderer's read-back (bottom row first) and one second of sound in
  // 1024-byte blocks after the first frame.
  void PushTalk(int frames, bool bottomUp) {
    auto frame = qvtest::QuarterMarkedFrame(160, 90, 32, bottomUp);
    const auto size = static_cast<uint32_t>(frame.size());
    std::vector<uint8_t> pcm = qvtest::TonePCM(44100, 2, 44100, 0.5);
    for (int i = 0; i < frames; ++i) {
      ASSERT_EQ(kQVErrSuccess,
                videoSampler.PushBitmap(frame.data(), size, kOrigin + i * 333333ull, false));
      if (i == 0) {
        for (size_t at = 0; at < pcm.size(); at += 1024) {
          const auto block = static_cast<uint32_t>(std::min<size_t>(1024, pcm.size() - at));
          ASSERT_EQ(kQVErrSuccess, audioSampler.PushSoundData(
                                       &pcm[at], block, kOrigin + at * 10000000 / 176400, 1.0f));
        }
      }
    }
  }

  fs::path folder;
  fs::path output;
  QVH264VideoSettings video = qvtest::VideoSettings(160, 90, 30.0);
  QVAACAudioSettings audio;
  QVMP4MuxerSettings muxer;
  QVRefcountedPtr<QVMediaPublishMetaInfo> metaInfo{new QVMediaPublishMetaInfo()};
  QVVideoSampler videoSampler{QVUINTSize(160, 90), 32};
  QVAudioSampler audioSampler{16, 2, 44100};
  QVZCPCMToFixedSizeSamples rechunker;
  std::unique_ptr<QVVideoEncoderFilter> filter;
};

TEST_F(PublishChainTest, PublishedFileIsUprightWithSoundAndAKeyFrameAtTheChapter) {
  Build(new QVMP4Writer(true, true, true));
  videoSampler.AddChapter(10 * 333333 + 1000);
  PushTalk(30, true);
  ASSERT_EQ(kQVErrSuccess, EndPublish());

  EXPECT_EQ((std::vector<std::string>{"video", "audio"}), qvtest::StreamTypes(output));
  auto v = qvtest::ProbeStream(output, "v:0");
  EXPECT_EQ("30", v["nb_frames"]);
  EXPECT_EQ("41", v["level"]);
  EXPECT_NEAR(1.0, std::atof(qvtest::ProbeStream(output, "a:0")["duration"].c_str()),
              1024.0 / 44100.0);
  EXPECT_TRUE(qvtest::KeyFrameIndices(output).count(10)) << "the chapter's frame is a key frame";
  const auto rgb = qvtest::DecodeFrameRGB(output, 5);
  EXPECT_TRUE(qvtest::IsRed(qvtest::PixelAt(rgb, 160, 20, 20)));
  EXPECT_FALSE(qvtest::IsRed(qvtest::PixelAt(rgb, 160, 20, 70)));
}

TEST_F(PublishChainTest, TerminatedPublishLeavesNoFile) {
  Build(new QVMP4Writer(true, true, true));
  PushTalk(5, true);
  EXPECT_EQ(kQVErrSuccess, rechunker.PushingTerminated());
  EXPECT_TRUE(qvtest::FolderNames(folder).empty());
}

// The writer encodes on a thread of its own, so the disk filling up is seen after the
// frame was handed over; the publish still ends as a failure and leaves no file.
TEST_F(PublishChainTest, FullDiskWhileEncodingEndsThePublishAsAFailure) {
  Build(new QVMP4Writer(true, true, true));
  QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, 100, "talk.mp4");
  auto frame = qvtest::QuarterMarkedFrame(160, 90, 32, true);
  for (int i = 0; i < 40; ++i) {
    videoSampler.PushBitmap(frame.data(), static_cast<uint32_t>(frame.size()),
                            kOrigin + i * 333333ull, false);
  }
  EXPECT_EQ(kQVErrFailed, EndPublish());
  EXPECT_TRUE(qvtest::FolderNames(folder).empty());
}

TEST_F(PublishChainTest, RecordingKeepsMouseAndControlKeyStatesOnTheVideoClock) {
  muxer = qvtest::MuxerSettings(folder / "SubRecordingVideo.mp4");
  Build(new QVRDMP4Encoder(true, false, false));
  PushTalk(3, false);
  unsigned char cursor[16] = {9};
  auto* mouse = new QVMouseDataSample(cursor, 16, kOrigin + 400000, QVIntRect(50, 60, 52, 62), 32,
                                      QVPoint(1, 1), false);
  EXPECT_EQ(kQVErrSuccess, videoSampler.PushMouseData(mouse));
  mouse->Release();
  auto* key = new QVCtrlKeyDataSample(kOrigin + 500000, 1);
  EXPECT_EQ(kQVErrSuccess, videoSampler.PushCtrlKeyData(key));
  key->Release();
  ASSERT_EQ(kQVErrSuccess, EndPublish());

  EXPECT_EQ(std::vector<std::string>{"video"},
            qvtest::StreamTypes(folder / "SubRecordingVideo.mp4"))
      << "this recording keeps its sound beside the video";
  QVRDMP4SideDataReader reader;
  ASSERT_TRUE(reader.Read(QVPath((folder / "SubRecordingVideo.mousedata").string())));
  ASSERT_EQ(1u, reader.GetMouseData().count(400000));
  EXPECT_EQ(51, reader.GetMouseData().at(400000).m_x);
  EXPECT_EQ(61, reader.GetMouseData().at(400000).m_y);
  ASSERT_EQ(1u, reader.GetCtrlKeyData().count(500000));
  EXPECT_EQ(1, reader.GetCtrlKeyData().at(500000).m_pressed);
}

}  // namespace
