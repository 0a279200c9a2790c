// The screen recorder on the test clock, without an X display: frames paced by the clock,
// the scripted pointer and control key beside them, the foreground window's picture fitted
// into the video, thumbnails at chapter marks, the end's events, and the ways a recording
// is refused or stops.
#include "SnapwellFixture.h"

#include "QVImage.h"

#include "QVRDMP4Decoder.h"

#include "IQVMediaDecoder.h"
#include "QVMediaPublishMetaInfo.h"

#include "LogCapture.h"
#include "MediaProbe.h"
#include "NamedCases.h"
#include "TestHome.h"
#include "XvfbDisplay.h"

#include "QVFaultInjection.h"
#include "QVTime.h"

#include "QVWin32Testing.h"
#include "QVWin32WindowPicture.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Event ids in order of arrival. It is global because the callback is a plain function that
// ignores its context pointer, and the fixture's constructor empties it for each test.
std::vector<uint32_t> gEvents;

// Answers the progress question with 1, which the recorder takes as a consumer still at work; the
// first test looks for the log line that follows from it. For other events the reply stays as it
// came.
void RecordEvent(QVCallBack& event, void*) {
  gEvents.push_back(event.m_eventID);
  if (event.m_eventID == kQVSnapwellCheckConsumerProgress) {
    event.m_reply = 1;
  }
}

// Each test gets a virtual display of its size, a clock it moves and a fresh order.
class SnapwellTest : public qvtest::SnapwellFixture {
 protected:
  SnapwellTest() {
    gEvents.clear();
    order.SetCallBackFunc(RecordEvent);
    // The order gets the address of the options, so a test can change them while a recording runs,
    // as the chapter test does.
    order.SetQVThumbnailOptions(&thumbnail);
  }

  qvtest::ScopedDisplayVariable noDisplay{nullptr};
  QVThumbnailOptions thumbnail;
};

// The pointer's expected place, button and control key from the script below, per frame
// of 100 ms.
struct Expected {
  int x, y;
  QVMouseButtonEnum button;
  int16_t ctrl;
};
// Gives the state after the script events due up to and including the frame's time. Frame 10 is at
// 1000 ms: the pointer is already at 50,40 and the button still down. Frame 15, at 1500 ms, has
// the button up. The later move overrides the earlier one, so the checks on x and y must stay in
// order of time.
Expected ExpectedAt(int frame) {
  const int ms = frame * 100;
  Expected e{10, 20, kQVMouseButtonNone, 0};
  if (ms >= 1000) e.x = 50, e.y = 40;
  if (ms >= 3500) e.x = 150, e.y = 80;
  if (ms >= 500 && ms < 1500) e.button = kQVMouseButtonLeft;
  if (ms >= 2000 && ms < 3000) e.ctrl = 1;
  return e;
}

TEST_F(SnapwellTest, FourSecondsAtTenFramesGiveFortyFramesWithTheScriptedPointerAndKey) {
  // The capture has to exist before the recording starts, or the line checked at the end is
  // missed.
  qvtest::LogCapture log;
  QVString error;
  // Each line is a time in milliseconds and an event; the comment and the blank line are there to
  // show that both are skipped. The times match the limits in ExpectedAt, so a change to one needs
  // the same change in the other.
  ASSERT_TRUE(QVSnapwellSetInputScript(
      "# a stroke with the button down, then the control key\n"
      "0 move 10 20\n"
      "500 down\n"
      "1000 move 50 40\n"
      "1500 up\n"
      "\n"
      "2000 ctrl down\n"
      "3000 ctrl up\n"
      "3500 move 150 80\n",
      &error))
      << error.GetUTF8String();
  EXPECT_FALSE(meta->IsVideoStarted());
  ASSERT_TRUE(Record(4.0));
  EXPECT_TRUE(meta->IsVideoStarted()) << "set at the first frame";
  EXPECT_FALSE(QVSnapwellStoppedForLowDiskSpace());

  auto stream = qvtest::ProbeStream(Video(), "v:0");
  EXPECT_EQ(stream["codec_name"], "h264");
  EXPECT_EQ(stream["nb_frames"], "40");
  EXPECT_EQ(stream["width"], "160");
  EXPECT_EQ(stream["height"], "90");
  EXPECT_NE(qvtest::DecodeFrameRGB(Video(), 0), qvtest::DecodeFrameRGB(Video(), 1))
      << "the test pattern moves";

  std::map<uint64_t, QVRDMP4MouseData> positions;
  std::map<uint64_t, QVRDMP4CtrlKeyData> keys;
  ASSERT_NO_FATAL_FAILURE(ReadSideData(&positions, &keys));
  ASSERT_EQ(positions.size(), 40u);
  ASSERT_EQ(keys.size(), 40u);
  for (int frame = 0; frame < 40; ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    // Times are in units of 100 ns: a period of 100 ms is 1,000,000, so frame 39 is stamped
    // 39,000,000.
    const uint64_t time = frame * 1000000ull;
    const Expected e = ExpectedAt(frame);
    ASSERT_EQ(positions.count(time), 1u) << "one sample a frame, stamped n periods";
    EXPECT_EQ(positions.at(time).m_x, e.x);
    EXPECT_EQ(positions.at(time).m_y, e.y);
    EXPECT_EQ(positions.at(time).m_button, e.button);
    ASSERT_EQ(keys.count(time), 1u);
    EXPECT_EQ(keys.at(time).m_pressed, e.ctrl);
  }
  // The whole sequence is compared, so a missing, repeated or reordered event fails here. Other
  // tests count six events to tell that a recording reported its end in full.
  EXPECT_EQ(gEvents, (std::vector<uint32_t>{23, 19, 20, 21, 22, 24}));
  EXPECT_TRUE(log.Contains("the consumer is still busy")) << "the reply of 20 is read";
}

