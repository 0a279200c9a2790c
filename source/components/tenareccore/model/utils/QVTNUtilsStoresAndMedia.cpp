// QVTNUtils: the credential stores, stream copies, WAV durations and image loading (any
// picture, and PNG files for the platform's own loader).
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVAssert.h"
#include "QVAudioController.h"
#include "QVFile.h"
#include "QVFileUtil.h"
#include "QVImage.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "QVSystemUtils.h"
#include "QVTNException.h"
#include "QVWAVHeader.h"
#include "QVWAVImporter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Upper limit of CopyStream's buffer; a smaller source gets a buffer of just its own size.
const uint64_t kCopyChunkBytes = 65536;

// The caller of the class sees only the general key "kQVErrorInternal"; which check failed is told
// by the assertion alone, so each condition text should stay distinct.
[[noreturn]] void ThrowInternal(const char* condition) {
  QV_ASSERT_FAILED(condition);
  QVTN_THROW("kQVErrorInternal");
}

// Writes the encrypted store through a temporary file that is private to the user before
// its first byte, then renames it over the old store.
bool WritePrivateFile(IQVStream* content, const QVFile& file) {
  std::unique_ptr<IQVStream> out(QVStreamUtil::CreatePrivateFileStreamReplace(file));
  // The stream's position is wherever its producer left it, so it goes back to the start before
  // the whole content is read.
  if (!out || !content->Seek(0, kQVSeekFromStart)) return false;
  std::vector<unsigned char> bytes(content->GetSize());
  if (content->Read(bytes.data(), bytes.size()) != bytes.size()) return false;
  if (out->Write(bytes.data(), bytes.size()) != bytes.size()) return false;
  // A failed close counts as a failed write, so SetInProtectStore then deletes the store.
  return out->Close();
}

}  // namespace

bool QVTNUtils::SetInProtectStore(const QVFile& file, const QVString& key, const QVString& text) {
  IQVStream* encrypted = nullptr;
  const bool encryptedOK =
      QVSystemUtils::EncryptStringUsingSystemCredentials(text, key.GetUTF8String(), &encrypted);
  // Takes ownership even when the encryption reports failure, so a stream handed back in that case
  // is freed too.
  const std::unique_ptr<IQVStream> holder(encrypted);
  if (encryptedOK && holder && WritePrivateFile(holder.get(), file)) return true;
  QV_LOG("QVTNUtils::SetInProtectStore: cannot store '%s'; the old store is deleted",
         file.GetPathString().GetUTF8String().c_str());
  // A store left from an earlier call would make GetFromProtectStore return the old text as if it
  // were current; with no file it returns an empty string.
  if (QVFileUtil::Exists(file)) QVFileUtil::DeleteFile(file);
  return false;
}

// An unopened file, a failed decryption and a stored empty text all give an empty string, so a
// caller cannot tell them apart.
QVString QVTNUtils::GetFromProtectStore(const QVFile& file, const QVString& key) {
  const std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamRead(file));
  if (!stream) return QVString();
  QVString text;
  if (!QVSystemUtils::DecryptStringUsingSystemCredentials(stream.get(), key.GetUTF8String(),
                                                          text)) {
    // Not `text`, which a failed decryption may have partly filled.
    return QVString();
  }
  return text;
}

// Copies the whole source whatever its position was, and writes at the destination's current
// position. The source must be seekable, as its size is found by going to its end.
void QVTNUtils::CopyStream(IQVStream* destination, IQVStream* source) {
  if (destination == nullptr || source == nullptr || !destination->CanWrite() ||
      !source->CanRead()) {
    ThrowInternal("CopyStream incorrect arguments");
  }
  source->Seek(0, kQVSeekFromEnd);
  const uint64_t size = source->GetPosition();
  source->Seek(0, kQVSeekFromStart);
  // A source of 100 bytes is read through a 100-byte buffer; one of 200000 takes three reads of
  // 65536 and a last one of 3392.
  const uint64_t chunk = std::min(size, kCopyChunkBytes);
  if (chunk == 0) return;  // an empty source: no read could ever reach its end
  std::vector<unsigned char> buffer(chunk);
  while (!source->IsEOF()) {
    const uint64_t got = source->Read(buffer.data(), chunk);
    if (got == 0) break;  // a source that stops short of its size
    // A short write would silently drop the rest of the data.
    if (destination->Write(buffer.data(), got) != got) ThrowInternal("CopyStream write failed");
  }
}

