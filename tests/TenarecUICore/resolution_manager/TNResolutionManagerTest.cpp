// Choosing, switching to and back from a display mode for a recording, and monitor
// rectangles, over the Windows layer's display model.
#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "TestHome.h"

#include "resolution_manager/TNResolutionManager.h"

#include "QVWin32Testing.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the resolution manager against simulated displays. A test installs devices and modes,
// creates a manager for a wanted size, calls ChangeResolution and RevertResolution, and reads the
// outcome back through EnumDisplaySettingsW. The manager picks its mode while it is being created,
// so the log can be checked before anything is switched. A table of cases covers the choice; the
// tests after it cover refused changes, missing displays, several displays and monitor rectangles.
// The simulated displays are shared by the whole process and have to be in place before the
// manager is made.
constexpr const char* kNoSuitableMode =
    "No suitable monitor resolution found for recording. Resolution won't be changed";

// Width, height, bits a pixel, frequency.
using Mode = QVWin32TestDisplayMode;

// One primary display running 1920 x 1080 that lists `modes`.
void SetDisplay(std::vector<QVWin32TestDisplayMode> modes) {
  // Name, position and primary flag keep their defaults: \\.\DISPLAY1, at 0, 0, primary.
  QVWin32TestDisplayDevice device;
  // A mode given by width and height alone reads back as 32 bit and 60 Hz, hence "1920x1080x32@60"
  // in the expectations.
  device.current = Mode{1920, 1080};
  device.modes = std::move(modes);
  QVWin32SetDisplayDevicesForTesting({device});
}

// A mode that can't be read gives "none", so a comparison fails with readable text instead of the
// zeros of an unfilled structure.
std::string CurrentMode(LPCWSTR device = nullptr) {
  DEVMODEW mode{};
  // EnumDisplaySettingsW takes the size of the structure from the caller, so it is set before the
  // call.
  mode.dmSize = sizeof(mode);
  if (!EnumDisplaySettingsW(device, ENUM_CURRENT_SETTINGS, &mode)) {
    return "none";
  }
  return std::to_string(mode.dmPelsWidth) + "x" + std::to_string(mode.dmPelsHeight) + "x" +
         std::to_string(mode.dmBitsPerPel) + "@" + std::to_string(mode.dmDisplayFrequency);
}

// The default display of -1 asks for the primary display. The returned pointer owns the manager;
// when creation raises, there is nothing to release.
std::unique_ptr<TNResolutionManager> Make(unsigned width, unsigned height, int display = -1) {
  return std::unique_ptr<TNResolutionManager>(
      TNResolutionManagerCreate(QVUINTSize(width, height), display));
}

struct ChoiceCase {
  const char* name;
  std::vector<QVWin32TestDisplayMode> modes;
  const char* expectAfterChange;  // the display's mode after ChangeResolution
};
QV_PRINT_CASE_NAME(ChoiceCase)

QVWin32TestDisplayMode Untestable(QVWin32TestDisplayMode mode) {
  // Only the trial change is refused; changeResult stays as it was. A row using this therefore
  // shows that the choice itself passes over the mode.
  mode.testResult = DISP_CHANGE_BADMODE;
  return mode;
}

