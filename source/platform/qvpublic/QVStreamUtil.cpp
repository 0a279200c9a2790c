#include "QVStreamUtil.h"

#include "QVFileStream.h"
#include "QVMemoryStream.h"

#include <memory>
#include <vector>

IQVStream* QVStreamUtil::CreateFileStreamRead(const QVPath& file, int, uint32_t, uint32_t) {
  return QVFileStream::Open(file, QVFileStream::kRead).release();
}

IQVStream* QVStreamUtil::CreateFileStreamWrite(const QVPath& file, int, uint32_t, uint32_t) {
  return QVFileStream::Open(file, QVFileStream::kWrite).release();
}

IQVStream* QVStreamUtil::CreateFileStreamReplace(const QVPath& file) {
  return QVFileStream::Open(file, QVFileStream::kReplace).release();
}

IQVStream* QVStreamUtil::CreatePrivateFileStreamReplace(const QVPath& file) {
  return QVFileStream::Open(file, QVFileStream::kReplacePrivate).release();
}

IQVStream* QVStreamUtil::CreateMemoryStream() { return new QVMemoryStream(); }

bool QVStreamUtil::SaveReadStreamToFile(IQVStream* stream, const QVPath& file) {
  if (!stream || !stream->CanRead() || !stream->Seek(0, kQVSeekFromStart)) {
    return false;
  }
  std::unique_ptr<QVFileStream> out = QVFileStream::Open(file, QVFileStream::kReplace);
  if (!out) {
    return false;
  }
  std::vector<unsigned char> chunk(64 * 1024);
  while (!stream->IsEOF()) {
    const uint64_t got = stream->Read(chunk.data(), chunk.size());
    if (got == 0 || out->Write(chunk.data(), got) != got) {
      return false;  // `out` is abandoned: the file keeps its old content
    }
  }
  return out->Close();
}
