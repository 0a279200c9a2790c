// The notification area's icons (a table; nothing is shown) and the shell's "open" verb
// over the desktop's opener.
#include "shellapi.h"

#include "QVWin32Launcher.h"
#include "QVWin32Testing.h"
#include "QVWin32User.h"

#include "detail/QVWin32State.h"
#include "detail/QVWin32Text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// An icon is identified by its window and id together. Adding a pair that is already present
// fails, so the table holds at most one entry for each pair.
struct TrayIcons {
  std::mutex mutex;
  std::vector<NOTIFYICONDATAW> icons;  // order of addition
};

// Allocated once and never deleted, so the table stays usable for calls made while static objects
// are being destroyed.
TrayIcons& GetTrayIcons() {
  static TrayIcons* icons = new TrayIcons;
  return *icons;
}

// Copies what the flags name from `from` into `to`.
void Apply(const NOTIFYICONDATAW& from, NOTIFYICONDATAW* to) {
  // Flags accumulate. An icon added with NIF_MESSAGE and later modified with NIF_TIP alone keeps
  // its callback message, and the click below still finds NIF_MESSAGE set.
  to->uFlags |= from.uFlags;
  if (from.uFlags & NIF_MESSAGE) {
    to->uCallbackMessage = from.uCallbackMessage;
  }
  if (from.uFlags & NIF_ICON) {
    to->hIcon = from.hIcon;
  }
  if (from.uFlags & NIF_TIP) {
    std::memcpy(to->szTip, from.szTip, sizeof(to->szTip));
    // Cuts off a tip that fills the whole array without a terminator, so readers can treat the
    // field as a string.
    to->szTip[127] = 0;
  }
}

const char* MessageName(DWORD message) {
  switch (message) {
    case NIM_ADD: return "NIM_ADD";
    case NIM_MODIFY: return "NIM_MODIFY";
    case NIM_DELETE: return "NIM_DELETE";
    default: return "NIM_?";
  }
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
  BOOL result = FALSE;
  // Null data or a wrong cbSize fails before the failure switch is asked. Every outcome, these
  // included, still reaches the log line at the end.
  if (data && data->cbSize == sizeof(NOTIFYICONDATAW) && !qvwin32::ShouldFail("Shell_NotifyIconW")) {
    TrayIcons& tray = GetTrayIcons();
    std::lock_guard<std::mutex> lock(tray.mutex);
    const auto it = std::find_if(tray.icons.begin(), tray.icons.end(), [&](const auto& icon) {
      return icon.hWnd == data->hWnd && icon.uID == data->uID;
    });
    const bool present = it != tray.icons.end();
    if (message == NIM_ADD && !present) {
      // Starts from zeros and takes only the identity and the flagged fields, so values the caller
      // left in unflagged fields never enter the table.
      NOTIFYICONDATAW icon{};
      icon.cbSize = data->cbSize;
      icon.hWnd = data->hWnd;
      icon.uID = data->uID;
      Apply(*data, &icon);
      tray.icons.push_back(icon);
      result = TRUE;
    } else if (message == NIM_MODIFY && present) {
      Apply(*data, &*it);
      result = TRUE;
    } else if (message == NIM_DELETE && present) {
      tray.icons.erase(it);
      result = TRUE;
    }
  }
  qvwin32::LogCall(std::string("Shell_NotifyIconW(") + MessageName(message) + ", " +
                   (data ? std::to_string(data->uID) : std::string("(null)")) + ") -> " +
                   std::to_string(result));
  return result;
}

std::vector<NOTIFYICONDATAW> QVWin32TrayIconsForTesting() {
  TrayIcons& tray = GetTrayIcons();
  std::lock_guard<std::mutex> lock(tray.mutex);
  return tray.icons;
}

BOOL QVWin32ClickTrayIconForTesting(UINT id, UINT mouseMessage) {
  HWND hwnd = nullptr;
  UINT callbackMessage = 0;
  {
    TrayIcons& tray = GetTrayIcons();
    std::lock_guard<std::mutex> lock(tray.mutex);
    // Matches the id alone: when two windows use the same id, the icon added first gets the click.
    const auto it = std::find_if(tray.icons.begin(), tray.icons.end(),
                                 [&](const auto& icon) { return icon.uID == id; });
    if (it == tray.icons.end() || !(it->uFlags & NIF_MESSAGE)) {
      return FALSE;
    }
    hwnd = it->hWnd;
    callbackMessage = it->uCallbackMessage;
  }
  // The tray mutex is released by now, because the window procedure may call Shell_NotifyIconW,
  // which locks it again. The thread check keeps the send a direct call on this thread.
  if (qvwin32::WindowThread(hwnd) != GetCurrentThreadId()) {
    return FALSE;
  }
  SendMessageW(hwnd, callbackMessage, id, static_cast<LPARAM>(mouseMessage));
  return TRUE;
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, int) {
  const auto result = [](INT_PTR code) {
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(code));
  };
  const std::u16string verbText = verb ? verb : u"open";
  // A missing verb means "open", compared without regard to case. Parameters are refused because
  // the opener is handed the file and nothing else.
  if (!file || !file[0] || !qvwin32::SameNameIgnoringCase(verbText, u"open") ||
      (parameters && parameters[0])) {
    qvwin32::LogCall("ShellExecuteW(" + qvwin32::ToUTF8(verbText) + ") -> no association");
    return result(SE_ERR_NOASSOC);
  }
  // An opener that finds no program for the file says so at once (xdg-open ends with a
  // status); one that hands the file on may keep running, so its verdict is awaited briefly.
  const int error = QVWin32StartLauncherAndWatch("xdg-open", {qvwin32::ToUTF8(file)},
                                                 std::chrono::seconds(3));
  if (error == kQVWin32LauncherFailed) {
    return result(SE_ERR_NOASSOC);
  }
  // Callers of ShellExecuteW take a value above 32 as success, so 42 only has to exceed that.
  // ENOMEM becomes 0, the code for lack of memory, and other start errors become SE_ERR_FNF.
  return result(error == 0 ? 42 : error == ENOMEM ? 0 : SE_ERR_FNF);
}

namespace qvwin32 {

void ResetTrayIcons() {
  TrayIcons& tray = GetTrayIcons();
  std::lock_guard<std::mutex> lock(tray.mutex);
  tray.icons.clear();
}

}  // namespace qvwin32
