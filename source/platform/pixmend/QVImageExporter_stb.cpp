// Image files written with stb_image_write.
#include "QVImageExporter.h"

#include "detail/QVJPEGEncoder.h"

#include "IQVStream.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"

#include <stb_image_write.h>

#include <cstdint>
#include <memory>
#include <vector>

// Turns a rendered frame in memory into a BMP or JPEG, either written to disk or handed back as
// bytes. The factory maps a format code to an exporter. The shared base checks the description
// against the pixel buffer, repacks the rows top-down as red-green-blue and passes them to the
// subclass's Encode, which appends the finished picture to a vector. Export then writes that
// vector to a file, while QVImageEncodeToMemory stops at the vector. The exporters keep nothing
// between calls but their log name.
IQVImageExporter::~IQVImageExporter() = default;
IQVImageExporterFactory::~IQVImageExporterFactory() = default;

namespace {

// Guards the copy loop in EncodeToMemory, which reads through raw pointers with no checks of its
// own.
bool DescriptionFitsData(const QVImageDescription& d, const QVMemoryDataProvider& data) {
  const uint64_t bytesPerPixel = d.m_hasAlpha ? 4 : 3;
  // Zero sizes must be turned away before the sum below, where m_height - 1 would wrap.
  if (d.m_width == 0 || d.m_height == 0 || d.m_planeCount != 1 || d.m_bitsPerChannel != 8 ||
      d.m_width > 0x7FFF || d.m_height > 0x7FFF) {
    return false;
  }
  if (d.m_rowBytes < d.m_width * bytesPerPixel) return false;
  // The last row need not carry padding: a 3x2 picture with alpha and 16-byte rows needs 16 * 1 +
  // 3 * 4 = 28 bytes, not 32.
  const uint64_t needed = static_cast<uint64_t>(d.m_rowBytes) * (d.m_height - 1) +
                          d.m_width * bytesPerPixel;
  return data.GetData() != nullptr && d.m_byteSize >= needed && data.GetSize() >= needed;
}

// Write callback for stb, which may deliver one picture in many pieces, so each piece goes to the
// end of the vector passed as context.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// Both formats take 24-bit pictures: the alpha of a rendered frame says nothing about the
// picture. A subclass encodes red-green-blue rows, top row first, with stb_image_write.
class QVStbExporter : public IQVImageExporter {
 public:
  explicit QVStbExporter(const char* name) : m_name(name) {}

  bool Export(const QVImageDescription& d, const QVMemoryDataProvider& data,
              const QVPath& file) override {
    std::vector<unsigned char> encoded;
    if (!EncodeToMemory(d, data, file.GetUTF8Path().c_str(), &encoded)) {
      return false;
    }
    std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamReplace(file));
    // The order matters: Close runs only after every byte was taken, and the export counts as done
    // only when Close succeeds too.
    if (!stream || stream->Write(encoded.data(), encoded.size()) != encoded.size() ||
        !stream->Close()) {
      QV_LOG("%s: cannot write '%s'", m_name, file.GetUTF8Path().c_str());
      return false;
    }
    return true;
  }

  // `target` names the picture's destination in the log.
  bool EncodeToMemory(const QVImageDescription& d, const QVMemoryDataProvider& data,
                      const char* target, std::vector<unsigned char>* encoded) {
    if (!DescriptionFitsData(d, data)) {
      QV_LOG("%s: the description does not fit the pixels for '%s'", m_name, target);
      return false;
    }
    const uint32_t bytesPerPixel = d.m_hasAlpha ? 4 : 3;
    std::vector<unsigned char> rgb(static_cast<size_t>(d.m_width) * d.m_height * 3);
    for (uint32_t y = 0; y < d.m_height; ++y) {
      // Any row order other than 0 is read bottom-up: with height 4, output row 0 comes from
      // source row 3.
      const uint32_t sourceRow = d.m_rowOrder == 0 ? y : d.m_height - 1 - y;
      // Source rows advance by m_rowBytes, padding included, while the target rows are packed at
      // width * 3.
      const unsigned char* from = data.GetData() + static_cast<size_t>(sourceRow) * d.m_rowBytes;
      unsigned char* to = rgb.data() + static_cast<size_t>(y) * d.m_width * 3;
      for (uint32_t x = 0; x < d.m_width; ++x, from += bytesPerPixel, to += 3) {
        // The source stores blue, green, red; a fourth byte, if present, is stepped over by
        // bytesPerPixel.
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
      }
    }
    // The encoders append, so bytes left from an earlier use of the vector must go first.
    encoded->clear();
    if (Encode(static_cast<int>(d.m_width), static_cast<int>(d.m_height), rgb.data(),
               encoded) == 0) {
      QV_LOG("%s: encoding failed for '%s'", m_name, target);
      return false;
    }
    return true;
  }

 protected:
  // stb_image_write's result: 0 on failure.
  virtual int Encode(int width, int height, const unsigned char* rgb,
                     std::vector<unsigned char>* encoded) = 0;

 private:
  const char* m_name;
};

// The widest-read form, for the video renderer's snapshot.
class QVBMPExporter final : public QVStbExporter {
 public:
  QVBMPExporter() : QVStbExporter("QVBMPExporter") {}

 protected:
  int Encode(int width, int height, const unsigned char* rgb,
             std::vector<unsigned char>* encoded) override {
    return stbi_write_bmp_to_func(AppendBytes, encoded, width, height, 3, rgb);
  }
};

// Small files for thumbnails (the screen recorder's chapter pictures) and the stage pictures
// the web interface polls, through libjpeg-turbo.
class QVJPEGExporter final : public QVStbExporter {
 public:
  QVJPEGExporter() : QVStbExporter("QVJPEGExporter") {}

 protected:
  int Encode(int width, int height, const unsigned char* rgb,
             std::vector<unsigned char>* encoded) override {
    return pixmend::EncodeJPEG(width, height, rgb, IQVImageExporterFactory::kJPEGQuality, encoded)
               ? 1
               : 0;
  }
};

// The exporters are members, so callers get borrowed pointers that they must not delete; an
// unknown format gives null.
class QVImageExporterFactoryImpl final : public IQVImageExporterFactory {
 public:
  IQVImageExporter* GetExporter(int format) override {
    switch (format) {
      case kBMP:
        return &m_bmp;
      case kJPEG:
        return &m_jpeg;
      default:
        return nullptr;
    }
  }

 private:
  QVBMPExporter m_bmp;
  QVJPEGExporter m_jpeg;
};

// Built on first use and shared by both public entry points.
QVImageExporterFactoryImpl& GetFactory() {
  static QVImageExporterFactoryImpl factory;
  return factory;
}

}  // namespace

bool QVImageEncodeToMemory(int format, const QVImageDescription& description,
                           const QVMemoryDataProvider& data, std::vector<unsigned char>* encoded) {
  // The downcast holds because both exporters derive from QVStbExporter; a format with another
  // base would break it. Null stays null, so an unknown format ends as false.
  auto* exporter = static_cast<QVStbExporter*>(GetFactory().GetExporter(format));
  return exporter && encoded && exporter->EncodeToMemory(description, data, "memory", encoded);
}

IQVImageExporterFactory& IQVImageExporterFactory::GetInstance() { return GetFactory(); }
