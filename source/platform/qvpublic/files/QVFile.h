// A file or folder named by a path, with the questions callers ask of it. Converts to
// its QVPath, so it can be passed wherever a path is taken.
#pragma once

#include "QVPath.h"
#include "QVPublicExport.h"
#include "QVString.h"
#include "QVTime.h"

#include <cstdint>

class QVPUBLIC_EXPORT QVFile {
 public:
  QVFile() = default;
  QVFile(const QVPath& path) : m_path(path) {}              // NOLINT: implicit by design
  QVFile(const QVString& path) : m_path(path) {}            // NOLINT
  QVFile(const char* path) : m_path(path) {}                // NOLINT
  QVFile(const QVFile& folder, const QVString& component);  // folder, then one component

  QVFile& Append(const QVString& component) {
    m_path.Append(component);
    return *this;
  }

  const QVPath& GetPath() const { return m_path; }
  operator const QVPath&() const { return m_path; }  // NOLINT
  QVString GetPathString() const { return m_path.GetPathString(); }
  QVFile GetParent() const { return QVFile(m_path.GetParentQVPath()); }
  QVString GetFileName() const { return m_path.GetFileName(); }
  QVString GetBaseFileName() const { return m_path.GetBaseFileName(); }
  QVString GetExtension() const { return m_path.GetExtension(); }
  bool IsEmpty() const { return m_path.IsEmpty(); }

  bool Exists() const;
  bool IsDirectory() const;
  bool ParentExists() const;
  // Bytes of a file; for a folder the sum over the files below it; 0 when missing.
  uint64_t GetSize() const;
  QVTime GetModificationTime() const;
  // Deletes the file, or the folder with everything below it; false when nothing was
  // there or it could not be deleted.
  bool Delete() const;

  bool operator==(const QVFile& o) const { return m_path == o.m_path; }
  bool operator!=(const QVFile& o) const { return m_path != o.m_path; }

 private:
  QVPath m_path;
};
