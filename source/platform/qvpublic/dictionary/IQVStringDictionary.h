// Message key to localised text. Filled with the English defaults that code registers and
// replaced, key by key, by a language pack loaded from a file.
#pragma once

#include "QVPath.h"
#include "QVPublicExport.h"
#include "QVString.h"

class QVPUBLIC_EXPORT IQVStringDictionary {
 public:
  virtual ~IQVStringDictionary();

  // The text of the key; empty for an unknown key.
  virtual QVString GetKeyValue(const QVString& key) const = 0;
  virtual bool HasKey(const QVString& key) const = 0;
  // Sets the key's text, replacing any text it had.
  virtual void RegisterKeyValue(const QVString& key, const QVString& text) = 0;
  // Writes every key and text to the file, in the binary or the text form; replaces an
  // existing file only when the whole dictionary was written. The text form is UTF-8, which
  // cannot carry an unpaired surrogate: a dictionary holding one is refused (false).
  virtual bool WriteToFile(const QVPath& file, bool binary) const = 0;
  // Reads a file of either form (a language pack) and takes over its texts; a file that
  // cannot be read or is malformed changes nothing and gives false.
  virtual bool LoadFromFile(const QVPath& file) = 0;
};