// An empty file, or one that cannot be opened, copies nothing and raises no error; a failed write
// still throws from CopyStream.
void QVTNUtils::CopyStreamFromFile(IQVStream* destination, const QVFile& file) {
  if (QVFileUtil::GetFileSize(file) == 0) return;
  const std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamRead(file));
  if (!stream) return;
  CopyStream(destination, stream.get());
  stream->Close();
}

// The duration is not read from the file but worked out: the bytes between header and footer
// divided by the bytes one second takes. This holds for samples of a fixed size.
int QVTNUtils::GetAudioDurationMS(const QVString& path) {
  std::string extension = QVPath(path).GetExtension().GetUTF8String();
  // "WAV" and "wav" are both taken. The parameter is unsigned char because tolower is undefined
  // for the negative values a plain char may have.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension != "wav") ThrowInternal("file format not implemented");

  QVAudioController controller;
  QVWAVImporter importer(controller, nullptr, nullptr, false);
  const std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamRead(QVPath(path)));
  if (!stream) ThrowInternal("QVStreamUtil::CreateFileStreamRead(wavFile)");
  if (!importer.ReadHeader(stream.get())) ThrowInternal("QVWAVImporter::ReadHeader");
  const uint64_t headerSize = importer.GetHeaderSize();
  const uint64_t footerSize = importer.GetFooterSize();

  stream->Seek(0, kQVSeekFromEnd);
  const uint64_t fileSize = stream->GetPosition();
  QVWAVHeader header;
  if (!ReadWAVEheaderFromStream(stream.get(), header)) ThrowInternal("ReadWAVEheaderFromStream");
  // Either would divide by zero or count bytes the file does not have.
  if (header.sampleRate == 0 || header.numChannels == 0 || header.bitsPerSample == 0) {
    ThrowInternal("sampleRate && numChannels && bitsPerSample");
  }
  // The sizes are unsigned: without this check a file cut short would wrap the subtraction below
  // to a huge number of bytes.
  if (fileSize < headerSize + footerSize) ThrowInternal("fileSize >= headerSize + footerSize");

  const double dataBytes = static_cast<double>(fileSize - headerSize - footerSize);
  // At 48000 Hz, 2 channels and 16 bits a second takes 192000 bytes, so 384000 data bytes last
  // 2000 ms. Starting from a double keeps the product from overflowing an integer.
  const double bytesPerSecond = static_cast<double>(header.sampleRate) * header.numChannels *
                                header.bitsPerSample / 8.0;
  const double durationMS = dataBytes / bytesPerSecond * 1000.0;
  // Only an absurd header gets here; the conversion of a larger value would be undefined.
  if (durationMS >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  // The fraction of a millisecond is dropped, not rounded.
  return static_cast<int>(durationMS);
}

namespace {

// Throws the words for a file that was not read; nothing when it was, or is missing.
void ThrowUnlessRead(QVFileUtil::WholeFile result, const char* notRegularKey,
                     const char* tooLargeKey) {
  // A missing file passes silently, so callers that need the file must notice its absence
  // themselves. A failed read leaves the switch and gets the general key at the end.
  switch (result) {
    case QVFileUtil::WholeFile::kRead:
    case QVFileUtil::WholeFile::kMissing:
      return;
    case QVFileUtil::WholeFile::kNotARegularFile:
      QVTN_THROW(notRegularKey);
    case QVFileUtil::WholeFile::kTooLarge:
      QVTN_THROW(tooLargeKey);
    case QVFileUtil::WholeFile::kFailed:
      break;
  }
  QVTN_THROW("kQVTNFileUnreadable");
}

}  // namespace

QVString QVTNUtils::ReadWholeFile(const QVPath& path, uint64_t maxBytes,
                                  const char* notRegularKey, const char* tooLargeKey) {
  std::string bytes;
  ThrowUnlessRead(QVFileUtil::ReadWholeFile(path, maxBytes, bytes), notRegularKey, tooLargeKey);
  return QVString(bytes);
}

