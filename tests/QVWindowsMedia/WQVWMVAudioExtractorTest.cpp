// The WMV audio extractor: a WMV with wmav2 audio becomes a PCM WAV file, whether the graph
// is waited for or destroyed while it runs; a file without audio is refused.
#include "WQVWMVAudioExtractor.h"

#include "CameraRecording.h"

#include "ExpectKey.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

using qvtest::ReadFileBytes;
using qvtest::TempPath;

class WQVWMVAudioExtractorTest : public qvtest::CameraRecordingFixture {
 protected:
  // One second of 160x90 wmv2 video and a 44.1 kHz stereo wmav2 tone, made by FFmpeg's tool.
  std::string MakeWMVWithAudio() {
    const std::string path = TempPath("talk.wmv").string();
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x90:rate=15 -f lavfi "
        "-i sine=frequency=440:sample_rate=44100 -t 1 -ac 2 -c:v wmv2 -c:a wmav2 '" + path + "'";
    EXPECT_EQ(0, std::system(command.c_str()));
    return path;
  }

  std::unique_ptr<WQVWMVAudioExtractor> Make(const std::string& source) {
    return std::unique_ptr<WQVWMVAudioExtractor>(static_cast<WQVWMVAudioExtractor*>(
        GetWMVAudioExtractor(QVString(source), QVString(TempPath("out.wav").string()))));
  }

  // The data size the header states, which must be what follows the 44-byte header.
  uint32_t CheckedDataSize() const {
    const std::string wav = ReadFileBytes(TempPath("out.wav"));
    EXPECT_GE(wav.size(), 44u);
    if (wav.size() < 44) return 0;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size |= static_cast<uint32_t>(static_cast<unsigned char>(wav[40 + i])) << (8 * i);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(size, wav.size() - 44);
    return size;
  }
};

TEST_F(WQVWMVAudioExtractorTest, AudioIsWrittenAsPcm) {
  auto extractor = Make(MakeWMVWithAudio());
  EXPECT_FALSE(extractor->IsComplete());
  extractor->Start();
  extractor->WaitForCompletion();
  EXPECT_TRUE(extractor->IsComplete());
  EXPECT_EQ(extractor->GetState(), State_Stopped);
  // About one second of 44100 Hz, 16-bit stereo.
  const uint32_t size = CheckedDataSize();
  EXPECT_GT(size, 150000u);
  EXPECT_LT(size, 200000u);
}

TEST_F(WQVWMVAudioExtractorTest, DestroyingARunningExtractorStillFinishesTheWav) {
  auto extractor = Make(MakeWMVWithAudio());
  extractor->Start();
  // A copy shares the graph: destroying it leaves the graph to the other owner.
  std::make_unique<WQVWMVAudioExtractor>(*extractor).reset();
  auto stops = [] {
    const auto calls = QVDShowTesting::CallsForTesting();
    return std::count(calls.begin(), calls.end(), "Stop");
  };
  EXPECT_EQ(stops(), 0);
  // The last owner stops the graph before it lets go, so WavDest writes the final sizes.
  extractor.reset();
  EXPECT_EQ(stops(), 1);
  CheckedDataSize();
}

TEST_F(WQVWMVAudioExtractorTest, AWebcamRecordingWithoutAudioIsRefused) {
  const std::string video = RecordCamera("cam.wmv", 15);
  QV_EXPECT_KEY(Make(video), "kQVErrorInternal");
  QV_EXPECT_KEY(Make(TempPath("missing.wmv").string()), "kQVErrorInternal");
}

}  // namespace
