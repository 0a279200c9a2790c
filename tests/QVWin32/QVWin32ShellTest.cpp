// The shell's tray icons and "open" verb, the launchers behind it, and libraries loaded by
// name.
#include "LauncherRecorder.h"
#include "QVWin32TestWindow.h"
#include "TestHome.h"

#include "QVWin32Launcher.h"
#include "QVWin32Testing.h"
#include "shellapi.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class QVWin32TrayTest : public ::testing::Test {
 protected:
  void SetUp() override { qvwin32test::RegisterTestClass(); }

  // Builds a complete record for one icon. The flags tell the shell which members to read: 1, 2
  // and 4 for message, icon and tip, which make the 7 the test expects.
  static NOTIFYICONDATAW Icon(HWND hwnd, UINT id) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = hwnd;
    data.uID = id;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_USER + 1;
    data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    std::u16string tip = u"Tip";
    // The three characters are copied without a terminator; the record was zeroed above, so a zero
    // follows them.
    std::copy(tip.begin(), tip.end(), data.szTip);
    return data;
  }
};

TEST_F(QVWin32TrayTest, IconsAreKeptByWindowAndIdAndAClickReachesTheirWindow) {
  HWND hwnd = qvwin32test::CreateTestWindow();
  NOTIFYICONDATAW icon = Icon(hwnd, 100);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &icon));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &icon)) << "already there";
  NOTIFYICONDATAW small = icon;
  // 956 bytes is the record of a 32-bit build, 20 short of the 976 of a 64-bit one.
  small.cbSize = 956;
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &small)) << "only the full-size record";

  const auto icons = QVWin32TrayIconsForTesting();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].uFlags, 7u);
  EXPECT_EQ(icons[0].uCallbackMessage, 1025u);
  EXPECT_EQ(icons[0].hIcon, icon.hIcon);
  EXPECT_EQ(std::u16string(icons[0].szTip), u"Tip");

  ASSERT_TRUE(QVWin32ClickTrayIconForTesting(100, WM_LBUTTONUP));
  EXPECT_FALSE(QVWin32ClickTrayIconForTesting(101, WM_LBUTTONUP)) << "no such icon";
  const auto& log = qvwin32test::Log();
  // Creating the window has already put messages in the log, so the click is found by its callback
  // number, WM_USER + 1 or 1025, and not by its position. Its wParam carries the icon's id and its
  // lParam the mouse message.
  const auto click = std::find_if(log.begin(), log.end(),
                                  [](const auto& received) { return received.message == 1025; });
  ASSERT_NE(click, log.end());
  EXPECT_EQ(click->wParam, 100u);
  EXPECT_EQ(click->lParam, static_cast<LPARAM>(WM_LBUTTONUP));

  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &icon));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &icon)) << "gone";
  EXPECT_TRUE(QVWin32TrayIconsForTesting().empty());
  // The icon has just been deleted, so adding it would work again; the injected failure is what
  // refuses it.
  QVWin32FailNextCallsForTesting("Shell_NotifyIconW", 1);
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &icon));
}

class QVWin32LauncherTest : public qvtest::TestHome {
 protected:
  // The returned path is where the recorder leaves its record: a test reads the launcher's
  // arguments from it, or takes its absence as proof that nothing ran.
  std::filesystem::path InstallRecorder(const std::string& name) {
    return qvtest::InstallLauncherRecorder(name, TempDir());
  }
};

TEST_F(QVWin32LauncherTest, OpenGivesTheAddressToTheOpenerAsExactlyOneArgument) {
  const auto record = InstallRecorder("xdg-open");
  // ShellExecuteW answers with a number in the guise of a handle: above 32 means success, 32 or
  // less is an error code.
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, u"open", u"https://x.invalid/a b;rm", nullptr, nullptr, 5));
  EXPECT_GT(result, 32);
  EXPECT_EQ(qvtest::RecordedLauncherArguments(record),
            std::vector<std::string>{"https://x.invalid/a b;rm"});
}

TEST_F(QVWin32LauncherTest, AMissingOpenerOrAnotherVerbGivesAnErrorCode) {
  QVWin32SetLauncherForTesting("xdg-open", (TempDir() / "no-such-launcher").string());
  EXPECT_FALSE(QVWin32HasLauncher("xdg-open"));
  EXPECT_LE(reinterpret_cast<INT_PTR>(
                ShellExecuteW(nullptr, u"open", u"https://x.invalid/", nullptr, nullptr, 5)),
            32);

  // With a working opener installed, the refusals below can come only from the verb or from the
  // extra parameters, not from a missing launcher.
  const auto record = InstallRecorder("xdg-open");
  EXPECT_TRUE(QVWin32HasLauncher("xdg-open"));
  EXPECT_EQ(reinterpret_cast<INT_PTR>(
                ShellExecuteW(nullptr, u"print", u"/tmp/a.txt", nullptr, nullptr, 5)),
            SE_ERR_NOASSOC);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(
                ShellExecuteW(nullptr, u"open", u"/tmp/app", u"\"x\"", nullptr, 5)),
            SE_ERR_NOASSOC);
  // The wait must come before the check, since a launcher started by mistake might not have
  // written its record yet.
  QVWin32WaitForLaunchersForTesting();
  EXPECT_FALSE(std::filesystem::exists(record)) << "nothing was started";
}

