// A keyboard shortcut in the foundation's own terms (modifier bits and a key value), and
// its translation into the system's hot-key modifiers and virtual key.
#pragma once

#include "QVPublicExport.h"

#include <cstdint>

class QVPUBLIC_EXPORT QVShortCut {
 public:
  // Modifier bits.
  static constexpr uint32_t kModifierWindows = 1;
  static constexpr uint32_t kModifierShift = 2;
  static constexpr uint32_t kModifierControl = 4;
  static constexpr uint32_t kModifierAlt = 8;
  // Key values: letters and digits are their upper-case ASCII codes; the named keys are
  // these.
  static constexpr uint32_t kKeyEnd = 6;
  static constexpr uint32_t kKeyPause = 149;

  QVShortCut(uint32_t modifiers, uint32_t key) : m_modifiers(modifiers), m_key(key) {}

  uint32_t GetModifiers() const { return m_modifiers; }
  uint32_t GetKey() const { return m_key; }

  // The system's MOD_ flags and virtual key. A key value without a virtual key gives false
  // and a key of 0; modifier bits beyond the four are ignored.
  bool GetPlatformShortCut(uint32_t& modifiers, uint32_t& virtualKey) const;

 private:
  uint32_t m_modifiers;
  uint32_t m_key;
};
