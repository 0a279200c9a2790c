// The display's mode (the X screen's, else the virtual display's) and the pictures windows
// of the layer provide for the screen recorder.
#include "NamedCases.h"
#include "QVWin32TestWindow.h"
#include "XvfbDisplay.h"

#include "QVWin32Testing.h"
#include "QVWin32WindowPicture.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using qvtest::ScopedDisplayVariable;

struct ScreenMode {
  DWORD width;
  DWORD height;
  DWORD bitsPerPixel;
  DWORD frequency;
};

// An empty result means the call was refused, so tests can tell a refusal from a mode with wrong
// figures. On success the record must keep its size and flag all four members read here; a missing
// flag fails the test, but the values are still returned.
std::optional<ScreenMode> CurrentMode(LPCWSTR device = nullptr, DWORD modeNum = ENUM_CURRENT_SETTINGS) {
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  if (!EnumDisplaySettingsW(device, modeNum, &mode)) {
    return std::nullopt;
  }
  EXPECT_EQ(mode.dmSize, sizeof(DEVMODEW));
  const DWORD needed = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
  EXPECT_EQ(mode.dmFields & needed, needed);
  return ScreenMode{mode.dmPelsWidth, mode.dmPelsHeight, mode.dmBitsPerPel, mode.dmDisplayFrequency};
}

// The ASSERT returns from this helper alone when there is no mode. That keeps the dereferences
// below from running, while the calling test goes on with its next line.
void ExpectMode(const std::optional<ScreenMode>& mode, DWORD width, DWORD height, DWORD bits) {
  ASSERT_TRUE(mode.has_value());
  EXPECT_EQ(mode->width, width);
  EXPECT_EQ(mode->height, height);
  EXPECT_EQ(mode->bitsPerPixel, bits);
  EXPECT_EQ(mode->frequency, 60u);
}

class QVWin32VirtualDisplayTest : public ::testing::Test {
 protected:
  // As a member it is set before the test body runs and stays in place until the fixture is
  // destroyed.
  ScopedDisplayVariable m_noDisplay{nullptr};
};

TEST_F(QVWin32VirtualDisplayTest, WithoutADisplayTheVirtualDisplaysSizeUntilTheReset) {
  // The default size is checked before the setter runs, so the same figures after the reset show
  // that the reset undid a real change.
  ExpectMode(CurrentMode(), 1280, 720, 32);
  QVWin32SetVirtualDisplaySizeForTesting(2560, 1440);
  ExpectMode(CurrentMode(), 2560, 1440, 32);
  ExpectMode(CurrentMode(nullptr, ENUM_REGISTRY_SETTINGS), 2560, 1440, 32);
  ExpectMode(CurrentMode(nullptr, 0), 2560, 1440, 32);  // mode 0: the one mode there is
  QVWin32ResetForTesting();
  ExpectMode(CurrentMode(), 1280, 720, 32);
}

TEST_F(QVWin32VirtualDisplayTest, OtherModesDevicesAndANullRecordAreRefused) {
  // Mode 0 is the whole list, so index 1 is already past its end, which is where a caller that
  // counts upwards stops.
  EXPECT_FALSE(CurrentMode(nullptr, 1).has_value()) << "the end of the list";
  EXPECT_FALSE(CurrentMode(u"\\\\.\\DISPLAY2").has_value());
  // This calls the API directly because CurrentMode passes the address of its own record and so
  // cannot pass null.
  EXPECT_FALSE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, nullptr));
}

TEST(QVWin32XDisplayModeTest, TheXScreensSizeWinsOverTheVirtualDisplay) {
  qvtest::XvfbDisplay display;
  std::string error;
  ASSERT_TRUE(display.Start(&error, "1024x768x24")) << error;
  ScopedDisplayVariable variable(display.Name().c_str());
  // This size differs from the X screen's in both directions, so an answer of 640 x 360 would show
  // that the virtual display had won.
  QVWin32SetVirtualDisplaySizeForTesting(640, 360);
  ExpectMode(CurrentMode(), 1024, 768, 32);  // depth 24 lives in 32-bit pixels
}