// The wanted size is 1280 x 720, and a switch takes at least two different suitable modes. In
// one_suitable_mode_is_not_used, 1280 x 720 drops out for its 16 bits and the first 1600 x 900 for
// its 59 Hz; one mode is left, so the display stays at 1920 x 1080. In
// height_counts_before_frequency the widths tie at 1280, and height 720 beats 800 despite its 75
// Hz.
const ChoiceCase kChoices[] = {
    {"smallest_suitable_is_chosen", {Mode{1920, 1080}, Mode{1280, 720}, Mode{1600, 900}},
     "1280x720x32@60"},
    {"height_counts_before_frequency",
     {Mode{1920, 1080}, Mode{1280, 800, 32, 60}, Mode{1280, 720, 32, 75}},
     "1280x720x32@75"},
    {"fewer_than_32_bits_is_never_chosen",
     {Mode{1280, 720, 16}, Mode{1280, 720, 24}, Mode{1920, 1080}, Mode{1600, 900}},
     "1600x900x32@60"},
    {"under_60_hz_is_never_chosen", {Mode{1280, 720, 32, 50}, Mode{1920, 1080}, Mode{1600, 900}},
     "1600x900x32@60"},
    {"too_small_is_never_chosen", {Mode{1024, 768}, Mode{1920, 1080}, Mode{1600, 900}},
     "1600x900x32@60"},
    {"a_mode_the_test_change_refuses_is_never_chosen",
     {Untestable(Mode{1280, 720}), Mode{1920, 1080}, Mode{1600, 900}}, "1600x900x32@60"},
    {"one_suitable_mode_is_not_used", {Mode{1280, 720, 16}, Mode{1600, 900, 32, 59}, Mode{1600, 900}},
     "1920x1080x32@60"},
    {"the_same_mode_twice_counts_once", {Mode{1600, 900}, Mode{1600, 900}}, "1920x1080x32@60"},
    {"none_suitable", {Mode{1024, 768}, Mode{1280, 720, 16}, Mode{1280, 720, 32, 30}},
     "1920x1080x32@60"},
};

class TNResolutionChoiceTest : public qvtest::TestHome,
                               public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(TNResolutionChoiceTest, SwitchesToTheSmallestSuitableModeAndBack) {
  const ChoiceCase& row = GetParam();
  SetDisplay(row.modes);
  qvtest::LogCapture log;
  auto manager = Make(1280, 720);
  // The starting mode as expected result means "no switch", so a row can't describe a switch to
  // 1920 x 1080 itself.
  const bool switches = std::string(row.expectAfterChange) != "1920x1080x32@60";
  // Creation logs one of the two messages, not both.
  EXPECT_EQ(log.Contains(kNoSuitableMode), !switches);
  EXPECT_EQ(log.Contains("Selected Suitable--Display Mode: "), switches);
  manager->ChangeResolution();
  EXPECT_EQ(CurrentMode(), row.expectAfterChange);
  // Reverting also runs in the rows without a switch, where it has to leave the starting mode
  // alone.
  manager->RevertResolution();
  EXPECT_EQ(CurrentMode(), "1920x1080x32@60");
}

INSTANTIATE_TEST_SUITE_P(Rows, TNResolutionChoiceTest, ::testing::ValuesIn(kChoices),
                         qvtest::CaseName());

class TNResolutionManagerTest : public qvtest::TestHome {};

TEST_F(TNResolutionManagerTest, ARefusedChangeRaisesAndLeavesTheDisplayAsItWas) {
  QVWin32TestDisplayMode refused = Mode{1280, 720};
  // The mode still passes the trial change, so it is chosen as the smallest and the refusal comes
  // with the real change.
  refused.changeResult = DISP_CHANGE_FAILED;
  SetDisplay({refused, Mode{1600, 900}});
  qvtest::AssertRecorder asserts;
  auto manager = Make(1280, 720);
  QV_EXPECT_KEY(manager->ChangeResolution(), "kQVTNResoulutionChangeFailed");
  EXPECT_TRUE(asserts.Saw("unable to set monitor resolution"));
  EXPECT_EQ(CurrentMode(), "1920x1080x32@60");
}

TEST_F(TNResolutionManagerTest, ARefusedRevertIsReportedAndLoggedButNotRaised) {
  QVWin32TestDisplayMode start = Mode{1920, 1080};
  // The starting mode is the one that refuses: switching away works and switching back fails.
  start.changeResult = DISP_CHANGE_FAILED;
  SetDisplay({start, Mode{1280, 720}, Mode{1600, 900}});
  qvtest::AssertRecorder asserts;
  qvtest::LogCapture log;
  auto manager = Make(1280, 720);
  manager->ChangeResolution();
  // Without a completed switch, the checks of the failed revert below would prove nothing.
  ASSERT_EQ(CurrentMode(), "1280x720x32@60");
  EXPECT_TRUE(log.Contains("EnumDisplaySettings-ENUM_CURRENT_SETTINGS--Display Mode: 1920 by "
                           "1080, 32 bit, 60 Hertz, DM_INTERLACED=OFF"));
  manager->RevertResolution();
  EXPECT_TRUE(asserts.Saw("unable to set monitor resolution"));
  // -1 is the value of DISP_CHANGE_FAILED.
  EXPECT_TRUE(log.Contains("resolution revert error: -1"));
  EXPECT_EQ(CurrentMode(), "1280x720x32@60");
}

