// A virtual X display of the test's own: Xvfb on a free display number, started by the
// test and ended with it, and the few acts of a window manager the tests need (titled
// windows, the active window). Only its .cpp sees Xlib.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

struct _XDisplay;

namespace qvtest {

class XvfbDisplay {
 public:
  XvfbDisplay() = default;
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // Starts the server on the first free number from 90 up and connects to it; false, with
  // the reason, when that fails (for example Xvfb is not installed). The server ends with
  // this object, or with the calling thread should the program die first.
  // `screen` is Xvfb's -screen 0 value: width x height x depth.
  bool Start(std::string* error, const std::string& screen = "320x240x24");
  // The value for DISPLAY, ":93".
  const std::string& Name() const { return m_name; }

  // A top-level window with WM_NAME (Latin-1) and, unless null, _NET_WM_NAME (UTF-8).
  uint64_t CreateTitledWindow(const std::string& wmNameLatin1, const char* netWmNameUTF8);
  void DestroyWindow(uint64_t window);
  // The root's _NET_ACTIVE_WINDOW, as a window manager sets it (0: none). Returns once the
  // server has it, so any other connection sees it from then on.
  void SetActiveWindow(uint64_t window);

  // What the screen shows, for tests that film it; colours are 0xRRGGBB. Each returns once
  // the server has done it, so any other connection sees it from then on.
  // The root window's colour, which shows where no window is.
  void SetRootColour(uint32_t rgb);
  // A borderless window of one colour at (x, y), raised above the others; 0 when it does
  // not get shown.
  uint64_t CreateFilledWindow(int x, int y, int width, int height, uint32_t rgb);
  // Puts the pointer at (x, y) on the screen.
  void WarpPointer(int x, int y);

  // Grabs a key on the root window for this object's own client, as another application
  // holding a global hot key does: `keysymName` is X's ("End", "p"), `modifiers` a "+"-joined
  // list of "shift", "ctrl" and "alt" ("" for none). False when another client holds it.
  // Call it while no other thread of the process talks Xlib (the error handler is swapped).
  bool GrabKey(const std::string& keysymName, const std::string& modifiers);

 private:
  bool StartOn(int number, const std::string& screen, std::string* error);
  unsigned long Pixel(uint32_t rgb);
  void Stop();

  pid_t m_server = -1;
  _XDisplay* m_display = nullptr;
  std::string m_name;
};

// DISPLAY for one scope, put back afterwards; null unsets it.
class ScopedDisplayVariable {
 public:
  explicit ScopedDisplayVariable(const char* value) {
    if (const char* old = std::getenv("DISPLAY")) {
      m_old = old;
    }
    Set(value);
  }
  ~ScopedDisplayVariable() { Set(m_old ? m_old->c_str() : nullptr); }
  ScopedDisplayVariable(const ScopedDisplayVariable&) = delete;
  ScopedDisplayVariable& operator=(const ScopedDisplayVariable&) = delete;

  static void Set(const char* value) {
    if (value) {
      setenv("DISPLAY", value, 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

 private:
  std::optional<std::string> m_old;
};

}  // namespace qvtest
