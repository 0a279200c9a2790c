// Playback on the default device: forced onto the silent sink, which takes the frames at
// the pace of the foundation's clock; a stop returns at once even when the clock stands.
#include "QVAudioClip.h"
#include "QVAudioController.h"
#include "QVAudioEditableClip.h"

#include "AudioTestClips.h"
#include "TestEnvironment.h"

#include "QVStreamUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using qvtest::ConstantStereo;

QV_TEST_STATE_RESET([] { QVAudioController::ForceSilentSinkForTesting(false); });

// Waits for a state the playback thread reaches once the clock allows it. The bound only
// keeps a broken build from hanging; it decides nothing.
bool Eventually(const std::function<bool()>& condition) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class AudioPlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QVAudioController::ForceSilentSinkForTesting(true);
  }

  qvtest::ManualClock m_clock;  // outlives the controller's playback threads
  QVAudioController m_controller;
};

TEST_F(AudioPlaybackTest, TwoSecondsTakeTwoSecondsOfTheClock) {
  QVAudioClip clip(ConstantStereo(2 * 44100, 1000));
  const int id = m_controller.StartPlayBackOnDefaultDevice(&clip, 1, 2 * 44100 + 1, nullptr);
  ASSERT_GT(id, 0);
  EXPECT_STREQ(m_controller.GetPlaybackSinkName(), "silent sink");

  m_clock.SetMS(1990);  // 199 of the 200 10-ms periods are due
  ASSERT_TRUE(Eventually([&] { return m_controller.GetPlayedFrames() == 199 * 441; }));
  EXPECT_TRUE(m_controller.IsPlaying());

  m_clock.SetMS(2000);
  ASSERT_TRUE(Eventually([&] { return !m_controller.IsPlaying(); }));
  EXPECT_EQ(m_controller.GetPlayedFrames(), 2 * 44100);
}

TEST_F(AudioPlaybackTest, StopMidClipReturnsWhileTheClockStands) {
  QVAudioClip clip(ConstantStereo(10 * 44100, 1000));
  ASSERT_GT(m_controller.StartPlayBackOnDefaultDevice(&clip, 44100, 10 * 44100, nullptr), 0);
  EXPECT_EQ(m_controller.GetPlaybackStartPosition(), 44100);
  m_clock.SetMS(500);
  ASSERT_TRUE(Eventually([&] { return m_controller.GetPlayedFrames() == 50 * 441; }));
  EXPECT_TRUE(m_controller.StopPlayBack(-1));  // the clock never reaches the clip's end
  EXPECT_FALSE(m_controller.IsPlaying());
  EXPECT_FALSE(m_controller.StopPlayBack(7));
}

class FinishedCounter : public IQVAudioPlaybackCallback {
 public:
  void OnPlaybackFinished(int id) override { last = id; }
  std::atomic<int> last{0};
};

TEST_F(AudioPlaybackTest, RangeIsClampedAndAnEmptyRangePlaysNothing) {
  QVAudioClip clip(ConstantStereo(441, 1));
  FinishedCounter finished;
  EXPECT_EQ(m_controller.StartPlayBackOnDefaultDevice(&clip, 441, 441, nullptr), -1);
  EXPECT_EQ(m_controller.StartPlayBackOnDefaultDevice(&clip, 500, 900, nullptr), -1);
  EXPECT_EQ(m_controller.StartPlayBackOnDefaultDevice(nullptr, 1, 2, nullptr), -1);
  const int id = m_controller.StartPlayBackOnDefaultDevice(&clip, 1, 99999, &finished);
  m_clock.SetMS(10);
  ASSERT_TRUE(Eventually([&] { return finished.last.load() == id; }));
  EXPECT_EQ(m_controller.GetPlayedFrames(), 441);
}

TEST_F(AudioPlaybackTest, WriteToWritesTheNewestLiveNewClip) {
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateMemoryStream());
  EXPECT_FALSE(m_controller.WriteTo(stream.get()));
  std::unique_ptr<QVAudioClip> older(m_controller.GetNewClip(QVAudioController::kClipInMemory));
  std::unique_ptr<QVAudioClip> newer(m_controller.GetNewClip(QVAudioController::kClipInMemory));
  EXPECT_EQ(m_controller.GetNewClip(2), nullptr);
  QVAudioEditableClip(older.get()).InsertSilenceAt(1, 10);
  newer.reset();  // a deleted clip is forgotten: the older one is written
  ASSERT_TRUE(m_controller.WriteTo(stream.get()));
  EXPECT_EQ(stream->GetSize(), 44u + 10 * 4);
}

}  // namespace
