// A picture as packed rows of pixels (24-bit blue-green-red or 32-bit blue-green-red-alpha,
// no row padding, top row first). An image either refers to its creator's pixels or owns
// its own.
#pragma once

#include "PixmendExport.h"

#include "QVPath.h"

#include <cstdint>

// How a file is decoded; the defaults are the only form in use.
struct QVImageDecodeOptions {};

class PIXMEND_EXPORT QVImage {
 public:
  // Over the caller's pixels, which must outlive the image unless `takeOverPixels` hands
  // them (allocated with new[]) to it. `hasTransparency` says whether the fourth byte of a
  // 32-bit pixel is alpha.
  QVImage(unsigned char* pixels, int width, int height, int bitsPerPixel, bool takeOverPixels,
          bool hasTransparency);
  // Decodes an image file (PNG, JPEG, BMP, GIF, TGA and the other forms stb_image reads):
  // 32-bit with transparency when the file has an alpha channel, else 24-bit. Throws
  // QVException, with the decoder's reason, when the file cannot be read or decoded, has
  // no pixels, or more than 64 megapixels (2^26) or 16384 pixels a byte of the file.
  QVImage(const QVPath& path, const QVImageDecodeOptions& options);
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
  // Makes the pixels the drawing layout textures are loaded from: 32-bit blue-green-red-alpha
  // (a 24-bit image gets alpha 255 and owns its new pixels), top row first.
  void ConvertToDrawBuffer();

 private:
  unsigned char* m_pixels;
  int m_width;
  int m_height;
  int m_bitsPerPixel;
  bool m_ownsPixels;
  bool m_hasTransparency;
};
