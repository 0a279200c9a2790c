/*
 * Scales a packed 24- or 32-bit picture with swscale into a fresh buffer of the same pixel format.
 * The source is checked first, then the test switch is asked, then a scaling context made for this
 * one call does the work. Context and buffer sit in owning pointers, so the early returns release
 * them, and the buffer passes to the new image only at the end.
 */
#include "QVImageScalingUtils.h"

#include "QVImage.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cstdio>
#include <memory>
#include <new>

namespace {

std::atomic<int> gFailuresToInject{0};

bool ShouldFail() {
  int remaining = gFailuresToInject.load();
  while (remaining != 0) {
    const int next = remaining > 0 ? remaining - 1 : remaining;
    // When another thread changed the count, the exchange fails and reloads `remaining`, so the
    // loop retries with the fresh value and no failure is spent twice. A count of 2 goes to 1,
    // then 0; a negative one is stored back unchanged.
    if (gFailuresToInject.compare_exchange_weak(remaining, next)) {
      return true;
    }
  }
  return false;
}

struct SwsContextDeleter {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

}  // namespace

void QVImageScalingUtils::FailScalingForTesting(int count) { gFailuresToInject.store(count); }

QVImage* QVImageScalingUtils::GetResizedQVImageNoTransparency(const QVImage* source, int width,
                                                              int height, bool fast) {
  if (source == nullptr || source->GetBuffer() == nullptr || width <= 0 || height <= 0 ||
      source->GetWidth() <= 0 || source->GetHeight() <= 0) {
    return nullptr;
  }
  AVPixelFormat format;
  switch (source->GetBitsPerPixel()) {
    case 24:
      format = AV_PIX_FMT_BGR24;
      break;
    case 32:
      format = AV_PIX_FMT_BGRA;
      break;
    default:
      return nullptr;
  }
  // Asked after the argument checks, so a refused call does not use up an injected failure.
  if (ShouldFail()) {
    return nullptr;
  }
  std::unique_ptr<SwsContext, SwsContextDeleter> context(
      sws_getContext(source->GetWidth(), source->GetHeight(), format, width, height, format,
                     fast ? SWS_FAST_BILINEAR : SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!context) {
    std::fprintf(stderr, "Pixmend: no scaler for %dx%d to %dx%d\n", source->GetWidth(),
                 source->GetHeight(), width, height);
    return nullptr;
  }
  const int bytesPerPixel = source->GetBitsPerPixel() / 8;
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) *
                      static_cast<size_t>(bytesPerPixel);
  std::unique_ptr<unsigned char[]> pixels(new (std::nothrow) unsigned char[size]);
  if (!pixels) {
    return nullptr;
  }
  const uint8_t* sourcePlanes[1] = {source->GetBuffer()};
  // Strides carry no padding: 5 pixels at 24 bits make 15 bytes.
  const int sourceStrides[1] = {source->GetWidth() * bytesPerPixel};
  uint8_t* targetPlanes[1] = {pixels.get()};
  const int targetStrides[1] = {width * bytesPerPixel};
  const int rows = sws_scale(context.get(), sourcePlanes, sourceStrides, 0, source->GetHeight(),
                             targetPlanes, targetStrides);
  // swscale returns the number of rows it wrote; any other number than the height means an
  // incomplete picture.
  if (rows != height) {
    std::fprintf(stderr, "Pixmend: scaling %dx%d to %dx%d gave %d rows\n", source->GetWidth(),
                 source->GetHeight(), width, height, rows);
    return nullptr;
  }
  if (bytesPerPixel == 4) {
    // Alpha is the fourth byte of each BGRA pixel, hence offsets 3, 7, 11 and so on.
    for (size_t alpha = 3; alpha < size; alpha += 4) {
      pixels[alpha] = 0xFF;
    }
  }
  return new QVImage(pixels.release(), width, height, source->GetBitsPerPixel(), true, false);
}
