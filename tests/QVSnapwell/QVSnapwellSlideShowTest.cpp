// The screen recorder over the in-process slide show: without a display the recorded screen
// is the show window's picture, so each slide's colour shows in the frames of its time.
#include "QVSnapwellTesting.h"
#include "Snapwell.h"

#include "QVOfficeSlideShow.h"
#include "QVOfficeTesting.h"

#include "QVMediaPublishMetaInfo.h"

#include "MediaProbe.h"
#include "TestHome.h"
#include "XvfbDisplay.h"

#include "QVTime.h"
#include "QVWin32Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::atomic<uint64_t> gNow{0};
constexpr uint64_t kStart = 1000000000;
constexpr uint64_t kFrame = 1000000;  // 100 ms

class SnapwellSlideShowTest : public qvtest::TestHome {
 protected:
  SnapwellSlideShowTest() {
    gNow = kStart;
    QVTime::SetClockForTesting([] { return gNow.load(); });
    QVWin32SetVirtualDisplaySizeForTesting(160, 90);
  }
  ~SnapwellSlideShowTest() override {
    QVSnapwellResetForTesting();
    QVOfficeTesting::ResetForTesting();
    QVTime::SetClockForTesting(nullptr);
  }

  // Moves the clock one frame and waits (without a time measured) until the recorder has
  // written the frames now due.
  static void StepOneFrame(uint64_t framesDue) {
    gNow += kFrame;
    for (int wait = 0; wait < 20000 && QVSnapwellFramesWrittenForTesting() < framesDue; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(QVSnapwellFramesWrittenForTesting(), framesDue);
  }

  qvtest::ScopedDisplayVariable noDisplay{nullptr};
};

TEST_F(SnapwellSlideShowTest, EachSlidesColourShowsInTheFramesOfItsTime) {
  const fs::path deck = TempDir() / "talk.txt";
  std::ofstream(deck) << "1 | | #E02010\n1 | | #10C020\n1 | | #2040E0\n";
  QVString error;
  ASSERT_TRUE(QVOfficePlayDeckFile(QVString(deck.string().c_str()), &error))
      << error.GetUTF8String();

  QVThumbnailOptions thumbnail;
  QVVideoCaptureCommandData order;
  order.SetCaptureRectangle(QVIntRect(0, 0, 160, 90));
  order.SetOutputVideoFPS(10.0);
  order.SetOutputVideoPath(QVPath(TempDir().string()));
  order.SetVideoNamePrefix("presentation_video");
  order.SetQVThumbnailOptions(&thumbnail);
  QVRefcountedPtr<QVMediaPublishMetaInfo> meta(new QVMediaPublishMetaInfo());
  ASSERT_TRUE(StartVideoModeRecording(order, meta));
  // After each step frames 0 to `frame` are due: the recorder must not lag behind the
  // clock, or a frame would show the slide of a later time.
  for (uint64_t frame = 1; frame < 30; ++frame) {
    StepOneFrame(frame + 1);
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(EndRecording());

  const fs::path video = TempDir() / "mt" / "presentation_video.rdmp4" / "SubRecordingVideo.mp4";
  struct Sample {
    int frame;
    int red, green, blue;
  };
  for (const Sample& sample : {Sample{0, 0xE0, 0x20, 0x10}, Sample{9, 0xE0, 0x20, 0x10},
                               Sample{10, 0x10, 0xC0, 0x20}, Sample{19, 0x10, 0xC0, 0x20},
                               Sample{20, 0x20, 0x40, 0xE0}, Sample{29, 0x20, 0x40, 0xE0}}) {
    const std::vector<uint8_t> rgb = qvtest::DecodeFrameRGB(video, sample.frame);
    ASSERT_EQ(rgb.size(), 160u * 90u * 3u);
    const uint8_t* middle = &rgb[(45 * 160 + 80) * 3];
    SCOPED_TRACE(testing::Message() << "frame " << sample.frame);
    EXPECT_NEAR(middle[0], sample.red, 10);
    EXPECT_NEAR(middle[1], sample.green, 10);
    EXPECT_NEAR(middle[2], sample.blue, 10);
  }
}

}  // namespace
