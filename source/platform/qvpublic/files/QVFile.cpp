/*
 * Answers questions about one path by asking the file system anew each time, mostly through
 * QVFileUtil, so no answer is remembered between calls.
 */
#include "QVFile.h"

#include "QVFileUtil.h"

#include <filesystem>
#include <system_error>

QVFile::QVFile(const QVFile& folder, const QVString& component) : m_path(folder.m_path) {
  m_path.Append(component);
}

bool QVFile::Exists() const { return QVFileUtil::Exists(m_path); }

bool QVFile::IsDirectory() const {
  std::error_code ec;
  // The error_code overload makes a missing or unreachable path give false instead of throwing.
  return !m_path.IsEmpty() && std::filesystem::is_directory(m_path.GetFSPath(), ec);
}

bool QVFile::ParentExists() const {
  const QVPath parent = m_path.GetParentQVPath();
  return !parent.IsEmpty() && QVFileUtil::Exists(parent);
}

uint64_t QVFile::GetSize() const { return QVFileUtil::GetFileSize(m_path); }

QVTime QVFile::GetModificationTime() const {
  return QVFileUtil::GetFileModificationDate(m_path);
}

bool QVFile::Delete() const {
  // A missing path is not a directory, so it takes the DeleteFile branch.
  return IsDirectory() ? QVFileUtil::DeleteDirectory(m_path, false)
                       : QVFileUtil::DeleteFile(m_path);
}
