// The Windows UI core in a desktop run of the main entry over a scripted main movie: its
// classes and windows, the start-up messages, the tray menu, device changes, the
// screen questions and the close that the interface decides.
#include "shell/QVTNMainEntry.h"
#include "shell/TenarecUICoreInitTerminate.h"
#include "shell/WQVTNUICore.h"

#include "tenareccore/model/utils/QVTNUtils.h"

#include "ScriptedMovie.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVLogger.h"
#include "QVOSVersion.h"
#include "QVProcessUtil.h"
#include "QVSWFPlayer.h"
#include "QVVariant.h"
#include "QVWin32Testing.h"
#include "dbt.h"
#include "windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr GUID kVideoCaptureClass = {0x6994AD05, 0x93EF, 0x11D0,
                                     {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

std::vector<std::string> NamesFrom(const qvtest::ScriptedMovie& movie, size_t first) {
  const std::vector<std::string> names = movie.Names();
  return std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(first), names.end());
}

// The window the layer's call log says a class's window got.
HWND CreatedWindow(const std::string& className) {
  const std::string prefix = "CreateWindowExW(" + className + ") -> ";
  HWND found = nullptr;
  for (const std::string& line : QVWin32CallLogForTesting()) {
    if (line.rfind(prefix, 0) == 0) {
      found = reinterpret_cast<HWND>(std::strtoull(line.c_str() + prefix.size(), nullptr, 16));
    }
  }
  return found;
}

DWORD Style(HWND window, int index) {
  return static_cast<DWORD>(GetWindowLongPtrW(window, index));
}

class DesktopRunTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    qvtest::WriteFileBytes(SystemRoot() / "C" / "tndebughacks.txt", "");
    QVWin32TestDisplayDevice display;
    display.current.width = 1920;
    display.current.height = 1080;
    display.workArea = RECT{0, 0, 1920, 1040};
    QVWin32SetDisplayDevicesForTesting({display});
    m_movie = qvtest::RegisterScriptedMovie("MainUI");
    qvtest::ScriptedMovie* movie = m_movie.get();
    m_movie->On("requestAppCloseConditional", [this, movie](QVSWFPlayer&, const auto&) {
      if (m_acceptClose) movie->CallCore("OnClose", {QVVariant(0)});
    });
  }

  // Runs the application; `script` runs inside its loop once the movie is loaded, and
  // closes it by posting WM_CLOSE to the UI window.
  QVErrorCodeEnum RunDesktop(std::function<void(HWND uiWindow)> script) {
    m_movie->start = [this, script](QVSWFPlayer&) {
      const HWND ui = FindWindowW(u"QVTNUIWindowClass", nullptr);
      script(ui);
      m_acceptClose = true;
      PostMessageW(ui, WM_CLOSE, 0, 0);
    };
    return QVTNMainEntry("/opt/tenarec/Tenarec", {"Tenarec"}, nullptr);
  }

  std::shared_ptr<qvtest::ScriptedMovie> m_movie;
  bool m_acceptClose = false;
};

