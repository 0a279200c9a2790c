// The settings file "qvtn.ini" of the installation's resources folder, read once by each
// project context: every known key with its type, and whether it was present.
#pragma once

#include "TenarecCoreExport.h"

#include "QVString.h"

#include <map>
#include <string>
#include <variant>

class TENARECCORE_EXPORT QVTNSettingsIni {
 public:
  QVTNSettingsIni();
  virtual ~QVTNSettingsIni();

  // False when the file does not exist. Throws QVTNException "kQVTNExceptionIniFileError"
  // when it exists without a readable PRESENTATION_FPS.
  bool Read();

  // When the key was present with a value of its type, copies it into `target` and
  // returns true; otherwise leaves `target` alone.
  bool Apply(const char* key, bool& target) const;
  bool Apply(const char* key, int& target) const;
  bool Apply(const char* key, unsigned& target) const;
  bool Apply(const char* key, QVString& target) const;
  bool IsPresent(const char* key) const;

  // The number of keys the file may hold.
  static size_t KeyCount();

 private:
  using Value = std::variant<bool, int, unsigned, QVString>;
  template <class T>
  bool ApplyValue(const char* key, T& target) const;

  std::map<std::string, Value> m_present;
};
