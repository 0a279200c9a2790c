/*
 * Keeps a raw pixel pointer with a flag that decides whether the destructor frees it, and works
 * out the byte size from the dimensions.
 */
#include "QVImage.h"

QVImage::QVImage(unsigned char* pixels, int width, int height, int bitsPerPixel,
                 bool takeOverPixels, bool hasTransparency)
    : m_pixels(pixels),
      m_width(width),
      m_height(height),
      m_bitsPerPixel(bitsPerPixel),
      m_ownsPixels(takeOverPixels),
      m_hasTransparency(hasTransparency) {}

QVImage::~QVImage() {
  if (m_ownsPixels) {
    delete[] m_pixels;
  }
}

uint32_t QVImage::GetBuffSize() const {
  if (m_width <= 0 || m_height <= 0 || m_bitsPerPixel <= 0) {
    return 0;
  }
  // Whole bytes per pixel: 1920 x 1080 at 24 bits gives 6220800.
  return static_cast<uint32_t>(static_cast<uint64_t>(m_width) * static_cast<uint64_t>(m_height) *
                               static_cast<uint64_t>(m_bitsPerPixel / 8));
}
