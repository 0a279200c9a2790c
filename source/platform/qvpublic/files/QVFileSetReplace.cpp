#include "QVFileSetReplace.h"

#include "QVFaultInjection.h"
#include "QVFileStream.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "detail/QVFileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A commit file names a few temporary files; anything larger is not one of ours.
constexpr size_t kMaxCommitFileBytes = 64 * 1024;

bool IsTargetName(const QVString& name, const std::vector<QVString>& targetNames) {
  for (const QVString& target : targetNames) {
    if (name == target) return true;
  }
  return false;
}

// The target a recorded temporary name stands for; empty when it is none of ours.
QVString TargetOf(const std::string& temporaryName, const std::vector<QVString>& targetNames) {
  for (const QVString& target : targetNames) {
    if (QVStreamUtil::IsReplaceTemporaryName(QVString(temporaryName), target)) return target;
  }
  return QVString();
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool RenameOver(const std::string& temporary, const std::string& target) {
  if (QVFaultInjection::ShouldFail(QVFaultOperation::kFileRename, target)) return false;
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    QV_LOG("QVFileSetReplace: rename '%s' to '%s': %s", temporary.c_str(), target.c_str(),
           std::strerror(errno));
    return false;
  }
  return true;
}

// The renames must be durable before the commit file goes, or a crash could bring back
// old targets with no record left to finish them.
bool RemoveCommitFile(const std::string& commitFile) {
  if (!QVSyncFolderOf(commitFile) ||
      QVFaultInjection::ShouldFail(QVFaultOperation::kFileDelete, commitFile) ||
      (::unlink(commitFile.c_str()) != 0 && errno != ENOENT)) {
    QV_LOG("QVFileSetReplace: cannot remove the commit file '%s'", commitFile.c_str());
    return false;
  }
  return QVSyncFolderOf(commitFile);
}

bool ReadSmallFile(const std::string& path, std::string& text) {
  if (QVFaultInjection::ShouldFail(QVFaultOperation::kStreamOpenRead, path)) return false;
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return false;
  text.resize(kMaxCommitFileBytes + 1);
  text.resize(std::fread(&text[0], 1, text.size(), file));
  const bool ok = !std::ferror(file) && text.size() <= kMaxCommitFileBytes;
  std::fclose(file);
  return ok;
}

}  // namespace

QVFileSetReplace::QVFileSetReplace(const QVPath& commitFile,
                                   const std::vector<QVString>& targetNames)
    : m_commitFile(commitFile), m_folder(commitFile.GetParentQVPath()), m_targetNames(targetNames) {
  // A commit left pending must not name a temporary file this set could take anew.
  CompletePending(m_commitFile, m_targetNames);
}

QVFileSetReplace::~QVFileSetReplace() {
  if (!m_committed) RemoveTemporaries();
}

IQVStream* QVFileSetReplace::Add(const QVPath& target) {
  if (m_committed || !(target.GetParentQVPath() == m_folder) ||
      !IsTargetName(target.GetFileName(), m_targetNames)) {
    QV_LOG("QVFileSetReplace: '%s' is not a file of this set", target.GetUTF8Path().c_str());
    return nullptr;
  }
  std::unique_ptr<QVFileStream> stream = QVFileStream::Open(target, QVFileStream::kReplace);
  if (!stream) return nullptr;
  m_pending.push_back({std::move(stream), target, QVPath()});
  return m_pending.back().stream.get();
}

int QVFileSetReplace::Commit() {
  if (m_pending.empty()) return kAllInPlace;
  if (m_committed) return 0;  // a set commits once
  for (size_t i = 0; i < m_pending.size(); ++i) {
    if (!m_pending[i].stream->HandOverTemporary(m_pending[i].temporary)) {
      return static_cast<int>(i);
    }
  }
  if (!WriteCommitFile()) return static_cast<int>(m_pending.size() - 1);
  m_committed = true;
  for (size_t i = 0; i < m_pending.size(); ++i) {
    if (!RenameOver(m_pending[i].temporary.GetUTF8Path(), m_pending[i].target.GetUTF8Path())) {
      return static_cast<int>(i);
    }
  }
  RemoveCommitFile(m_commitFile.GetUTF8Path());
  return kAllInPlace;
}

bool QVFileSetReplace::WriteCommitFile() {
  std::string text;
  for (const Pending& file : m_pending) text += file.temporary.GetFileName().GetUTF8String() + "\n";
  std::unique_ptr<QVFileStream> stream = QVFileStream::Open(m_commitFile, QVFileStream::kReplace);
  if (stream && stream->Write(text.data(), text.size()) == text.size() && stream->Close()) {
    return true;
  }
  // The rename may have worked while making it durable failed: no record may outlive
  // the temporary files it names, which are removed now.
  ::unlink(m_commitFile.GetUTF8Path().c_str());
  return false;
}

void QVFileSetReplace::RemoveTemporaries() {
  for (const Pending& file : m_pending) {
    if (!file.temporary.IsEmpty()) ::unlink(file.temporary.GetUTF8Path().c_str());
  }
}

bool QVFileSetReplace::CompletePending(const QVPath& commitFile,
                                       const std::vector<QVString>& targetNames) {
  const std::string path = commitFile.GetUTF8Path();
  if (!IsRegularFile(path)) return true;
  std::string text;
  if (!ReadSmallFile(path, text)) {
    QV_LOG("QVFileSetReplace: cannot read the commit file '%s'", path.c_str());
    return false;
  }
  const QVPath folder = commitFile.GetParentQVPath();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string name = text.substr(start, end - start);
    start = end + 1;
    const QVString target = TargetOf(name, targetNames);
    if (target.IsEmpty()) {
      QV_LOG("QVFileSetReplace: '%s' names a file not of its set: '%s'", path.c_str(),
             name.c_str());
      continue;
    }
    const std::string temporary = QVPath(folder).Append(QVString(name)).GetUTF8Path();
    // A recorded file that is gone was put in place before the process ended.
    if (!IsRegularFile(temporary)) continue;
    const std::string targetPath = QVPath(folder).Append(target).GetUTF8Path();
    if (!RenameOver(temporary, targetPath)) return false;
    QV_LOG("QVFileSetReplace: finished the recorded replacement of '%s'", targetPath.c_str());
  }
  return RemoveCommitFile(path);
}