// Gives the same errors as ReadWholeFile without handing back the content. A missing file passes
// here too, so opening it afterwards can still fail.
void QVTNUtils::CheckWholeFile(const QVPath& path, uint64_t maxBytes, const char* notRegularKey,
                               const char* tooLargeKey) {
  ThrowUnlessRead(QVFileUtil::CheckWholeFile(path, maxBytes), notRegularKey, tooLargeKey);
}

// The first path that fails decides the error and the later ones are not looked at. An empty path
// is skipped.
void QVTNUtils::CheckPictureFiles(std::initializer_list<QVString> paths) {
  for (const QVString& path : paths) {
    if (!path.IsEmpty()) {
      CheckWholeFile(QVPath(path), kLargestPictureFileBytes, "kQVTNFileNotRegular",
                     "kQVTNPictureFileTooLarge");
    }
  }
}

void QVTNUtils::LoadImageW(const QVString& path, unsigned char** buffer, unsigned& width,
                           unsigned& height) {
  // Refused in words before the decoder opens it: a pipe would block the thread for good.
  CheckPictureFiles({path});
  // The check above stays outside this try so that its own key reaches the caller instead of the
  // internal error thrown below.
  try {
    QVImage image{QVPath(path), QVImageDecodeOptions()};
    width = static_cast<unsigned>(image.GetWidth());
    height = static_cast<unsigned>(image.GetHeight());
    // A null `buffer` asks for the size only; width and height are already set.
    if (buffer == nullptr) return;
    image.ConvertToDrawBuffer();
    // Size and pixels are taken after the conversion, so both describe the converted buffer. The
    // copy belongs to the caller, who frees it with delete[], as `image` ends with this block.
    const uint32_t size = image.GetBuffSize();
    *buffer = new unsigned char[size];
    std::memcpy(*buffer, image.GetBuffer(), size);
  } catch (const std::exception& e) {
    QV_LOG("QVTNUtils::LoadImageW: %s", e.what());
    ThrowInternal("Gdiplus::Bitmap::FromFile - failed");
  }
}

// Unlike LoadImageW, this hands out the image's own pixels, not a copy, so the caller must not
// free them. Each call decodes again: two calls for one path give two separate buffers.
void QVTNUtils::LoadImagePlatformSpecific(const QVString& path, unsigned char** buffer,
                                          unsigned& width, unsigned& height) {
  std::string extension = path.GetUTF8String();
  // Searching for the slash as well keeps a dot in a folder's name from counting: "/a.b/pic" stops
  // at the slash and has no extension, while "/a/pic.PNG" gives "PNG".
  const size_t dot = extension.find_last_of("./");
  extension = dot == std::string::npos || extension[dot] != '.' ? std::string()
                                                               : extension.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension != "png") {
    ThrowInternal("Only PNG Supported");
  }
  // The decoded pictures stay for the rest of the process: the pixels handed out are
  // never freed by the caller and must not move.
  static std::mutex kept;
  static std::vector<std::unique_ptr<QVImage>> images;
  std::unique_ptr<QVImage> image;
  try {
    image = std::make_unique<QVImage>(QVPath(path), QVImageDecodeOptions());
  } catch (const std::exception& e) {
    QV_LOG("QVTNUtils::LoadImagePlatformSpecific: %s", e.what());
    ThrowInternal("Gdiplus::Bitmap::FromFile - failed");
  }
  width = static_cast<unsigned>(image->GetWidth());
  height = static_cast<unsigned>(image->GetHeight());
  if (buffer == nullptr) {
    // Only the size was wanted, so the picture is not kept and is freed here.
    return;
  }
  // Must come before the pointer is taken, since the pixels handed out are those of the converted
  // picture.
  image->ConvertToDrawBuffer();
  *buffer = image->GetBuffer();
  // Guards only the list, so several threads can decode at the same time.
  std::lock_guard<std::mutex> lock(kept);
  // When the vector grows it moves the pointers, not the images they own, so the pixel addresses
  // given out earlier stay valid.
  images.push_back(std::move(image));
}
