// Writing pictures with the image exporter: a BMP read back gives the same pixels, top row
// first; a description that does not fit or a file that cannot be written is refused.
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
  IQVImageExporter& BMP() {
    IQVImageExporter* exporter =
        IQVImageExporterFactory::GetInstance().GetExporter(IQVImageExporterFactory::kBMP);
    EXPECT_NE(exporter, nullptr);
    return *exporter;
  }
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

TEST_F(QVImageExporterTest, RefusesWhatItCannotWrite) {
  EXPECT_EQ(IQVImageExporterFactory::GetInstance().GetExporter(2), nullptr);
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
