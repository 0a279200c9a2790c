// A file-system path. Texts in the Windows form the system is written in are accepted:
// "\" separates components like "/", and a drive path ("C:\...") lands below the
// system root folder (one with a ".." component is refused: the path stays empty). The
// text form always uses "/", also in relative paths that files store, so stored paths read
// the same on every platform.
#pragma once

#include "QVPublicExport.h"
#include "QVString.h"

#include <cstdint>
#include <filesystem>
#include <string>

class QVPUBLIC_EXPORT QVPath {
 public:
  QVPath() = default;
  QVPath(const QVString& text);  // NOLINT: implicit, paths are built from texts everywhere
  QVPath(const char* utf8);      // NOLINT
  QVPath(const std::string& utf8);  // NOLINT
  explicit QVPath(const std::filesystem::path& path);

  // Appends one component; a component holding separators splits there, so
  // Append("swf_components\\MainUI") adds two. Empty pieces are skipped, and an absolute
  // component is still appended below this path rather than replacing it. ".." pieces are
  // kept as given: a relative path read from a file must pass IsRelativePathBelowFolder
  // before it is appended to its folder.
  QVPath& Append(const QVString& component);

  // The containing folder; the empty path for a bare name and for "/". Every value of
  // `parts` gives the containing folder: callers pass all bits set.
  QVPath GetParentQVPath(uint32_t parts = 0xFFFFFFFFu) const;
  // The same; kept under this name for the branding check.
  QVPath GetParentCPPath() const { return GetParentQVPath(); }

  QVString GetPathAsQVString() const { return QVString(m_utf8); }
  QVString GetPathString() const { return QVString(m_utf8); }
  const std::string& GetUTF8Path() const { return m_utf8; }
  std::filesystem::path GetFSPath() const { return std::filesystem::path(m_utf8); }

  // The last component, with and without its extension; the extension has no dot and is
  // empty when the name has none (a leading dot does not start an extension).
  QVString GetFileName() const;
  QVString GetBaseFileName() const;
  QVString GetExtension() const;

  // Whether a relative path read from a file (a manifest, a language pack, a clip list)
  // stays below the folder it is relative to: not empty, not absolute ("/...", "\\...",
  // "C:..."), no ".." component, no NUL.
  static bool IsRelativePathBelowFolder(const QVString& text);

  bool IsEmpty() const { return m_utf8.empty(); }
  bool IsAbsolute() const { return !m_utf8.empty() && m_utf8[0] == '/'; }
  // Usable as a path: not empty and without NUL characters.
  bool IsValid() const;

  bool operator==(const QVPath& o) const { return m_utf8 == o.m_utf8; }
  bool operator!=(const QVPath& o) const { return m_utf8 != o.m_utf8; }
  bool operator<(const QVPath& o) const { return m_utf8 < o.m_utf8; }

 private:
  void Assign(const std::string& utf8);
  std::string m_utf8;  // normalized: "/" separators, no doubled or trailing "/"
};
