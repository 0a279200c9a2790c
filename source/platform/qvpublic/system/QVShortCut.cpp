/*
 * Translates a shortcut's own modifier bits and key value into the Windows hot-key flags and
 * virtual key code.
 */
#include "QVShortCut.h"

#include "windows.h"

// `modifiers` is filled in even when the key has no virtual key and the result is false.
bool QVShortCut::GetPlatformShortCut(uint32_t& modifiers, uint32_t& virtualKey) const {
  modifiers = 0;
  if (m_modifiers & kModifierWindows) {
    modifiers |= MOD_WIN;
  }
  if (m_modifiers & kModifierShift) {
    modifiers |= MOD_SHIFT;
  }
  if (m_modifiers & kModifierControl) {
    modifiers |= MOD_CONTROL;
  }
  if (m_modifiers & kModifierAlt) {
    modifiers |= MOD_ALT;
  }
  // Lower-case letters match neither range, so 'a' ends in the false branch.
  const bool letter = m_key >= 'A' && m_key <= 'Z';
  const bool digit = m_key >= '0' && m_key <= '9';
  if (letter || digit) {
    virtualKey = m_key;  // the system's virtual keys of letters and digits are the same codes
  } else if (m_key == kKeyEnd) {
    virtualKey = VK_END;
  } else if (m_key == kKeyPause) {
    virtualKey = VK_PAUSE;
  } else {
    virtualKey = 0;
    return false;
  }
  return true;
}
