// One line of text to draw: the text, the start of its baseline in output pixels, its
// colour and font, and its border (width in percent and colour).
#pragma once

#include "QVColor4f.h"
#include "QVFontDescriptor.h"
#include "QVString.h"
#include "QVVector3f.h"

#include <cstdint>

struct QVRenderString {
  QVString m_text;
  QVVector3f m_position;
  QVColor4f m_color;
  QVFontDescriptor m_font;
  uint32_t m_borderWidthPercentage = 0;
  QVColor4f m_borderColor;

  QVRenderString() = default;
  QVRenderString(const QVString& text, const QVVector3f& position, const QVColor4f& color,
                 const QVFontDescriptor& font, uint32_t borderWidthPercentage,
                 const QVColor4f& borderColor)
      : m_text(text),
        m_position(position),
        m_color(color),
        m_font(font),
        m_borderWidthPercentage(borderWidthPercentage),
        m_borderColor(borderColor) {}

  bool operator==(const QVRenderString& o) const {
    return m_text == o.m_text && m_position == o.m_position && m_color == o.m_color &&
           m_font == o.m_font && m_borderWidthPercentage == o.m_borderWidthPercentage &&
           m_borderColor == o.m_borderColor;
  }
  bool operator!=(const QVRenderString& o) const { return !(*this == o); }
};