TEST_F(TNResolutionManagerTest, WithoutADeviceOrACurrentModeThereIsNoManager) {
  qvtest::AssertRecorder asserts;
  // Index 3 lies past the simulated displays. The two creations below fail for other reasons: no
  // display at all, then a display whose current mode can't be read.
  QV_EXPECT_KEY(Make(1280, 720, 3), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("unable to get monitor information"));
  QVWin32SetDisplayDevicesForTesting({});
  QV_EXPECT_KEY(Make(1280, 720), "kQVErrorInternal");
  // Brings a display back, so that the next failure comes from reading its mode and not from the
  // empty list.
  QVWin32ResetForTesting();
  QVWin32FailNextCallsForTesting("EnumDisplaySettingsW", 1);
  QV_EXPECT_KEY(Make(1280, 720), "kQVErrorInternal");
  EXPECT_EQ(asserts.Count(), 3u);
}

TEST_F(TNResolutionManagerTest, ThePrimaryDisplayIsFoundAmongOthersAndKeepsItsPlace) {
  // The secondary display comes first in the list, so the primary one has to be found by its flag
  // and not by its place.
  QVWin32TestDisplayDevice side;
  side.primary = false;
  side.current = Mode{1024, 768};
  QVWin32TestDisplayDevice primary;
  primary.name = u"\\\\.\\DISPLAY2";
  primary.position = POINTL{1024, 0};
  primary.current = Mode{1920, 1080};
  primary.modes = {Mode{1920, 1080}, Mode{1600, 900}, Mode{1280, 720}};
  QVWin32SetDisplayDevicesForTesting({side, primary});
  auto manager = Make(1280, 720);
  manager->ChangeResolution();
  EXPECT_EQ(CurrentMode(u"\\\\.\\DISPLAY2"), "1280x720x32@60");
  EXPECT_EQ(CurrentMode(u"\\\\.\\DISPLAY1"), "1024x768x32@60");
  QVIntRect rect;
  GetMonitorRect(1, rect);
  // The origin stays at 1024, 0 and the size follows the new mode: 1024 + 1280 = 2304 on the
  // right, 720 at the bottom.
  EXPECT_EQ(rect, QVIntRect(1024, 0, 2304, 720)) << "the same place on the desktop";
}

TEST_F(TNResolutionManagerTest, MonitorRectsCountFromZeroAndANegativeIndexIsTheCurrentMode) {
  QVWin32TestDisplayDevice first;
  first.current = Mode{1600, 900};
  QVWin32TestDisplayDevice second;
  second.name = u"\\\\.\\DISPLAY2";
  second.primary = false;
  second.position = POINTL{-1280, 100};
  second.current = Mode{1280, 720};
  QVWin32SetDisplayDevicesForTesting({first, second});
  // Four distinct values that match no monitor, so an untouched rectangle can be told from a
  // written one.
  QVIntRect rect(1, 2, 3, 4);
  GetMonitorRect(1, rect);
  // A display left of the primary one has a negative origin: -1280 + 1280 = 0 and 100 + 720 = 820.
  EXPECT_EQ(rect, QVIntRect(-1280, 100, 0, 820));
  GetMonitorRect(0, rect);
  EXPECT_EQ(rect, QVIntRect(0, 0, 1600, 900));
  rect = QVIntRect(1, 2, 3, 4);
  GetMonitorRect(2, rect);
  EXPECT_EQ(rect, QVIntRect(1, 2, 3, 4)) << "past the last monitor";
  // The current mode has no position, so the rectangle starts at 0, 0.
  GetMonitorRect(-1, rect);
  EXPECT_EQ(rect, QVIntRect(0, 0, 1600, 900));
  rect = QVIntRect(1, 2, 3, 4);
  QVWin32FailNextCallsForTesting("EnumDisplaySettingsW", 1);
  GetMonitorRect(-1, rect);
  EXPECT_EQ(rect, QVIntRect(1, 2, 3, 4)) << "unreadable: unchanged";
}

}  // namespace