TEST_F(DesktopRunTest, ClassesWindowsStartUpMessagesAndTheCloseTheInterfaceDecides) {
  const QVErrorCodeEnum result = RunDesktop([this](HWND ui) {
    ASSERT_NE(ui, nullptr);
    const HINSTANCE module = GetUICoreModuleInstance();
    WNDCLASSEXW uiClass{};
    ASSERT_TRUE(GetClassInfoExW(module, u"QVTNUIWindowClass", &uiClass));
    EXPECT_EQ(uiClass.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW | CS_DROPSHADOW));
    EXPECT_EQ(uiClass.hIcon, LoadIconW(module, MAKEINTRESOURCEW(101)));
    EXPECT_EQ(uiClass.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(uiClass.hbrBackground, nullptr);
    WNDCLASSEXW graphicsClass{};
    ASSERT_TRUE(GetClassInfoExW(module, u"QVTNGraphicsWindowClass", &graphicsClass));
    EXPECT_EQ(graphicsClass.style,
              static_cast<UINT>(CS_SAVEBITS | CS_OWNDC | CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(graphicsClass.hIcon, LoadIconW(module, MAKEINTRESOURCEW(101)));
    EXPECT_EQ(graphicsClass.hbrBackground, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    // A hidden 640 x 450 popup in the middle of the first monitor.
    EXPECT_EQ(Style(ui, GWL_STYLE) & (WS_POPUP | WS_CLIPCHILDREN | WS_VISIBLE | WS_CHILD),
              WS_POPUP | WS_CLIPCHILDREN);
    RECT rect{};
    GetWindowRect(ui, &rect);
    EXPECT_EQ(std::vector<LONG>({rect.left, rect.top, rect.right, rect.bottom}),
              std::vector<LONG>({640, 315, 1280, 765}));
    // A disabled 50 x 50 child tool window of the player's stage.
    const HWND graphics = CreatedWindow("QVTNGraphicsWindowClass");
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(Style(graphics, GWL_STYLE) & (WS_CHILD | WS_DISABLED | WS_VISIBLE),
              WS_CHILD | WS_DISABLED);
    EXPECT_EQ(Style(graphics, GWL_EXSTYLE), WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetParent(graphics), m_movie->player->GetStage());
    GetClientRect(graphics, &rect);
    EXPECT_EQ(rect.right, 50);
    EXPECT_EQ(rect.bottom, 50);

    size_t first = m_movie->calls.size();
    // Before any project is open there is nothing to save after the call: it succeeds.
    EXPECT_EQ(m_movie->CallCore("OnInitialized").GetUTF8String(), "<string>success</string>");
    EXPECT_EQ(NamesFrom(*m_movie, first).size(), 17u);

    // Maximising fills the work area.
    MINMAXINFO limits{};
    SendMessageW(ui, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(std::vector<LONG>({limits.ptMaxSize.x, limits.ptMaxSize.y, limits.ptMaxPosition.x,
                                 limits.ptMaxPosition.y}),
              std::vector<LONG>({1920, 1040, 0, 0}));

    // The system's close asks the interface and leaves the window alone.
    first = m_movie->calls.size();
    EXPECT_EQ(SendMessageW(ui, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(NamesFrom(*m_movie, first), std::vector<std::string>{"requestAppCloseConditional"});
    EXPECT_TRUE(IsWindow(ui));
  });
  EXPECT_EQ(result, kQVErrSuccess);
  EXPECT_THAT(m_movie->Names(), ::testing::Contains("requestAppCloseConditional").Times(2));
}

// Nobody sees the interface (its tab closed): the system's close is not asked of it but
// closes the application as the interface's Close does. A second start's request shows the
// interface again.
TEST_F(DesktopRunTest, WithoutASeenInterfaceTheCloseClosesAndAShowRequestShowsItAgain) {
  const QVErrorCodeEnum result = RunDesktop([this](HWND ui) {
    SendMessageW(ui, WQVTNUICore::kShowUIAgainMessage, 0, 0);
    EXPECT_EQ(m_movie->shownAgain, 1);
    m_movie->seen = false;
  });
  EXPECT_EQ(result, kQVErrSuccess);
  EXPECT_THAT(m_movie->Names(), ::testing::Not(::testing::Contains("requestAppCloseConditional")));
}

TEST_F(DesktopRunTest, TrayMenuOffersPauseAndEndWithEndAsDefault) {
  const QVErrorCodeEnum result = RunDesktop([](HWND ui) {
    QVWin32SetCursorPosForTesting(1800, 1030);
    SendMessageW(ui, WQVTNUICore::kTrayIconMessage, 100, WM_RBUTTONUP);
    QVWin32TestPopupMenu menu;
    ASSERT_TRUE(QVWin32LastPopupMenuForTesting(&menu));
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[0].id, 2u);
    EXPECT_EQ(menu.items[0].text, u"Pause Recording");
    EXPECT_EQ(menu.items[1].id, 1u);
    EXPECT_EQ(menu.items[1].text, u"End Recording");
    EXPECT_EQ(menu.defaultId, 1);
    EXPECT_EQ(menu.flags, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON);
    EXPECT_EQ(std::vector<int>({menu.x, menu.y}), std::vector<int>({1800, 1030}));
    EXPECT_EQ(menu.owner, ui);
    EXPECT_EQ(GetForegroundWindow(), ui);
    EXPECT_EQ(QVWin32OpenMenuCountForTesting(), 0);
    // Pausing without a recording does nothing.
    QVWin32ScriptPopupMenuAnswerForTesting(WQVTNUICore::kTrayCommandPauseRecording);
    SendMessageW(ui, WQVTNUICore::kTrayIconMessage, 100, WM_RBUTTONUP);
    EXPECT_EQ(QVWin32OpenMenuCountForTesting(), 0);
  });
  EXPECT_EQ(result, kQVErrSuccess);
}

TEST_F(DesktopRunTest, ADeviceArrivalIsLoggedAndTheDeviceListsAreSentAgain) {
  const std::filesystem::path log = TempDir() / "log.txt";
  const QVErrorCodeEnum result = RunDesktop([this, &log](HWND) {
    gQVLogger.SetLogFilePath(QVString(log.string()));
    gQVLogger.LogEnableAtRuntime(true);
    const size_t first = m_movie->calls.size();
    EXPECT_EQ(QVWin32SimulateDeviceForTesting(kVideoCaptureClass, DBT_DEVICEARRIVAL), 1);
    qvtest::PumpMessages();
    EXPECT_EQ(NamesFrom(*m_movie, first),
              (std::vector<std::string>{"setNoneDevice", "setCameraDevices", "setAudioDevices"}));
    EXPECT_THAT(qvtest::ReadFileBytes(log),
                ::testing::HasSubstr(
                    "device arrival event: {6994ad05-93ef-11d0-a3cc-00a0c9223196}"));
  });
  EXPECT_EQ(result, kQVErrSuccess);
}

}  // namespace
