// The system's reads and writes of registry values, over the registry functions of the
// Windows layer (winreg.h): HKEY_LOCAL_MACHINE for what the installation chose,
// HKEY_CURRENT_USER for what the user chose. Names compare without regard to case.
#pragma once

#include "QVPublicExport.h"
#include "QVString.h"

#include <cstdint>

struct HKEY__;
using HKEY = HKEY__*;

class QVPUBLIC_EXPORT QVRegistryUtils {
 public:
  QVRegistryUtils() = delete;

  // An existing key below `root`, opened for reading; null when it is missing.
  static HKEY OpenKeyReadOnly(HKEY root, const QVString& path);
  // The key below `root`, made when it is missing, opened for reading and writing; null
  // when it could not be made.
  static HKEY CreateKey(HKEY root, const QVString& path);
  static void CloseKey(HKEY key);

  // False, with `value` untouched, when the value is missing or of another type.
  static bool ReadString(HKEY key, const QVString& name, QVString& value);
  static bool ReadDWORD(HKEY key, const QVString& name, uint32_t& value);
  // False when the key was opened read-only or its file could not be written; the old file
  // then stays as it was.
  static bool WriteString(HKEY key, const QVString& name, const QVString& value);
  static bool WriteDWORD(HKEY key, const QVString& name, uint32_t value);
};
