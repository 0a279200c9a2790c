/*
 * Opens file and memory streams for callers, copies a stream into a file, and clears away
 * temporaries that unfinished replacing writes left behind. The creating methods differ only in
 * the mode they pass to QVFileStream::Open. The cleanup recognises leftovers by name alone,
 * through the same test that IsReplaceTemporaryName offers, and then checks that each is a regular
 * file.
 */
#include "QVStreamUtil.h"

#include "QVFaultInjection.h"
#include "QVFileStream.h"
#include "QVLogger.h"
#include "QVMemoryStream.h"
#include "detail/QVFileSystem.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Compares bytes, so a name that is not UTF-8 never matches by its replacement characters.
bool IsTemporaryNameOf(const std::string& name, const std::string& target) {
  // For the target "a.txt" the name must start with ".a.txt" and the tag; whatever follows may
  // only be digits.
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

// release() gives up the smart pointer's ownership, so the caller must delete the stream; a failed
// open comes out as null.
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

// Copies the whole stream from its start, wherever the caller had left it, and moves its position
// in doing so.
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
    // Reading nothing before the end is a failure, as is a short write; otherwise a truncated copy
    // would replace the good file.
    if (got == 0 || out->Write(chunk.data(), got) != got) {
      return false;  // `out` is abandoned: the file keeps its old content
    }
  }
  // Close can still fail after every write succeeded, so its result decides the answer.
  return out->Close();
}

bool QVStreamUtil::IsReplaceTemporaryName(const QVString& fileName, const QVString& targetName) {
  return IsTemporaryNameOf(fileName.GetUTF8String(), targetName.GetUTF8String());
}

size_t QVStreamUtil::RemoveStaleReplaceTemporaries(const QVPath& folder,
                                                   const std::vector<QVString>& targetNames) {
  const std::string path = folder.GetUTF8Path();
  DIR* listing = ::opendir(path.c_str());
  if (!listing) {
    return 0;
  }
  std::vector<std::string> targets;
  for (const QVString& target : targetNames) {
    targets.push_back(target.GetUTF8String());
  }
  // Names are gathered first and deleted after the listing is closed, so the folder does not
  // change while readdir walks it.
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    for (const std::string& target : targets) {
      if (IsTemporaryNameOf(entry->d_name, target)) {
        stale.push_back(entry->d_name);
        // One match is enough; without the break, a target given twice would list the same file
        // twice.
        break;
      }
    }
  }
  ::closedir(listing);
  size_t removed = 0;
  for (const std::string& name : stale) {
    const std::string file = path + "/" + name;
    struct stat info {};
    // A folder or another kind of entry is not a file a replacing write left.
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    // The injected fault is asked first, so when it fires unlink is not called and the file stays.
    // Either failure skips only this file and leaves it out of the count.
    if (QVFaultInjection::ShouldFail(QVFaultOperation::kFileDelete, file) ||
        ::unlink(file.c_str()) != 0) {
      QV_LOG("QVStreamUtil: cannot remove the stale temporary file '%s'", file.c_str());
      continue;
    }
    QV_LOG("QVStreamUtil: removed the stale temporary file '%s'", file.c_str());
    ++removed;
  }
  return removed;
}
