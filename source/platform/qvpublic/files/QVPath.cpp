/*
 * Brings path texts into one stored form, then joins and splits them as plain strings without
 * asking the file system. The constructors that take a text go through Assign, which sends drive
 * paths below the system root. Normalizing keeps ".." components, so they are looked for
 * separately.
 */
#include "QVPath.h"

#include "QVKnownFolders.h"

#include <cctype>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// "C:", "C:\..." and "C:/..." name places on a Windows drive.
bool IsDrivePath(const std::string& text) {
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) &&
         text[1] == ':' && (text.size() == 2 || IsSeparator(text[2]));
}

// Makes every separator "/", folds runs of them and drops a trailing one: "a\\b//c/" becomes
// "a/b/c". A lone "/" stays, since it is the root.
std::string Normalize(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const char s = IsSeparator(c) ? '/' : c;
    if (s == '/' && !out.empty() && out.back() == '/') {
      continue;
    }
    out.push_back(s);
  }
  if (out.size() > 1 && out.back() == '/') {
    out.pop_back();
  }
  return out;
}

// Whether a normalized path has a ".." component, which could climb out of any folder.
bool HasParentComponent(const std::string& normalized) {
  size_t start = 0;
  while (start <= normalized.size()) {
    size_t end = normalized.find('/', start);
    if (end == std::string::npos) {
      end = normalized.size();
    }
    // Compares whole components, so "a/../b" matches while "..a" or "a..b" does not.
    if (normalized.compare(start, end - start, "..") == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

std::string LastComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

QVPath::QVPath(const QVString& text) { Assign(text.GetUTF8String()); }

QVPath::QVPath(const char* utf8) { Assign(utf8 ? std::string(utf8) : std::string()); }

QVPath::QVPath(const std::string& utf8) { Assign(utf8); }

QVPath::QVPath(const std::filesystem::path& path) { Assign(path.string()); }

void QVPath::Assign(const std::string& utf8) {
  if (IsDrivePath(utf8)) {
    // A drive path stays below the system root: one with ".." is refused (left empty).
    const std::string rest = Normalize(utf8.substr(2));
    if (HasParentComponent(rest)) {
      m_utf8.clear();
      return;
    }
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(utf8[0])));
    // The drive letter becomes a folder, in upper case so that "c:" and "C:" lead to the same one.
    // `rest` may start with "/", and the outer Normalize folds the doubled separator: "c:\x" gives
    // the root followed by "/C/x".
    m_utf8 = Normalize(QVSystemRootPath() + "/" + drive + "/" + rest);
    return;
  }
  m_utf8 = Normalize(utf8);
}

QVPath& QVPath::Append(const QVString& component) {
  const std::string piece = Normalize(component.GetUTF8String());
  std::string trimmed = piece;
  while (!trimmed.empty() && trimmed.front() == '/') {
    trimmed.erase(0, 1);
  }
  if (trimmed.empty()) {
    return *this;
  }
  if (m_utf8.empty()) {
    // An empty path takes the piece without a leading "/", so the result stays relative.
    m_utf8 = trimmed;
  } else if (m_utf8 == "/") {
    m_utf8 += trimmed;
  } else {
    m_utf8 += "/" + trimmed;
  }
  return *this;
}

QVPath QVPath::GetParentQVPath(uint32_t /*parts*/) const {
  const size_t slash = m_utf8.rfind('/');
  QVPath parent;
  if (slash == std::string::npos || m_utf8 == "/") {
    return parent;
  }
  // "/a" has its only slash at 0 and gives "/"; "a/b" gives "a".
  parent.m_utf8 = slash == 0 ? std::string("/") : m_utf8.substr(0, slash);
  return parent;
}

QVString QVPath::GetFileName() const {
  return m_utf8 == "/" ? QVString() : QVString(LastComponent(m_utf8));
}

QVString QVPath::GetBaseFileName() const {
  const std::string name = GetFileName().GetUTF8String();
  const size_t dot = name.rfind('.');
  // The last dot counts: "a.tar.gz" gives "a.tar" here and "gz" as the extension, while ".profile"
  // stays whole.
  return QVString(dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
}

QVString QVPath::GetExtension() const {
  const std::string name = GetFileName().GetUTF8String();
  const size_t dot = name.rfind('.');
  return QVString(dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1));
}

bool QVPath::IsRelativePathBelowFolder(const QVString& text) {
  const std::string utf8 = text.GetUTF8String();
  // Tests the raw text, and more strictly than IsDrivePath: "C:name" is refused here although
  // Assign would take it as an ordinary name.
  if (utf8.empty() || utf8.find('\0') != std::string::npos || IsSeparator(utf8[0]) ||
      (utf8.size() >= 2 && utf8[1] == ':')) {
    return false;
  }
  return !HasParentComponent(Normalize(utf8));
}

bool QVPath::IsValid() const {
  return !m_utf8.empty() && m_utf8.find('\0') == std::string::npos;
}
