// What the screen recorder's tests share: a test clock they move, a virtual display and a
// 160 x 90 order at 10 frames a second into the test's folder, and the two ways to record
// with it: all at once (the clock jumps, EndRecording writes what is due) or frame by frame
// (the clock steps and the test waits for the recorder to catch up), and the side data read
// back.
#pragma once

#include "QVSnapwellTesting.h"
#include "Snapwell.h"

#include "IQVMediaDecoder.h"
#include "QVMediaPublishMetaInfo.h"
#include "QVRDMP4Decoder.h"

#include "TestEnvironment.h"
#include "TestHome.h"

#include "QVTime.h"
#include "QVWin32Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <thread>

namespace qvtest {

inline std::atomic<uint64_t> gSnapwellNowNS100{0};
inline const bool kSnapwellResetRegistered =
    (AddStateReset([] { QVSnapwellResetForTesting(); }), true);

class SnapwellFixture : public TestHome {
 protected:
  static constexpr uint64_t kStartNS100 = 1000000000;  // 100 s after the program started
  static constexpr uint64_t kSecondNS100 = 10000000;
  static constexpr uint64_t kFrameNS100 = 1000000;  // one frame at 10 frames a second

  SnapwellFixture() {
    (void)kSnapwellResetRegistered;
    gSnapwellNowNS100 = kStartNS100;
    QVTime::SetClockForTesting([] { return gSnapwellNowNS100.load(); });
    QVWin32SetVirtualDisplaySizeForTesting(160, 90);
    UseOrder(160, 90, 10.0);
  }
  ~SnapwellFixture() override {
    // The recording ends before anything it films or records.
    QVSnapwellResetForTesting();
    QVTime::SetClockForTesting(nullptr);
  }

  void UseOrder(int width, int height, double framesPerSecond) {
    order.SetCaptureRectangle(QVIntRect(0, 0, width, height));
    order.SetOutputVideoFPS(framesPerSecond);
    order.SetOutputVideoPath(QVPath(TempDir().string()));
    order.SetVideoNamePrefix("presentation_video");
  }

  std::filesystem::path Folder() const { return TempDir() / "mt" / "presentation_video.rdmp4"; }
  std::filesystem::path Video() const { return Folder() / "SubRecordingVideo.mp4"; }

  // Starts, lets the test clock run `seconds` at once and ends.
  bool Record(double seconds) {
    if (!StartVideoModeRecording(order, meta)) {
      ADD_FAILURE() << "the recording did not start";
      return false;
    }
    gSnapwellNowNS100 += static_cast<uint64_t>(seconds * kSecondNS100);
    return EndRecording();
  }

  // Moves the clock by `ticks`, then waits (without a time measured) until the recorder has
  // written `frames` frames, so each frame takes its picture at its own time.
  static void Step(uint64_t ticks, uint64_t frames) {
    gSnapwellNowNS100 += ticks;
    for (int wait = 0; wait < 20000 && QVSnapwellFramesWrittenForTesting() < frames; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(QVSnapwellFramesWrittenForTesting(), frames);
  }

  // The recording's pointer and control-key samples, read back by the recorded-MP4 decoder.
  void ReadSideData(std::map<uint64_t, QVRDMP4MouseData>* positions,
                    std::map<uint64_t, QVRDMP4CtrlKeyData>* keys) const {
    QVRDMP4Decoder decoder(static_cast<IQVMediaDecoder::QVMediaDecoderMode>(2), QVString(),
                           QVString(Folder().string()), IQVMediaDecoder::kQVVideoFourCC24Bit);
    std::map<int32_t, QVRDMP4MousePointerData*> cursors;
    ASSERT_EQ(kQVErrSuccess, decoder.GetMousePointerData(&cursors, positions));
    ASSERT_EQ(kQVErrSuccess, decoder.GetCtrlKeyData(keys));
  }

  QVVideoCaptureCommandData order;
  QVRefcountedPtr<QVMediaPublishMetaInfo> meta{new QVMediaPublishMetaInfo()};
};

}  // namespace qvtest
