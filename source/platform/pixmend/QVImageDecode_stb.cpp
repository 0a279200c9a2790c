// Decoding of image files into QVImage, backed by stb_image.
#include "QVImage.h"

#include "QVException.h"
#include "QVFileUtil.h"
#include "QVLogger.h"

#include <stb_image.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr uint64_t kLargestPixelCount = uint64_t{1} << 26;
constexpr uint64_t kLargestPixelsPerFileByte = 16384;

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
  // stb_image reads a bitmap header of no rows (or columns) as an image; there is no picture.
  if (width <= 0 || height <= 0) ThrowDecodeError(path, "the image has no pixels");
  // Grey with alpha and colour with alpha keep their alpha; the rest become colour.
  const bool alpha = channels == 2 || channels == 4;
  const int bytesPerPixel = alpha ? 4 : 3;
  // stb_image fills a picture whatever the file holds (a bitmap's missing rows read as
  // black), so a header of a few bytes could cost seconds and gigabytes. No file of a real
  // picture is that small: the densest encoding stb_image reads (a blank one-bit PNG) gives
  // about 8300 pixels a byte. Beyond 64 megapixels no driver draws the texture anyway.
  const uint64_t pixelCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t fileBytes = QVFileUtil::GetFileSize(path);
  if (pixelCount > kLargestPixelCount || pixelCount > fileBytes * kLargestPixelsPerFileByte) {
    ThrowDecodeError(path, "image too large for its file");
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
