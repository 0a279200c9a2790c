// Reader of a small INI file: "key = value" lines, optionally under "[section]" headers.
// The whole file is read when the reader is built; lookups never touch the disk again.
//
// Lexical forms (see docs/architecture.md): surrounding blanks of keys and values are
// ignored; keys match without regard to ASCII case; the first occurrence of a key in a
// section wins; lines starting with ";" or "#" are comments; a line without "=" is
// ignored. Booleans are "true"/"false" in any case or "1"/"0". Integers are decimal with
// an optional sign and must fit 32 bits; an unsigned value with a minus sign is taken
// modulo 2^32, as C's strtoul does. A value of the wrong form counts as not found.
#pragma once

#include "TenarecCoreExport.h"

#include "QVPath.h"
#include "QVString.h"

#include <map>
#include <string>

class TENARECCORE_EXPORT QVSimpleIniFileReader {
 public:
  // A file that cannot be read gives a reader that finds nothing.
  explicit QVSimpleIniFileReader(const QVPath& path);
  ~QVSimpleIniFileReader();

  bool IsOpen() const { return m_open; }

  // Each returns whether the key was found in the section with a value of its type, and
  // only then sets `value`. The empty section holds the keys before any header.
  bool GetBoolValForVariable(const QVString& section, const QVString& key, bool& value) const;
  bool GetIntValForVariable(const QVString& section, const QVString& key, int& value) const;
  bool GetUIntValForVariable(const QVString& section, const QVString& key,
                             unsigned& value) const;
  bool GetStringValForVariable(const QVString& section, const QVString& key,
                               QVString& value) const;

 private:
  // The raw value text of a key, or null.
  const std::string* Find(const QVString& section, const QVString& key) const;

  bool m_open = false;
  // Lower-cased "section\nkey" -> value text (UTF-8, trimmed).
  std::map<std::string, std::string> m_values;
};
