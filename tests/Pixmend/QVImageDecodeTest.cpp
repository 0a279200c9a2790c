// Decoding image files into QVImage and the drawing layout: pixels land blue-green-red
// (-alpha), top row first, whatever order the file stores its rows in.
#include "QVImage.h"

#include "ImageBytes.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvtest::RGBA;

// Top row red, green; bottom row blue, white (alpha as given).
const std::vector<RGBA> kPixels = {
    {255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 64}, {255, 255, 255, 0}};

// The image's pixels as blue-green-red-alpha bytes.
std::vector<uint8_t> ExpectedBGRA(bool keepAlpha) {
  std::vector<uint8_t> bytes;
  for (const RGBA& p : kPixels) {
    bytes.insert(bytes.end(), {p[2], p[1], p[0], keepAlpha ? p[3] : uint8_t{255}});
  }
  return bytes;
}

class QVImageDecodeTest : public qvtest::TestHome {
 protected:
  QVPath Write(const std::string& name, const std::string& bytes) {
    const auto path = TempDir() / name;
    qvtest::WriteFileBytes(path, bytes);
    return QVPath(path.string());
  }
};

TEST_F(QVImageDecodeTest, BitmapDecodesTo24BitRowsTopFirstAndDrawsOpaque) {
  QVImage image(Write("two.bmp", qvtest::Bmp24(2, kPixels)), QVImageDecodeOptions());
  EXPECT_EQ(image.GetWidth(), 2);
  EXPECT_EQ(image.GetHeight(), 2);
  EXPECT_EQ(image.GetBitsPerPixel(), 24);
  EXPECT_FALSE(image.HasTransparency());
  // Top-left pixel red, in blue-green-red order.
  EXPECT_EQ(image.GetBuffer()[0], 0);
  EXPECT_EQ(image.GetBuffer()[2], 255);

  image.ConvertToDrawBuffer();
  ASSERT_EQ(image.GetBitsPerPixel(), 32);
  ASSERT_EQ(image.GetBuffSize(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(image.GetBuffer(), image.GetBuffer() + 16), ExpectedBGRA(false));
}

TEST_F(QVImageDecodeTest, AlphaIsKeptAndDrawingLayoutIsTheSame) {
  QVImage image(Write("two.tga", qvtest::Tga32(2, kPixels)), QVImageDecodeOptions());
  EXPECT_EQ(image.GetBitsPerPixel(), 32);
  EXPECT_TRUE(image.HasTransparency());
  image.ConvertToDrawBuffer();
  ASSERT_EQ(image.GetBuffSize(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(image.GetBuffer(), image.GetBuffer() + 16), ExpectedBGRA(true));
}

TEST_F(QVImageDecodeTest, FilesThatDoNotDecodeThrowWithThePath) {
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"text.png", "not an image"},
           {"cut.bmp", qvtest::Bmp24(2, kPixels).substr(0, 40)},
           {"no_rows.bmp", qvtest::Bmp24(2, {})},
           {"rows_beyond_the_file.bmp", [] {
              // 7 columns and 3997701 rows claimed by a file of one row.
              std::string file = qvtest::Bmp24(7, std::vector<RGBA>(7));
              file.replace(22, 4, std::string("\x05\0\x3D\0", 4));
              return file;
            }()}}) {
    const QVPath path = Write(name, bytes);
    try {
      QVImage image(path, QVImageDecodeOptions());
      ADD_FAILURE() << name << " decoded";
    } catch (const QVException& e) {
      EXPECT_NE(e.GetReason().GetUTF8String().find(name), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(QVImage(QVPath((TempDir() / "missing.png").string()), QVImageDecodeOptions()),
               QVException);
}

}  // namespace