// An opener that finds no program for the file ends unsuccessfully: no association, as the
// shell says on its own. One that succeeds, or keeps running past the wait, has the file.
TEST_F(QVWin32LauncherTest, AnOpenerThatFailsGivesNoAssociation) {
  struct Case {
    const char* name;
    const char* body;
    INT_PTR result;
  };
  // SE_ERR_NOASSOC is 31, within the error range, and 42 lies above the limit of 32. The sleeping
  // script gets the same 42 as the one that ends well, because its exit code is not known when the
  // call returns.
  const Case cases[] = {
      {"fails", "echo 'xdg-open: no method available for opening' >&2; exit 3\n", SE_ERR_NOASSOC},
      {"succeeds", "exit 0\n", 42},
      {"still_running", "sleep 4\n", 42},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const auto script = TempDir() / (std::string(row.name) + ".sh");
    qvtest::WriteFileBytes(script, std::string("#!/bin/sh\n") + row.body);
    // The script is started as a program, so it needs the execute permission; without it no row
    // would reach its exit code.
    chmod(script.c_str(), 0755);
    QVWin32SetLauncherForTesting("xdg-open", script.string());
    EXPECT_EQ(reinterpret_cast<INT_PTR>(
                  ShellExecuteW(nullptr, u"open", u"/tmp/folder", nullptr, nullptr, 5)),
              row.result);
  }
  // The last script may still be sleeping when the loop ends; waiting here keeps it from running
  // on past the test.
  QVWin32WaitForLaunchersForTesting();
}

class QVWin32LibraryTest : public qvtest::TestHome {};

// Widens byte by byte, which is right for ASCII paths only, then turns the slashes: /tmp/a becomes
// \tmp\a.
std::u16string WindowsPath(const std::string& path) {
  std::u16string out(path.begin(), path.end());
  std::replace(out.begin(), out.end(), u'/', u'\\');
  return out;
}

TEST_F(QVWin32LibraryTest, ALibraryLoadsByAWindowsPathAndGivesItsEntriesByName) {
  HMODULE module = LoadLibraryW(WindowsPath(QVWIN32_TEST_MODULE).c_str());
  ASSERT_NE(module, nullptr);
  using Answer = int (*)();
  const auto answer = reinterpret_cast<Answer>(GetProcAddress(module, "QVWin32TestModuleAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(module, "NoSuchEntry"), nullptr);
  WCHAR path[512];
  const DWORD length = GetModuleFileNameW(module, path, 512);
  // "TestModule.dll" has 14 characters. Comparing just the tail leaves the build directory and the
  // style of its separators out of the test.
  EXPECT_EQ(std::u16string(path, length).substr(length - 14), u"TestModule.dll");
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(FreeLibrary(module)) << "already freed";
  EXPECT_EQ(GetProcAddress(module, "QVWin32TestModuleAnswer"), nullptr);

  EXPECT_EQ(LoadLibraryW(WindowsPath((TempDir() / "Absent.dll").string()).c_str()), nullptr);
  // The same path loaded at the start of the test, so this null comes from the injected failure.
  QVWin32FailNextCallsForTesting("LoadLibraryW", 1);
  EXPECT_EQ(LoadLibraryW(WindowsPath(QVWIN32_TEST_MODULE).c_str()), nullptr);
}

TEST_F(QVWin32LibraryTest, TheBuiltInProcessStatusModuleNamesTheProgram) {
  QVWin32SetExecutablePathForTesting("/opt/tenarec/bin/Tenarec");
  HMODULE psapi = LoadLibraryW(u"psapi.dll");
  ASSERT_NE(psapi, nullptr);
  using EnumModules = BOOL (*)(HANDLE, HMODULE*, DWORD, DWORD*);
  using ModuleName = DWORD (*)(HANDLE, HMODULE, LPWSTR, DWORD);
  // GetProcAddress gives an untyped entry, so the aliases above must match the real signatures; a
  // wrong one would compile and fail at the call.
  const auto enumModules = reinterpret_cast<EnumModules>(GetProcAddress(psapi, "EnumProcessModules"));
  const auto moduleName = reinterpret_cast<ModuleName>(GetProcAddress(psapi, "GetModuleFileNameExW"));
  ASSERT_TRUE(enumModules && moduleName);
  HMODULE first = nullptr;
  DWORD needed = 0;
  ASSERT_TRUE(enumModules(GetCurrentProcess(), &first, sizeof(first), &needed));
  // `needed` counts bytes, not modules: the size of one handle means that one module is listed.
  EXPECT_EQ(needed, sizeof(HMODULE));
  WCHAR path[64];
  const DWORD length = moduleName(GetCurrentProcess(), first, path, 64);
  EXPECT_EQ(std::u16string(path, length), u"/opt/tenarec/bin/Tenarec");
  // Eight units hold seven characters and the terminator, hence "/opt/te". An answer equal to the
  // buffer size is how the caller learns that the path was cut.
  EXPECT_EQ(GetModuleFileNameW(nullptr, path, 8), 8u) << "cut to the buffer";
  EXPECT_EQ(std::u16string(path), u"/opt/te");
  EXPECT_TRUE(FreeLibrary(psapi));
}

}  // namespace
