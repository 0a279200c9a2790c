// The screen recorder over the in-process slide show: without a display the recorded screen
// is the show window's picture, so each slide's colour shows in the frames of its time.
#include "SnapwellFixture.h"

#include "QVOfficeSlideShow.h"
#include "QVOfficeTesting.h"

#include "MediaProbe.h"
#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SnapwellSlideShowTest : public qvtest::SnapwellFixture {
 protected:
  ~SnapwellSlideShowTest() override {
    // The recording ends before the show it films.
    QVSnapwellResetForTesting();
    QVOfficeTesting::ResetForTesting();
  }

  qvtest::ScopedDisplayVariable noDisplay{nullptr};
};

TEST_F(SnapwellSlideShowTest, EachSlidesColourShowsInTheFramesOfItsTime) {
  const fs::path deck = TempDir() / "talk.txt";
  std::ofstream(deck) << "1 | | #E02010\n1 | | #10C020\n1 | | #2040E0\n";
  QVString error;
  ASSERT_TRUE(QVOfficePlayDeckFile(QVString(deck.string().c_str()), &error))
      << error.GetUTF8String();

  ASSERT_TRUE(StartVideoModeRecording(order, meta));
  // Frame n is due at n periods: after each step the frame just due must be written.
  for (uint64_t frame = 0; frame < 30; ++frame) {
    Step(frame > 0 ? kFrameNS100 : 0, frame + 1);
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(EndRecording());

  struct Sample {
    int frame;
    int red, green, blue;
  };
  for (const Sample& sample : {Sample{0, 0xE0, 0x20, 0x10}, Sample{9, 0xE0, 0x20, 0x10},
                               Sample{10, 0x10, 0xC0, 0x20}, Sample{19, 0x10, 0xC0, 0x20},
                               Sample{20, 0x20, 0x40, 0xE0}, Sample{29, 0x20, 0x40, 0xE0}}) {
    const std::vector<uint8_t> rgb = qvtest::DecodeFrameRGB(Video(), sample.frame);
    ASSERT_EQ(rgb.size(), 160u * 90u * 3u);
    const uint8_t* middle = &rgb[(45 * 160 + 80) * 3];
    SCOPED_TRACE(testing::Message() << "frame " << sample.frame);
    EXPECT_NEAR(middle[0], sample.red, 10);
    EXPECT_NEAR(middle[1], sample.green, 10);
    EXPECT_NEAR(middle[2], sample.blue, 10);
  }
}

}  // namespace
