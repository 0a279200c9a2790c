/*
 * Opens file streams in the mode each function stands for and passes their ownership to the
 * caller. It also copies a whole stream over a file, and clears away the temporary files that
 * interrupted replacing writes left. The cleaning recognises them by the shared tag, so the naming
 * and the matching have to change together.
 */
#include "QVStreamUtil.h"

#include "QVFileStream.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVMemoryStream.h"
#include "detail/QVFileSystem.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

// Compares bytes, so a name that is not UTF-8 never matches by its replacement characters.
bool IsTemporaryNameOf(const std::string& name, const std::string& target) {
  // For the target "a.mp4" the prefix is ".a.mp4.tmp": ".a.mp4.tmp123" matches, ".a.mp4.tmp1x"
  // does not. An empty target matches nothing.
  const std::string prefix = "." + target + kQVReplaceTemporaryTag;
  if (target.empty() || name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

IQVStream* QVStreamUtil::CreateFileStreamRead(const QVPath& file, int, uint32_t, uint32_t) {
  // release() hands over the raw pointer, which is null when Open gave no stream.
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
  // The source is checked and rewound before the target is opened, so a stream that cannot be read
  // or rewound leaves the file alone.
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
    // A read of 0 before the end counts as a failure, which also keeps a stalled source from
    // looping forever.
    if (got == 0 || out->Write(chunk.data(), got) != got) {
      return false;  // `out` is abandoned: the file keeps its old content
    }
  }
  // Close is what puts the new content in place, so its result decides whether the save succeeded.
  return out->Close();
}

bool QVStreamUtil::IsReplaceTemporaryName(const QVString& fileName, const QVString& targetName) {
  return IsTemporaryNameOf(fileName.GetUTF8String(), targetName.GetUTF8String());
}

size_t QVStreamUtil::RemoveStaleReplaceTemporaries(const QVPath& folder,
                                                   const std::vector<QVString>& targetNames) {
  size_t removed = 0;
  for (const QVString& name : QVFileUtil::GetFileNamesInFolderAtPath(folder, false, false)) {
    // One matching target is enough; with no targets nothing is stale and nothing is removed.
    const bool stale = std::any_of(targetNames.begin(), targetNames.end(),
                                   [&name](const QVString& target) {
                                     return IsReplaceTemporaryName(name, target);
                                   });
    if (!stale) {
      continue;
    }
    // A folder of that name is not a file a replacing write left, and DeleteFile keeps it.
    const QVPath file = QVPath(folder).Append(name);
    // A file that cannot be deleted is logged and left out of the count, and the loop goes on with
    // the rest.
    if (!QVFileUtil::DeleteFile(file)) {
      QV_LOG("QVStreamUtil: cannot remove the stale temporary file '%s'",
             file.GetUTF8Path().c_str());
      continue;
    }
    QV_LOG("QVStreamUtil: removed the stale temporary file '%s'", file.GetUTF8Path().c_str());
    ++removed;
  }
  return removed;
}
