// A screen recording keeps time on the real clock with every core busy: each frame shows the
// screen as it was at the frame's time stamp (the synthetic screen draws its capture time
// into the picture), the recorder drops the frames it could not film in time instead of
// filming them late, films nothing after the end, and the sound lasts as long as the
// recording ran. The log counts the frames dropped. A filming thread that starts late still
// makes frame 0 the file's first, so the frames after it keep their times; one held back at
// the end films the end's frame, unless the disk has run low.
#include "SnapwellFixture.h"

#include "CpuBurner.h"
#include "LogCapture.h"
#include "MediaProbe.h"

#include "QVDShowDevices.h"
#include "dshow.h"

#include "QVSnapwellTesting.h"
#include "QVTime.h"
#include "QVWin32Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kFPS = 30.0;
constexpr double kPeriodMS = 1000.0 / kFPS;
constexpr int kSeconds = 10;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class SnapwellTimingTest : public qvtest::SnapwellFixture {
 protected:
  SnapwellTimingTest() {
    // The real clock: the recorder is as late as the busy machine makes it.
    QVTime::SetClockForTesting(nullptr);
    QVWin32SetVirtualDisplaySizeForTesting(640, 360);
    UseOrder(640, 360, kFPS);
    QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory,
                                         {QVDShowDevices::SyntheticMicrophone()});
    order.SetSelectedAudioDeviceID(0);
  }
  ~SnapwellTimingTest() override { QVDShowDevices::ResetForTesting(); }

  static void WaitPeriods(int periods) {
    const Clock::time_point until =
        Clock::now() + std::chrono::milliseconds(static_cast<int>(periods * kPeriodMS));
    while (Clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Ends the recording while its filming thread is held: the end stops the sound first (its
  // file gets its name), and the thread runs again `periods` periods after that. Whether
  // the end succeeded.
  bool EndWhileFilmingHeld(int periods, Clock::time_point bound) {
    bool ended = false;
    std::thread ender([&ended] { ended = EndRecording(); });
    while (!fs::exists(Folder() / "SubAudioData.wav") && Clock::now() < bound) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    WaitPeriods(periods);
    QVSnapwellHoldFilmingForTesting(false);
    ender.join();
    return ended;
  }

  // Each frame's picture was grabbed within the frame's own period, but the first: it is
  // always the file's time 0, grabbed as soon as the filming thread runs.
  static void ExpectEachFrameShowsTheScreenOfItsTimeStamp(const std::vector<double>& times,
                                                         const std::vector<uint64_t>& stamps) {
    ASSERT_EQ(times.size(), stamps.size());
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times[0], 0.0);
    int late = 0;
    for (size_t i = 0; i < times.size(); ++i) {
      const double difference = static_cast<double>(stamps[i]) - times[i] * 1000.0;
      if (difference < -1.0 || (i > 0 && difference > kPeriodMS + 1.0)) {
        ADD_FAILURE() << "frame " << i << " at " << times[i] << " s shows the screen at "
                      << stamps[i] << " ms";
        if (++late == 10) break;
      }
    }
  }
};

TEST_F(SnapwellTimingTest, UnderFullLoadEveryFrameShowsTheScreenOfItsTimeStamp) {
  Clock::time_point before;
  Clock::time_point started;
  Clock::time_point ending;
  Clock::time_point after;
  const qvtest::LogCapture log;
  {
    const qvtest::CpuBurner burner;
    before = Clock::now();
    ASSERT_TRUE(StartVideoModeRecording(order, meta));
    started = Clock::now();
    std::this_thread::sleep_until(started + std::chrono::seconds(kSeconds));
    ending = Clock::now();
    ASSERT_TRUE(EndRecording());
    after = Clock::now();
  }

  const std::vector<double> times = qvtest::FrameTimes(Video());
  ExpectEachFrameShowsTheScreenOfItsTimeStamp(times, qvtest::CaptureStamps(Video()));
  // Dropping is allowed, not filming nothing: at least one frame a second.
  ASSERT_GE(times.size(), static_cast<size_t>(kSeconds));
  // Nothing is filmed after the end.
  EXPECT_LE(times.back(), Seconds(after - before));
  // The log counts what the file holds; past 1 % dropped it says so.
  std::smatch counts;
  const std::string text = log.Text();
  ASSERT_TRUE(std::regex_search(text, counts,
                                std::regex("has (\\d+) frames of (\\d+) due, (\\d+) dropped")));
  const size_t written = std::stoul(counts[1]);
  const size_t due = std::stoul(counts[2]);
  const size_t dropped = std::stoul(counts[3]);
  EXPECT_EQ(times.size(), written);
  EXPECT_EQ(due - written, dropped);
  EXPECT_NEAR(static_cast<double>(due), Seconds(ending - started) * kFPS, 2 * kFPS);
  EXPECT_EQ(dropped * 100 > due, text.find("of its frames: the machine was too busy") !=
                                     std::string::npos);
  // The sound lasts as long as the recording ran, within a frame.
  const std::vector<int16_t> samples = qvtest::DecodeAudioS16(Folder() / "SubAudioData.wav");
  const double sound = static_cast<double>(samples.size()) / 2 / 44100;
  EXPECT_GE(sound, Seconds(ending - started) - kPeriodMS / 1000);
  EXPECT_LE(sound, Seconds(after - before) + kPeriodMS / 1000);
}

// A filming thread that runs only after several periods have passed drops none of the first
// frame's time: the file starts at frame 0 (the picture grabbed late), and the frames after
// it keep their own times instead of all moving early by the periods missed.
TEST_F(SnapwellTimingTest, AFilmingThreadThatStartsLateKeepsEveryLaterFrameOnTime) {
  constexpr int kLateMS = 300;
  QVSnapwellSetLateStartForTesting(kLateMS);
  ASSERT_TRUE(StartVideoModeRecording(order, meta));
  // A count of frames written, not a time: well past the late start.
  const Clock::time_point bound = Clock::now() + std::chrono::seconds(120);
  while (QVSnapwellFramesWrittenForTesting() < 15 && Clock::now() < bound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(EndRecording());

  const std::vector<uint64_t> stamps = qvtest::CaptureStamps(Video());
  ExpectEachFrameShowsTheScreenOfItsTimeStamp(qvtest::FrameTimes(Video()), stamps);
  ASSERT_GE(stamps.size(), 15u);
  EXPECT_GE(stamps[0], static_cast<uint64_t>(kLateMS));
}

// A filming thread that the machine does not run when the recording ends still ends the
// video at the end, with the screen as it is then: the recording is not cut to where the
// thread fell behind.
TEST_F(SnapwellTimingTest, AFilmingThreadHeldBackAtTheEndStillEndsTheVideoThere) {
  ASSERT_TRUE(StartVideoModeRecording(order, meta));
  const Clock::time_point started = Clock::now();
  const Clock::time_point bound = started + std::chrono::seconds(120);
  while (QVSnapwellFramesWrittenForTesting() < 5 && Clock::now() < bound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  QVSnapwellHoldFilmingForTesting(true);
  // The sound goes on while the picture is held: a second and a half of it.
  for (;;) {
    std::error_code error;
    uintmax_t bytes = 0;
    for (const char* name : {"SubAudioData.wav", "SubAudioData.wav.partial"}) {
      const uintmax_t size = fs::file_size(Folder() / name, error);
      if (!error) bytes = std::max(bytes, size);
    }
    if (bytes > 44 && static_cast<double>(bytes - 44) / (44100 * 4) >= 1.5) break;
    ASSERT_LT(Clock::now(), bound) << "the sound did not go on";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const Clock::time_point ending = Clock::now();
  // The filming thread still does not run for a few periods after the end.
  ASSERT_TRUE(EndWhileFilmingHeld(5, bound));

  const std::vector<double> times = qvtest::FrameTimes(Video());
  ExpectEachFrameShowsTheScreenOfItsTimeStamp(times, qvtest::CaptureStamps(Video()));
  ASSERT_FALSE(times.empty());
  EXPECT_GE(times.back(), Seconds(ending - started) - 2 * kPeriodMS / 1000) << "the video lasts to the end";
}

// The end's frame of a filming thread held back at the end is written as any other frame:
// not on a disk whose free space has run low, where the recording stops for it instead.
TEST_F(SnapwellTimingTest, AFilmingThreadHeldBackAtTheEndOfALowDiskStopsForIt) {
  qvtest::LogCapture log;
  ASSERT_TRUE(StartVideoModeRecording(order, meta));
  const Clock::time_point bound = Clock::now() + std::chrono::seconds(120);
  while (QVSnapwellFramesWrittenForTesting() < 5 && Clock::now() < bound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  QVSnapwellHoldFilmingForTesting(true);
  // Held once the thread waits at the hold (a frame in hand is finished first), then a few
  // periods more, so the end comes after the time of the thread's next frame.
  while (!QVSnapwellFilmingHeldForTesting()) {
    ASSERT_LT(Clock::now(), bound) << "the thread was not held";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const uint64_t written = QVSnapwellFramesWrittenForTesting();
  WaitPeriods(4);
  QVSnapwellSetLowDiskMarginForTesting(~0ull);  // more than any disk has free
  EXPECT_TRUE(EndWhileFilmingHeld(3, bound)) << "what was recorded is complete";
  EXPECT_TRUE(QVSnapwellStoppedForLowDiskSpace());
  EXPECT_TRUE(log.Contains("below the margin")) << log.Text();
  EXPECT_EQ(qvtest::ProbeStream(Video(), "v:0")["nb_frames"], std::to_string(written))
      << "no frame after the ones written before the hold";
}

}  // namespace
