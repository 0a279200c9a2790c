/*
 * Widens a 24-bit image to 32-bit through a new buffer that replaces the old one; other images
 * stay as they are.
 */
#include "QVImage.h"

#include <cstddef>

void QVImage::ConvertToDrawBuffer() {
  if (m_bitsPerPixel != 24 || m_pixels == nullptr) return;
  const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
  unsigned char* pixels = new unsigned char[count * 4];
  for (size_t i = 0; i < count; ++i) {
    pixels[i * 4] = m_pixels[i * 3];
    pixels[i * 4 + 1] = m_pixels[i * 3 + 1];
    pixels[i * 4 + 2] = m_pixels[i * 3 + 2];
    pixels[i * 4 + 3] = 255;
  }
  // Borrowed pixels are left to their creator.
  if (m_ownsPixels) delete[] m_pixels;
  m_pixels = pixels;
  m_ownsPixels = true;
  m_bitsPerPixel = 32;
}
