// A picture as packed rows of pixels (24-bit blue-green-red or 32-bit blue-green-red-alpha,
// no row padding). An image either refers to its creator's pixels or owns its own.
#pragma once

#include "PixmendExport.h"

#include <cstdint>

class PIXMEND_EXPORT QVImage {
 public:
  // Over the caller's pixels, which must outlive the image unless `takeOverPixels` hands
  // them (allocated with new[]) to it. `hasTransparency` says whether the fourth byte of a
  // 32-bit pixel is alpha.
  QVImage(unsigned char* pixels, int width, int height, int bitsPerPixel, bool takeOverPixels,
          bool hasTransparency);
  ~QVImage();
  QVImage(const QVImage&) = delete;
  QVImage& operator=(const QVImage&) = delete;

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetBitsPerPixel() const { return m_bitsPerPixel; }
  bool HasTransparency() const { return m_hasTransparency; }
  unsigned char* GetBuffer() const { return m_pixels; }
  // width × height × bytes per pixel.
  uint32_t GetBuffSize() const;

 private:
  unsigned char* m_pixels;
  int m_width;
  int m_height;
  int m_bitsPerPixel;
  bool m_ownsPixels;
  bool m_hasTransparency;
};
