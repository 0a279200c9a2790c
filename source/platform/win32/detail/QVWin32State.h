// Process-wide state of the Windows user-interface layer, shared by its source files.
// Lock order, outermost first: windows, queue registry, one queue, clock; the test
// switches are a leaf. No lock is held while a window procedure or closure runs.
#pragma once

#include "QVWin32Types.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace qvwin32 {

// Private message that carries a closure id in lParam; in the range of registered
// messages so that no window message of the system can collide with it.
constexpr UINT kClosureMessage = 0xC000;

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  uint64_t periodMS;
  uint64_t dueMS;
  TIMERPROC proc;
  uint64_t order;  // breaks ties between timers due at the same time
};

struct ThreadQueue {
  explicit ThreadQueue(DWORD id) : threadId(id) {}
  const DWORD threadId;
  std::mutex mutex;
  std::condition_variable wake;
  // Everything below is guarded by `mutex`.
  std::deque<MSG> posted;
  bool quitPending = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  std::unordered_map<LPARAM, std::function<void()>> closures;
  bool open = true;  // false once its thread has ended
};

struct WindowClass {
  std::u16string name;
  ATOM atom;
  UINT style;
  WNDPROC proc;
  HINSTANCE instance;
  HICON icon;
  HICON iconSmall;
  HCURSOR cursor;
  HBRUSH background;
};

struct Window {
  std::shared_ptr<const WindowClass> windowClass;
  WNDPROC proc;
  DWORD threadId;
  DWORD style;
  DWORD exStyle;
  HWND parent;
  HMENU menu;
  HINSTANCE instance;
  std::u16string title;
  int x, y, width, height;
  LONG_PTR userData = 0;
  bool destroying = false;
  bool layeredSet = false;  // SetLayeredWindowAttributes was called
  DWORD layeredColorKey = 0;
  BYTE layeredAlpha = 0;
  DWORD layeredFlags = 0;
  // What the window shows, for the screen recorder (QVWin32WindowPicture.h).
  std::function<bool(int, int, std::vector<uint8_t>*)> picture;
};

struct State {
  std::mutex windowsMutex;
  std::vector<std::shared_ptr<const WindowClass>> classes;
  std::map<uintptr_t, std::shared_ptr<Window>> windows;  // creation order
  uintptr_t nextWindow = 0;
  // The window SetForegroundWindow chose; it counts only while it is still in `windows`.
  HWND foreground = nullptr;
  // Handles standing for the X display's windows, made when the foreground names one and
  // kept until the reset; they share the numbering of `windows`, so none is ever reused.
  std::map<uint64_t, HWND> displayWindowHandles;
  std::map<uintptr_t, uint64_t> displayWindowIds;

  std::mutex queuesMutex;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;

  std::mutex clockMutex;
  bool manualClock = false;
  uint64_t manualNowMS = 0;
  bool autoAdvance = false;

  std::mutex testMutex;
  std::map<std::string, int> failures;
  std::vector<std::string> callLog;

  // Stand-ins of outside libraries (QVWin32Com.cpp, QVWin32Gdiplus.cpp, QVWin32CoreTech.cpp).
  std::atomic<bool> comRefused{false};
  std::atomic<ULONG_PTR> nextGdiplusToken{1};
  std::atomic<bool> bindleMissing{false};

  std::atomic<int> blockedThreads{0};
  std::atomic<uint64_t> nextTimerOrder{0};
  std::atomic<LPARAM> nextClosure{0};
};

// Never destroyed, so threads that end during process exit still find it.
State& GetState();

// The calling thread's queue, made on first use like Windows makes it on the first
// window-manager call; it goes away when the thread ends.
std::shared_ptr<ThreadQueue> CurrentQueue();
// Null when the thread has no queue (never used the layer, or ended).
std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId);

// Clock.
uint64_t NowMS();
struct ClockMode {
  bool manual;
  bool autoAdvance;
};
ClockMode GetClockMode();
// Moves a manual clock forward to `targetMS` (never back) and wakes every waiting loop.
void AdvanceClockTo(uint64_t targetMS);
void WakeAllQueues();

// Test switches.
bool ShouldFail(const char* function);
void LogCall(std::string line);

// Window table helpers; the caller holds windowsMutex.
std::shared_ptr<Window> FindWindowLocked(HWND hwnd);
void RemoveWindowLocked(HWND hwnd);
// The thread that owns the window; 0 for no window of the layer. Takes windowsMutex.
DWORD WindowThread(HWND hwnd);
// A new handle, never handed out before in this process.
HWND NewHandleLocked();
// True, with the X window's id, when `hwnd` stands for a window of the display.
bool FindDisplayWindowLocked(HWND hwnd, uint64_t* windowId);

std::string ToUTF8ForLog(LPCWSTR text);
// Names compared without regard to case, as Windows compares atom, class and device names.
bool SameNameIgnoringCase(const std::u16string& a, const std::u16string& b);
std::string HexForLog(uintptr_t value);

// The tables kept by single files of the layer, forgotten by QVWin32ResetForTesting.
void ResetAtomsAndHotKeys();
void ResetTrayIcons();
void ResetDisplay();
void ResetLaunchers();
void ResetLibraries();
void ResetResources();
void ResetMenus();
void ResetDeviceNotifications();
void ResetComposition();

// The calling thread's COM and OLE counts back to 0 (QVWin32Com.cpp).
void ResetComOfThisThread();

}  // namespace qvwin32