// Builds rows of four-byte pixels in the order blue, green, red, alpha, so 4 x 2 gives 32 bytes.
// Blue alone varies, which is enough to tell two providers' pictures apart.
std::vector<uint8_t> Solid(int width, int height, uint8_t blue) {
  std::vector<uint8_t> bgra;
  for (int i = 0; i < width * height; ++i) {
    bgra.insert(bgra.end(), {blue, 0x20, 0x30, 0xFF});
  }
  return bgra;
}

class QVWin32WindowPictureTest : public ::testing::Test {
 protected:
  void SetUp() override { qvwin32test::RegisterTestClass(); }
};

TEST_F(QVWin32WindowPictureTest, AWindowShowsWhatItsProviderDrawsUntilItGoes) {
  HWND hwnd = qvwin32test::CreateTestWindow();
  std::vector<uint8_t> picture;
  EXPECT_FALSE(QVWin32GetWindowPicture(hwnd, 4, 2, &picture)) << "no provider yet";

  int calls = 0;
  // The provider holds a reference to `calls`, so it must not run after this test body; it is
  // removed below, before the body ends.
  ASSERT_TRUE(QVWin32SetWindowPicture(hwnd, [&calls](int width, int height,
                                                     std::vector<uint8_t>* bgra) {
    ++calls;
    *bgra = Solid(width, height, 0x40);
    return true;
  }));
  ASSERT_TRUE(QVWin32GetWindowPicture(hwnd, 4, 2, &picture));
  EXPECT_EQ(picture, Solid(4, 2, 0x40));
  // The count stays at 1 from the successful request above, which shows that the zero width was
  // refused before the provider was asked.
  EXPECT_FALSE(QVWin32GetWindowPicture(hwnd, 0, 2, &picture));
  EXPECT_EQ(calls, 1) << "a size that is not positive never reaches the provider";

  ASSERT_TRUE(QVWin32SetWindowPicture(hwnd, nullptr));
  EXPECT_FALSE(QVWin32GetWindowPicture(hwnd, 4, 2, &picture)) << "removed";
  // A provider is set again so that the destruction has one to take away. Without it the request
  // after DestroyWindow would fail merely because none was set.
  ASSERT_TRUE(QVWin32SetWindowPicture(hwnd, [](int width, int height, std::vector<uint8_t>* b) {
    *b = Solid(width, height, 1);
    return true;
  }));
  DestroyWindow(hwnd);
  EXPECT_FALSE(QVWin32GetWindowPicture(hwnd, 4, 2, &picture)) << "gone with its window";
  // Even removing a provider needs a living window: both a destroyed handle and a made-up one are
  // refused.
  EXPECT_FALSE(QVWin32SetWindowPicture(hwnd, nullptr));
  EXPECT_FALSE(QVWin32SetWindowPicture(reinterpret_cast<HWND>(0x4242), nullptr));
}

struct ProviderCase {
  const char* name;
  bool answer;
  // A full picture has four bytes a pixel, 256 for the 8 x 8 asked for below; three give 192 and
  // zero gives none. The refusing row delivers the full 256, so its false answer is the one reason
  // left for the failure.
  int bytesPerPixel;
};
QV_PRINT_CASE_NAME(ProviderCase)

const ProviderCase kFaultyProviders[] = {
    {"refuses", false, 4},
    {"gives_three_bytes_a_pixel", true, 3},
    {"gives_nothing", true, 0},
};

// WithParamInterface adds just the parameter, because the base fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class QVWin32FaultyProviderTest : public QVWin32WindowPictureTest,
                                  public ::testing::WithParamInterface<ProviderCase> {};

TEST_P(QVWin32FaultyProviderTest, GivesNoPicture) {
  HWND hwnd = qvwin32test::CreateTestWindow();
  const ProviderCase row = GetParam();
  ASSERT_TRUE(QVWin32SetWindowPicture(hwnd, [row](int width, int height,
                                                  std::vector<uint8_t>* bgra) {
    // The buffer is filled even when the provider then answers false, so bytes left in it must not
    // count as a picture.
    bgra->assign(static_cast<size_t>(width * height * row.bytesPerPixel), 0x7F);
    return row.answer;
  }));
  std::vector<uint8_t> picture;
  EXPECT_FALSE(QVWin32GetWindowPicture(hwnd, 8, 8, &picture));
}

INSTANTIATE_TEST_SUITE_P(Rows, QVWin32FaultyProviderTest, ::testing::ValuesIn(kFaultyProviders),
                         qvtest::CaseName());

}  // namespace
