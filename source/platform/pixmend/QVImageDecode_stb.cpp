// Decoding of image files into QVImage, backed by stb_image.
#include "QVImage.h"

#include "QVException.h"
#include "QVLogger.h"

#include <stb_image.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace {

struct StbPixelsDeleter {
  void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};
using StbPixels = std::unique_ptr<unsigned char, StbPixelsDeleter>;

[[noreturn]] void ThrowDecodeError(const QVPath& path, const std::string& reason) {
  const std::string text = "QVImage: cannot decode '" + path.GetUTF8Path() + "': " + reason;
  QV_LOG("%s", text.c_str());
  throw QVException(QVString(text), __FILE__, __LINE__);
}

}  // namespace

QVImage::QVImage(const QVPath& path, const QVImageDecodeOptions&)
    : m_pixels(nullptr),
      m_width(0),
      m_height(0),
      m_bitsPerPixel(0),
      m_ownsPixels(true),
      m_hasTransparency(false) {
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!stbi_info(path.GetUTF8Path().c_str(), &width, &height, &channels)) {
    const char* reason = stbi_failure_reason();
    ThrowDecodeError(path, reason != nullptr ? reason : "unknown image format");
  }
  // Grey with alpha and colour with alpha keep their alpha; the rest become colour.
  const bool alpha = channels == 2 || channels == 4;
  const int bytesPerPixel = alpha ? 4 : 3;
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bytesPerPixel >
      std::numeric_limits<uint32_t>::max()) {
    ThrowDecodeError(path, "image too large");
  }
  StbPixels decoded(stbi_load(path.GetUTF8Path().c_str(), &width, &height, &channels,
                              bytesPerPixel));
  if (!decoded) {
    const char* reason = stbi_failure_reason();
    ThrowDecodeError(path, reason != nullptr ? reason : "decoding failed");
  }
  // stb_image gives red-green-blue(-alpha); the image holds blue-green-red(-alpha).
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * bytesPerPixel;
  std::unique_ptr<unsigned char[]> pixels(new unsigned char[size]);
  const unsigned char* from = decoded.get();
  for (size_t i = 0; i < size; i += static_cast<size_t>(bytesPerPixel)) {
    pixels[i] = from[i + 2];
    pixels[i + 1] = from[i + 1];
    pixels[i + 2] = from[i];
    if (alpha) pixels[i + 3] = from[i + 3];
  }
  m_pixels = pixels.release();
  m_width = width;
  m_height = height;
  m_bitsPerPixel = bytesPerPixel * 8;
  m_hasTransparency = alpha;
}
