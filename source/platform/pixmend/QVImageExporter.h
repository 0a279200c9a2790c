// Writing pictures to image files. The factory hands out one exporter per file format it
// knows (format 1: BMP, format 2: JPEG); the exporter takes a description of the pixels and a
// provider of their bytes. Only what the video renderer's snapshot and the screen recorder's
// thumbnails need exists.
#pragma once

#include "PixmendExport.h"

#include "QVPath.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The layout of the pixels handed to an exporter, in this field order.
struct PIXMEND_EXPORT QVImageDescription {
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  // Planes of the picture; only 1 (packed pixels) is known.
  uint32_t m_planeCount = 1;
  uint64_t m_byteSize = 0;
  // Bytes from the start of one row to the start of the next.
  uint32_t m_rowBytes = 0;
  // 0: the first row of the bytes is the top row of the picture.
  uint32_t m_rowOrder = 0;
  // Four bytes a pixel (blue, green, red, alpha) when true, else three (blue, green, red).
  bool m_hasAlpha = true;
  uint32_t m_bitsPerChannel = 8;
};

// Bytes in memory that the caller owns and keeps alive while an export runs.
class PIXMEND_EXPORT QVMemoryDataProvider {
 public:
  QVMemoryDataProvider(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
  const unsigned char* GetData() const { return m_data; }
  size_t GetSize() const { return m_size; }

 private:
  const unsigned char* m_data;
  size_t m_size;
};

class PIXMEND_EXPORT IQVImageExporter {
 public:
  virtual ~IQVImageExporter();
  // Writes the picture to `file` (through a temporary file beside it, so a failure leaves
  // an existing file as it was). False, with the reason logged, when the description does
  // not fit the bytes or the file cannot be written.
  virtual bool Export(const QVImageDescription& description, const QVMemoryDataProvider& data,
                      const QVPath& file) = 0;
};

class PIXMEND_EXPORT IQVImageExporterFactory {
 public:
  enum QVImageFormatEnum : int { kBMP = 1, kJPEG = 2 };
  // JPEG files are written at this quality (1..100).
  static constexpr int kJPEGQuality = 85;

  virtual ~IQVImageExporterFactory();
  // The process-wide factory.
  static IQVImageExporterFactory& GetInstance();
  // The exporter of a format, owned by the factory; null for a format it does not know.
  virtual IQVImageExporter* GetExporter(int format) = 0;
};

// The picture encoded in memory in one of the factory's formats (JPEG for the stage frames
// the web interface shows). False, with the reason logged, for an unknown format or a
// description that does not fit the bytes.
PIXMEND_EXPORT bool QVImageEncodeToMemory(int format, const QVImageDescription& description,
                                          const QVMemoryDataProvider& data,
                                          std::vector<unsigned char>* encoded);
