// Writing pictures with the image exporter: a BMP read back gives the same pixels, top row
// first, a JPEG nearly the same; a description that does not fit or a file that cannot be
// written is refused.
#include "QVImageExporter.h"

#include "QVImage.h"

#include "TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

// Blue-green-red-alpha, top row first: red, green / blue, white.
const std::vector<unsigned char> kTopFirst = {0, 0, 255, 255, 0, 255, 0, 255,
                                              255, 0, 0, 255, 255, 255, 255, 255};

QVImageDescription TwoByTwo() {
  QVImageDescription description;
  description.m_width = 2;
  description.m_height = 2;
  description.m_byteSize = kTopFirst.size();
  description.m_rowBytes = 8;
  return description;
}

class QVImageExporterTest : public qvtest::TestHome {
 protected:
  IQVImageExporter& Exporter(int format) {
    IQVImageExporter* exporter = IQVImageExporterFactory::GetInstance().GetExporter(format);
    EXPECT_NE(exporter, nullptr);
    return *exporter;
  }
  IQVImageExporter& BMP() { return Exporter(IQVImageExporterFactory::kBMP); }
};

TEST_F(QVImageExporterTest, BMPReadsBackTopRowFirst) {
  const auto file = TempDir() / "picture.bmp";
  ASSERT_TRUE(BMP().Export(TwoByTwo(), QVMemoryDataProvider(kTopFirst.data(), kTopFirst.size()),
                           QVPath(file.string())));
  QVImage image(QVPath(file.string()), QVImageDecodeOptions());
  ASSERT_EQ(image.GetWidth(), 2);
  ASSERT_EQ(image.GetHeight(), 2);
  ASSERT_EQ(image.GetBitsPerPixel(), 24);
  const std::vector<unsigned char> expected = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
  EXPECT_EQ(std::vector<unsigned char>(image.GetBuffer(), image.GetBuffer() + 12), expected);
}

TEST_F(QVImageExporterTest, JPEGReadsBackNearlyTheSamePixelsTopRowFirst) {
  // 16 x 8, top half red and bottom half blue, given bottom row first (row order 1) in
  // 24-bit pixels: blocks of one colour survive the compression nearly unchanged.
  constexpr uint32_t kWidth = 16;
  constexpr uint32_t kHeight = 8;
  std::vector<unsigned char> bottomFirst;
  for (uint32_t y = 0; y < kHeight; ++y) {
    const bool top = y >= kHeight / 2;
    for (uint32_t x = 0; x < kWidth; ++x) {
      bottomFirst.insert(bottomFirst.end(), {static_cast<unsigned char>(top ? 0 : 255), 0,
                                             static_cast<unsigned char>(top ? 255 : 0)});
    }
  }
  QVImageDescription description;
  description.m_width = kWidth;
  description.m_height = kHeight;
  description.m_byteSize = bottomFirst.size();
  description.m_rowBytes = kWidth * 3;
  description.m_rowOrder = 1;
  description.m_hasAlpha = false;
  const auto file = TempDir() / "thumbnail.jpg";
  ASSERT_TRUE(Exporter(IQVImageExporterFactory::kJPEG)
                  .Export(description,
                          QVMemoryDataProvider(bottomFirst.data(), bottomFirst.size()),
                          QVPath(file.string())));
  QVImage image(QVPath(file.string()), QVImageDecodeOptions());
  ASSERT_EQ(image.GetWidth(), static_cast<int>(kWidth));
  ASSERT_EQ(image.GetHeight(), static_cast<int>(kHeight));
  ASSERT_EQ(image.GetBitsPerPixel(), 24);
  const unsigned char* topLeft = image.GetBuffer();
  const unsigned char* bottomRight = image.GetBuffer() + (kWidth * kHeight - 1) * 3;
  EXPECT_NEAR(topLeft[2], 255, 8) << "red on top";
  EXPECT_NEAR(topLeft[0], 0, 8);
  EXPECT_NEAR(bottomRight[0], 255, 8) << "blue below";
  EXPECT_NEAR(bottomRight[2], 0, 8);
}

TEST_F(QVImageExporterTest, RefusesWhatItCannotWrite) {
  EXPECT_EQ(IQVImageExporterFactory::GetInstance().GetExporter(3), nullptr);
  QVImageDescription tooLong = TwoByTwo();
  tooLong.m_rowBytes = 16;  // more bytes than the provider holds
  const auto file = TempDir() / "picture.bmp";
  EXPECT_FALSE(BMP().Export(tooLong, QVMemoryDataProvider(kTopFirst.data(), kTopFirst.size()),
                            QVPath(file.string())));
  EXPECT_FALSE(BMP().Export(TwoByTwo(),
                            QVMemoryDataProvider(kTopFirst.data(), kTopFirst.size()),
                            QVPath((TempDir() / "missing" / "picture.bmp").string())));
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
