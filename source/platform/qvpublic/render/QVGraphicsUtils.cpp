/*
 * Builds pixel buffers in memory and hands them to the renderer's texture manager as edge masks or
 * flat-coloured quads, and also cuts parts out of pictures and meets lines with planes. Generated
 * pixels are four bytes in blue, green, red, alpha order, which the shared load parameters
 * declare. Sizes are checked before a buffer is allocated.
 */
#include "QVGraphicsUtils.h"

#include "IQVRenderer.h"
#include "QVLargeTexturedQuad3D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Generated textures are uploaded directly from memory: blue, green, red, alpha.
QVLoadTextureParams GeneratedTextureParams() {
  QVLoadTextureParams params;
  params.m_isPBORequired = false;
  params.m_pixelFormat = kQVPixelFormatBGRA;
  return params;
}

float Smoothstep(float s) {
  s = std::clamp(s, 0.0f, 1.0f);
  return s * s * (3.0f - 2.0f * s);
}

// How opaque the mask is at fraction `at` of one axis, with the opaque span [low, high].
float AxisFactor(double at, double low, double high) {
  // With low = 0.25, a position of 0.125 is halfway across the margin and gives 0.5, while 0.0625
  // is a quarter across and gives about 0.16. The test on low avoids dividing by a margin of zero
  // width; the upper side mirrors this with 1 - high.
  if (at < low) return low > 0.0 ? Smoothstep(static_cast<float>(at / low)) : 1.0f;
  if (at > high) return high < 1.0 ? Smoothstep(static_cast<float>((1.0 - at) / (1.0 - high))) : 1.0f;
  return 1.0f;
}

unsigned char ToByte(float component) {
  // Clamping first keeps the result within a byte; rounding takes 0.5 to 128 where a plain cast
  // would give 127.
  return static_cast<unsigned char>(std::lround(std::clamp(component, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

void QVGraphicsUtils::GetEdgeMaskTexture(const IQVRenderer& renderer, int width, int height,
                                         const QVTextureCoord2D& rect, QVTexture2D& texture) {
  if (width <= 0 || height <= 0) return;
  // The horizontal factor does not depend on the row, so it is worked out once per column and
  // reused.
  std::vector<float> column(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    // Sampled at the pixel's centre: in a picture 4 wide, the columns stand at 0.125, 0.375, 0.625
    // and 0.875, never exactly on the border.
    column[x] = AxisFactor((x + 0.5) / width, rect.lowU, rect.highU);
  }
  // Filling with 255 makes every pixel white, so the loop below needs to write only the alpha
  // byte.
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4, 255);
  for (int y = 0; y < height; ++y) {
    // Row 0 is the bottom of a texture (v = 0).
    const float rowFactor = AxisFactor((y + 0.5) / height, rect.lowV, rect.highV);
    unsigned char* row = pixels.data() + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) row[x * 4 + 3] = ToByte(column[x] * rowFactor);
  }
  renderer.GetTextureManager().LoadTexture(pixels.data(), width, height, texture,
                                           GeneratedTextureParams());
}

QVVector3f QVGraphicsUtils::GetIntersectionOfLineWithPlane(const QVVector3f& from,
                                                           const QVVector3f& through,
                                                           const QVPlanef& plane) {
  const QVVector3f direction(through.x - from.x, through.y - from.y, through.z - from.z);
  const float denominator = plane.x * direction.x + plane.y * direction.y + plane.z * direction.z;
  // Also taken when both points coincide, as the direction is then zero; it keeps the division
  // below from having a zero divisor.
  if (denominator == 0.0f) return through;
  // Solves normal · point + distance = 0 along the line. From z = 10 through z = 5 to the plane z
  // = 0, t is -10 / -5 = 2. Values outside 0 to 1 are valid, so this needs the vector's own
  // interpolation, which does not limit the fraction.
  const float t =
      -(plane.x * from.x + plane.y * from.y + plane.z * from.z + plane.distance) / denominator;
  return QVVector3f::Interpolate(from, through, t);
}

void QVGraphicsUtils::GetConstColoredQuad(const IQVRenderer& renderer, int width, int height,
                                          const QVColor4f& color, const QVTextureCoord2D& coord,
                                          QVLargeTexturedQuad3D& quad) {
  // Cleared before the size check, so a rejected size still removes the old contents.
  quad.Clear();
  if (width <= 0 || height <= 0) return;
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  const unsigned char bgra[4] = {ToByte(color.b), ToByte(color.g), ToByte(color.r),
                                 ToByte(color.a)};
  for (size_t i = 0; i < pixels.size(); i += 4) std::copy(bgra, bgra + 4, pixels.begin() + i);
  QVTexture2D texture;
  renderer.GetTextureManager().LoadTexture(pixels.data(), width, height, texture,
                                           GeneratedTextureParams());
  const QVQuad3D corners = QVQuad3D::Centered(static_cast<float>(width), static_cast<float>(height));
  // The single tile has the same corners as the whole quad, so it covers it completely.
  QVTexturedQuad3D tile(corners);
  tile.AddTexture(texture, coord);
  quad.SetQuad(corners);
  quad.AddTexturedQuad(tile);
}

int QVGraphicsUtils::BytesPerPixel(QVPixelFormatEnum format) {
  switch (format) {
    case kQVPixelFormatRGB:
    case kQVPixelFormatBGR:
      return 3;
    case kQVPixelFormatBGRA:
      return 4;
    case kQVPixelFormatAlpha:
      return 1;
    default:
      // GetSubImage relies on this 0 to reject formats whose rows it cannot measure.
      return 0;
  }
}

std::unique_ptr<unsigned char[]> QVGraphicsUtils::GetSubImage(const unsigned char* pixels,
                                                              int width, int height, int x, int y,
                                                              int cutWidth, int cutHeight,
                                                              QVPixelFormatEnum format) {
  const int bytes = BytesPerPixel(format);
  // Comparing with width - x, rather than adding x and cutWidth, avoids overflow for large
  // arguments; x and y are already known not to be negative here.
  if (!pixels || bytes == 0 || x < 0 || y < 0 || cutWidth <= 0 || cutHeight <= 0 ||
      cutWidth > width - x || cutHeight > height - y) {
    return nullptr;
  }
  const size_t rowBytes = static_cast<size_t>(cutWidth) * bytes;
  const size_t sourceRowBytes = static_cast<size_t>(width) * bytes;
  auto cut = std::make_unique<unsigned char[]>(rowBytes * static_cast<size_t>(cutHeight));
  // The picture's top row is buffer row 0, so the part's top row is buffer row
  // height - (y + cutHeight).
  const size_t firstRow = static_cast<size_t>(height - y - cutHeight);
  // For a picture 10 high, y = 2 and cutHeight = 3 give firstRow 5, so rows 5 to 7 are copied and
  // the two rows below them are left out. Each row is copied separately because the source rows
  // are wider than the cut whenever cutWidth is less than width.
  for (size_t row = 0; row < static_cast<size_t>(cutHeight); ++row) {
    std::memcpy(cut.get() + row * rowBytes,
                pixels + (firstRow + row) * sourceRowBytes + static_cast<size_t>(x) * bytes,
                rowBytes);
  }
  return cut;
}
