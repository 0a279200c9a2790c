// Hot keys of the X display DISPLAY names, in plain C++ so that only the backend file sees
// Xlib: a combination is grabbed on the root window (also with Caps Lock and Num Lock on, which
// X counts as modifiers), and a press of it runs the grab's callback on the layer's reader
// thread, which watches a connection of its own. The connection opens with the first grab
// and closes with the last one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qvwin32 {

struct DisplayKeyCombination {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool super = false;
  std::string keyName;  // an X keysym name: "End", "Pause", "x"
};

enum class DisplayGrabResult {
  kNoDisplay,  // DISPLAY is unset or names no display that opens: nothing was grabbed
  kGrabbed,
  kTaken,      // another client of the display holds the combination
  kNoSuchKey,  // the display's keyboard has no key for the name
};

// `onPress` runs on the reader thread, outside every lock of this file; `grabId` names the
// grab for DisplayUngrabHotKey.
DisplayGrabResult DisplayGrabHotKey(const DisplayKeyCombination& combination,
                                    std::function<void()> onPress, uint64_t* grabId);
// A press read before the ungrab may still run the grab's callback once.
void DisplayUngrabHotKey(uint64_t grabId);
void DisplayUngrabAllHotKeys();

}  // namespace qvwin32
