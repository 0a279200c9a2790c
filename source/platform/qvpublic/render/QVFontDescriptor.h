// A font as the text of a video asks for it: face name, size in pixels, the distance from
// the top of a line to its baseline, and style bits. Fonts are ordered by size alone, so
// every font registry treats two fonts of equal size as the same font.
#pragma once

#include "QVString.h"

#include <cstdint>

// Bits of QVFontDescriptor::m_style.
enum QVFontStyle : uint32_t {
  kQVFontBold = 1,
  kQVFontItalic = 2,
  kQVFontUnderline = 4,
  kQVFontStrikeOut = 8,
};

struct QVFontDescriptor {
  QVString m_name;
  int m_size = 0;
  int m_base = 0;
  uint32_t m_style = 0;

  QVFontDescriptor() = default;
  QVFontDescriptor(const QVString& name, int size, int base = 0, uint32_t style = 0)
      : m_name(name), m_size(size), m_base(base), m_style(style) {}

  bool operator<(const QVFontDescriptor& o) const { return m_size < o.m_size; }
  // Every field; the ordering above is coarser on purpose.
  bool operator==(const QVFontDescriptor& o) const {
    return m_name == o.m_name && m_size == o.m_size && m_base == o.m_base && m_style == o.m_style;
  }
  bool operator!=(const QVFontDescriptor& o) const { return !(*this == o); }
};
