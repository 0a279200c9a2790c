// The screen recorder with an X display: the frames show the display's own screen fitted
// into the video, and the pointer and control key are the display's, whatever the input
// script says. Each test runs a virtual display (Xvfb) of its own and steps a test clock.
#include "SnapwellFixture.h"

#include "QVRDMP4Decoder.h"

#include "IQVMediaDecoder.h"
#include "QVMediaPublishMetaInfo.h"

#include "MediaProbe.h"
#include "TestHome.h"
#include "XvfbDisplay.h"

#include "QVTime.h"

#include "QVWin32Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The screen is twice the video's size, so the picture and the pointer are halved.
constexpr const char* kScreen = "320x180x24";
constexpr int kVideoWidth = 160;
constexpr int kVideoHeight = 90;
constexpr uint32_t kRootColour = 0x2040E0;
constexpr uint32_t kWindowColour = 0xE08020;

class SnapwellX11Test : public qvtest::SnapwellFixture {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(xvfb.Start(&error, kScreen))
        << "these tests film a virtual X display and need Xvfb: " << error;
    display = std::make_unique<qvtest::ScopedDisplayVariable>(xvfb.Name().c_str());
  }
  // The recording ends before its display does.
  ~SnapwellX11Test() override { QVSnapwellResetForTesting(); }

  qvtest::XvfbDisplay xvfb;
  std::unique_ptr<qvtest::ScopedDisplayVariable> display;
};

// Places in the video: inside the window (screen 80,40 to 200,120, halved to 40,20 to
// 100,60) or on the root around it, a few pixels off the window's edges.
struct ProbeCase {
  const char* name;
  int x, y;
  bool window;
};
const ProbeCase kProbes[] = {
    {"window_centre", 70, 40, true},
    {"window_top_left", 43, 23, true},
    {"window_bottom_right", 96, 56, true},
    {"root_left_of_window", 36, 40, false},
    {"root_above_window", 70, 16, false},
    {"root_right_of_window", 103, 40, false},
    {"root_below_window", 70, 63, false},
    {"root_far_corner", 150, 80, false},
};

TEST_F(SnapwellX11Test, FramesShowTheScreenAndThePointerIsTheDisplays) {
  xvfb.SetRootColour(kRootColour);
  ASSERT_NE(xvfb.CreateFilledWindow(80, 40, 120, 80, kWindowColour), 0u);
  xvfb.WarpPointer(200, 100);
  // The display's pointer and keys win over a script.
  QVString error;
  ASSERT_TRUE(QVSnapwellSetInputScript("0 move 5 5\n0 down\n0 ctrl down\n", &error))
      << error.GetUTF8String();

  ASSERT_TRUE(StartVideoModeRecording(order, meta));
  ASSERT_NO_FATAL_FAILURE(Step(0, 1));
  xvfb.WarpPointer(40, 160);
  ASSERT_NO_FATAL_FAILURE(Step(kFrameNS100 + kFrameNS100 / 2, 2));
  ASSERT_TRUE(EndRecording());

  EXPECT_EQ(qvtest::ProbeStream(Video(), "v:0")["nb_frames"], "2");
  for (int frame = 0; frame < 2; ++frame) {
    const std::vector<uint8_t> rgb = qvtest::DecodeFrameRGB(Video(), frame);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(kVideoWidth) * kVideoHeight * 3);
    for (const ProbeCase& probe : kProbes) {
      SCOPED_TRACE(testing::Message() << "frame " << frame << ", " << probe.name);
      const uint8_t* pixel = &rgb[(static_cast<size_t>(probe.y) * kVideoWidth + probe.x) * 3];
      const uint32_t colour = probe.window ? kWindowColour : kRootColour;
      EXPECT_NEAR(pixel[0], (colour >> 16) & 0xFF, 12);
      EXPECT_NEAR(pixel[1], (colour >> 8) & 0xFF, 12);
      EXPECT_NEAR(pixel[2], colour & 0xFF, 12);
    }
  }

  std::map<uint64_t, QVRDMP4MouseData> positions;
  std::map<uint64_t, QVRDMP4CtrlKeyData> keys;
  ASSERT_NO_FATAL_FAILURE(ReadSideData(&positions, &keys));
  ASSERT_EQ(positions.size(), 2u);
  ASSERT_EQ(keys.size(), 2u);
  // Screen (200, 100) and then (40, 160), halved.
  EXPECT_EQ(positions.at(0).m_x, 100);
  EXPECT_EQ(positions.at(0).m_y, 50);
  EXPECT_EQ(positions.at(kFrameNS100).m_x, 20);
  EXPECT_EQ(positions.at(kFrameNS100).m_y, 80);
  for (const auto& [time, position] : positions) {
    EXPECT_EQ(position.m_button, kQVMouseButtonNone) << "at " << time;
    EXPECT_EQ(keys.at(time).m_pressed, 0) << "at " << time;
  }
}

TEST_F(SnapwellX11Test, ADisplayThatDoesNotOpenLeavesTheSyntheticScreen) {
  // A number no server listens on: the recorder films the synthetic screen (the moving
  // pattern) at the Win32 layer's virtual size instead of failing.
  const std::string missing = ":" + xvfb.Name().substr(1) + "9";
  qvtest::ScopedDisplayVariable nowhere(missing.c_str());
  QVWin32SetVirtualDisplaySizeForTesting(320, 180);
  ASSERT_TRUE(StartVideoModeRecording(order, meta));
  ASSERT_NO_FATAL_FAILURE(Step(kFrameNS100 + kFrameNS100 / 2, 2));
  ASSERT_TRUE(EndRecording());
  EXPECT_EQ(qvtest::ProbeStream(Video(), "v:0")["nb_frames"], "2");
  EXPECT_NE(qvtest::DecodeFrameRGB(Video(), 0), qvtest::DecodeFrameRGB(Video(), 1))
      << "the test pattern moves";
}

}  // namespace