TEST_F(SnapwellTest, WithoutAScriptThePointerStaysInTheMiddle) {
  ASSERT_TRUE(Record(0.2));
  std::map<uint64_t, QVRDMP4MouseData> positions;
  std::map<uint64_t, QVRDMP4CtrlKeyData> keys;
  ASSERT_NO_FATAL_FAILURE(ReadSideData(&positions, &keys));
  // 0.2 s at ten frames a second gives two samples, both at the middle of the 160 x 90 screen.
  ASSERT_EQ(positions.size(), 2u);
  for (const auto& [time, position] : positions) {
    EXPECT_EQ(position.m_x, 80);
    EXPECT_EQ(position.m_y, 45);
    EXPECT_EQ(position.m_button, kQVMouseButtonNone);
  }
}

TEST_F(SnapwellTest, AChapterMarkAddsTheChapterAndWritesTheThumbnailWhenAsked) {
  ASSERT_TRUE(StartVideoModeRecording(order, meta));
  qvtest::gSnapwellNowNS100 += kSecondNS100;
  // The chapter keeps the time passed in, here 0.5 s, although the clock stands at 1 s.
  EXPECT_TRUE(VideoModeMarkChapterChange(order, 5000000));
  EXPECT_FALSE(fs::exists(TempDir() / "chapter1.jpg")) << "no thumbnail without the flag";

  // Changed through the pointer the order holds, in the middle of the recording.
  thumbnail.m_takeThumbnail = true;
  thumbnail.m_thumbnailPath = QVString((TempDir() / "chapter2.jpg").string());
  EXPECT_TRUE(VideoModeMarkChapterChange(order, 9000000));
  ASSERT_TRUE(EndRecording());
  EXPECT_FALSE(VideoModeMarkChapterChange(order, 9000000)) << "no recording";

  uint64_t first = 0;
  ASSERT_EQ(kQVErrSuccess, meta->GetFirstChapterTimeStamp(first));
  EXPECT_EQ(first, 5000000u);
  // The first chapter stays first until it is cleared; after that the second mark comes to the
  // front, which shows that both were kept in order.
  ASSERT_EQ(kQVErrSuccess, meta->ClearFirstChapterTimeStamp());
  ASSERT_EQ(kQVErrSuccess, meta->GetFirstChapterTimeStamp(first));
  EXPECT_EQ(first, 9000000u);

  QVImage jpeg(QVPath((TempDir() / "chapter2.jpg").string()), QVImageDecodeOptions());
  EXPECT_EQ(jpeg.GetWidth(), 154);
  EXPECT_EQ(jpeg.GetHeight(), 87) << "154 x 90 / 160, rounded";
}

// The foreground window's solid picture, fitted into the video: where it lands and black
// elsewhere.
struct FitCase {
  const char* name;
  int screenWidth, screenHeight, videoWidth, videoHeight;
  // The right and bottom edges lie one past the picture. For the 1024 x 768 screen the scale is
  // 720 / 768 = 0.9375, so the width becomes 960 and (1280 - 960) / 2 = 160 is left on each side.
  // The 640 x 360 screen is not enlarged: its margins are 320 and 180.
  int left, top, right, bottom;  // where the picture lands
};
QV_PRINT_CASE_NAME(FitCase)

const FitCase kFitCases[] = {
    {"larger_screen_fills_the_video", 2560, 1440, 1280, 720, 0, 0, 1280, 720},
    {"taller_screen_gets_bars_left_and_right", 1024, 768, 1280, 720, 160, 0, 1120, 720},
    {"smaller_screen_is_centred_unscaled", 640, 360, 1280, 720, 320, 180, 960, 540},
};

// A window class needs a procedure; this one leaves each message to the default handling.
LRESULT DefaultProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class SnapwellFitTest : public SnapwellTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(SnapwellFitTest, TheForegroundWindowsPictureIsFittedCentredOnBlack) {
  const FitCase& row = GetParam();
  // The screen and the order must have their sizes before the recording starts, since the fit is
  // worked out from the two.
  QVWin32SetVirtualDisplaySizeForTesting(row.screenWidth, row.screenHeight);
  UseOrder(row.videoWidth, row.videoHeight, 10.0);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = DefaultProcedure;
  windowClass.lpszClassName = u"SlideShow";
  ASSERT_NE(RegisterClassExW(&windowClass), 0);
  // The window is just 10 x 10, while the expected rectangles follow from the screen's size: the
  // picture stands for the whole screen.
  HWND slides = CreateWindowExW(0, u"SlideShow", u"Slide Show", WS_POPUP, 0, 0, 10, 10, nullptr,
                                nullptr, nullptr, nullptr);
  // The recorder takes the picture of the foreground window, so the window has to be in front
  // before the recording.
  ASSERT_TRUE(SetForegroundWindow(slides));
  // Blue-green-red-alpha: an orange slide.
  ASSERT_TRUE(QVWin32SetWindowPicture(slides, [](int width, int height,
                                                 std::vector<uint8_t>* bgra) {
    // The callback is told the size wanted and appends four bytes for each pixel.
    for (int i = 0; i < width * height; ++i) {
      bgra->insert(bgra->end(), {0x20, 0x80, 0xE0, 0xFF});
    }
    return true;
  }));
  ASSERT_TRUE(Record(0.1));
  EXPECT_EQ(qvtest::ProbeStream(Video(), "v:0")["nb_frames"], "1");

  const std::vector<uint8_t> rgb = qvtest::DecodeFrameRGB(Video(), 0);
  ASSERT_EQ(rgb.size(), static_cast<size_t>(row.videoWidth) * row.videoHeight * 3);
  const auto expectAt = [&](int x, int y, bool inside) {
    const uint8_t* pixel = &rgb[(static_cast<size_t>(y) * row.videoWidth + x) * 3];
    SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
    // The decoded frame is red-green-blue, so the slide's third byte, 0xE0, comes first here. The
    // tolerance of 8 allows for the losses of H.264 and the colour conversion.
    EXPECT_NEAR(pixel[0], inside ? 0xE0 : 0, 8);
    EXPECT_NEAR(pixel[1], inside ? 0x80 : 0, 8);
    EXPECT_NEAR(pixel[2], inside ? 0x20 : 0, 8);
  };
  // Just inside each edge of the picture, and just outside where there is room.
  constexpr int kInset = 4;
  // The probes keep four pixels away from the edges, where lossy video blurs one colour into the
  // other. With the left edge at 160 they read x = 164 inside and 155 outside; with the right edge
  // at 1120, 1115 and 1124.
  expectAt(row.left + kInset, row.top + kInset, true);
  expectAt(row.right - 1 - kInset, row.bottom - 1 - kInset, true);
  expectAt(row.videoWidth / 2, row.videoHeight / 2, true);
  // Without a bar there is nothing outside to read: the probe would fall off the row or out of the
  // buffer.
  if (row.left > 0) {
    expectAt(row.left - 1 - kInset, row.videoHeight / 2, false);
    expectAt(row.right + kInset, row.videoHeight / 2, false);
  }
  if (row.top > 0) {
    expectAt(row.videoWidth / 2, row.top - 1 - kInset, false);
    expectAt(row.videoWidth / 2, row.bottom + kInset, false);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, SnapwellFitTest, ::testing::ValuesIn(kFitCases),
                         qvtest::CaseName());

TEST_F(SnapwellTest, OneRecordingAtATime) {
  ASSERT_TRUE(StartVideoModeRecording(order, meta));
  // The refused start must leave the running recording alone, which the successful end below
  // confirms.
  EXPECT_FALSE(StartVideoModeRecording(order, meta)) << "a second start while recording";
  qvtest::gSnapwellNowNS100 += kSecondNS100 / 10;
  EXPECT_TRUE(EndRecording());
  EXPECT_FALSE(EndRecording()) << "nothing left to end";
  EXPECT_TRUE(Record(0.1)) << "the next recording may start";
}

// Each row breaks a single condition and keeps the others good, with device -1 and a width of 160
// where those are not the point, so that the refusal can have no other cause.
struct RefusalCase {
  const char* name;
  int audioDevice;
  int captureWidth;
  bool blockFolder;  // a file where the output folder should go
  bool noRoom;       // less free space than the margin
};
QV_PRINT_CASE_NAME(RefusalCase)

const RefusalCase kRefusals[] = {
    {"unknown_audio_device", 4242, 160, false, false},
    {"no_capture_size", -1, 0, false, false},
    {"folder_cannot_be_made", -1, 160, true, false},
    {"no_room_on_the_disk", -1, 160, false, true},
};

class SnapwellRefusalTest : public SnapwellTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SnapwellRefusalTest, StartIsRefusedAndNothingIsWritten) {
  const RefusalCase& row = GetParam();
  UseOrder(row.captureWidth, 90, 10.0);
  order.SetSelectedAudioDeviceID(row.audioDevice);
  if (row.blockFolder) {
    std::ofstream(TempDir() / "mt") << "a file";
  }
  // The margin is the largest 64-bit value, so whatever space is free falls short of it.
  if (row.noRoom) QVSnapwellSetLowDiskMarginForTesting(~0ull);
  EXPECT_FALSE(StartVideoModeRecording(order, meta));
  EXPECT_EQ(row.noRoom, QVSnapwellStoppedForLowDiskSpace()) << "the reason, for the caller";
  EXPECT_FALSE(EndRecording());
  EXPECT_FALSE(fs::exists(Folder()));
  // A recording that never began reports nothing to the callback, not even an end.
  EXPECT_TRUE(gEvents.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, SnapwellRefusalTest, ::testing::ValuesIn(kRefusals),
                         qvtest::CaseName());

struct ScriptCase {
  const char* name;
  const char* script;
  const char* expectLine;
};
QV_PRINT_CASE_NAME(ScriptCase)

const ScriptCase kBadScripts[] = {
    {"unknown_event", "0 move 1 2\n\n100 jump\n", "line 3:"},
    {"move_without_y", "0 move 1\n", "line 1:"},
    {"time_goes_back", "100 down\n50 up\n", "line 2:"},
    {"negative_time", "# start\n-5 down\n", "line 2:"},
    {"ctrl_sideways", "0 ctrl down\n10 ctrl left\n", "line 2:"},
};

class SnapwellScriptTest : public SnapwellTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(SnapwellScriptTest, ALineThatDoesNotParseIsRefusedByNumber) {
  QVString error;
  EXPECT_FALSE(QVSnapwellSetInputScript(GetParam().script, &error));
  // rfind with position 0 can match at the very start alone, so this asks whether the error begins
  // with the expected line number.
  EXPECT_EQ(error.GetUTF8String().rfind(GetParam().expectLine, 0), 0u) << error.GetUTF8String();

  // The same text in the file the environment names refuses the start.
  const fs::path file = TempDir() / "input.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // recorder opens the file.
  std::ofstream(file) << GetParam().script;
  setenv("TENAREC_INPUT_SCRIPT", file.c_str(), 1);
  EXPECT_FALSE(StartVideoModeRecording(order, meta));
  unsetenv("TENAREC_INPUT_SCRIPT");
}

INSTANTIATE_TEST_SUITE_P(Rows, SnapwellScriptTest, ::testing::ValuesIn(kBadScripts),
                         qvtest::CaseName());

TEST_F(SnapwellTest, TheScriptFileTheEnvironmentNamesDrivesThePointer) {
  const fs::path file = TempDir() / "input.txt";
  std::ofstream(file) << "0 move 3 4\n100 ctrl down\n";
  setenv("TENAREC_INPUT_SCRIPT", file.c_str(), 1);
  // The result is kept and checked after the variable is removed: a failed ASSERT leaves the test
  // at once, and the variable would then steer later tests in the same process.
  const bool recorded = Record(0.2);
  unsetenv("TENAREC_INPUT_SCRIPT");
  ASSERT_TRUE(recorded);
  std::map<uint64_t, QVRDMP4MouseData> positions;
  std::map<uint64_t, QVRDMP4CtrlKeyData> keys;
  ASSERT_NO_FATAL_FAILURE(ReadSideData(&positions, &keys));
  EXPECT_EQ(positions.at(0).m_x, 3);
  EXPECT_EQ(keys.at(0).m_pressed, 0);
  // The key event at 100 ms already counts in the frame due at 100 ms, stamped 1,000,000.
  EXPECT_EQ(keys.at(1000000).m_pressed, 1);
}

TEST_F(SnapwellTest, LowFreeSpaceStopsTheRecordingWithCompleteFiles) {
  qvtest::LogCapture log;
  ASSERT_TRUE(StartVideoModeRecording(order, meta));
  // The first frame has to be written before the margin goes up, or the recording could stop with
  // no frame at all.
  ASSERT_NO_FATAL_FAILURE(Step(0, 1));
  QVSnapwellSetLowDiskMarginForTesting(~0ull);  // more than any disk has free
  // The clock moves on by ten periods, yet the file must still hold the one frame from before the
  // margin was raised.
  qvtest::gSnapwellNowNS100 += kSecondNS100;
  EXPECT_TRUE(EndRecording()) << "what was recorded is complete";
  EXPECT_TRUE(QVSnapwellStoppedForLowDiskSpace());
  EXPECT_EQ(qvtest::ProbeStream(Video(), "v:0")["nb_frames"], "1") << "the first frame only";
  EXPECT_EQ(qvtest::DecodeErrors(Video()), "");
  EXPECT_TRUE(fs::exists(Folder() / "SubRecordingVideo.mousedata"));
  EXPECT_TRUE(log.Contains("below the margin")) << log.Text();
  EXPECT_EQ(gEvents.size(), 6u);

  // With the margin at zero the next recording runs to its end, and the flag must not linger from
  // the one before.
  QVSnapwellSetLowDiskMarginForTesting(0);
  ASSERT_TRUE(Record(0.1));
  EXPECT_FALSE(QVSnapwellStoppedForLowDiskSpace()) << "the flag is of the last recording";
}

// A disk that fills up half way through: the recording ends as a stop for low space does,
// and the video keeps the fragments written before, readable by FFmpeg and by the
// recorded-MP4 decoder with its pointer data.
TEST_F(SnapwellTest, AFullDiskEndsTheRecordingAndKeepsWhatWasWritten) {
  // A full recording first, to learn the size of the video; half of that size then places the
  // fault in the middle of the second, equal recording.
  ASSERT_TRUE(Record(6.0));
  const uint64_t wholeBytes = fs::file_size(Video());
  // Emptied so that the count of six below belongs to the second recording alone.
  gEvents.clear();

  qvtest::LogCapture log;
  // The fault is tied to the video's name, so writes to the pointer and key data beside it are not
  // the ones that fail.
  QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, wholeBytes / 2,
                                             "SubRecordingVideo.mp4");
  ASSERT_TRUE(Record(6.0)) << "the recording ends with what it has";
  EXPECT_TRUE(QVSnapwellStoppedForLowDiskSpace());
  EXPECT_TRUE(log.Contains("No space left on device")) << log.Text();
  EXPECT_TRUE(log.Contains("SubRecordingVideo.mp4")) << log.Text();
  EXPECT_EQ(gEvents.size(), 6u) << "the end is still reported";
  const std::vector<double> times = qvtest::FrameTimes(Video());
  // Two seconds at ten frames a second make 20 frames, and the whole six seconds would make 60;
  // the cut must fall between them.
  EXPECT_GE(times.size(), 20u) << "at least the first fragment of 2 s";
  EXPECT_LT(times.size(), 60u);
  EXPECT_EQ(qvtest::DecodeErrors(Video()), "");
  std::map<uint64_t, QVRDMP4MouseData> positions;
  std::map<uint64_t, QVRDMP4CtrlKeyData> keys;
  ASSERT_NO_FATAL_FAILURE(ReadSideData(&positions, &keys));
  // The pointer data may run on past the last frame kept, but must not end before it, or frames
  // would be left without a pointer.
  EXPECT_GE(positions.size(), times.size()) << "a pointer sample for every frame kept";
}

}  // namespace
