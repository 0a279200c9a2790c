// Read-only registry keys that live in memory, for stand-ins of other Windows libraries
// whose keys are answered from elsewhere than the registry files (the device layer's driver
// keys). RegQueryValueExW reads such a key and RegCloseKey ends it; writes and keys below it
// are refused.
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"
#include "winreg.h"

#include <string>
#include <vector>

struct QVWin32MemoryValue {
  std::u16string name;
  DWORD type = REG_SZ;
  std::vector<BYTE> data;  // as RegQueryValueExW hands it out (REG_SZ with its zero)
};

// A REG_SZ value of `text`.
QVWIN32_EXPORT QVWin32MemoryValue QVWin32MemoryText(const std::u16string& name,
                                                    const std::u16string& text);
// A new open key; `description` names it in the call log.
QVWIN32_EXPORT HKEY QVWin32OpenMemoryKey(const std::string& description,
                                         std::vector<QVWin32MemoryValue> values);
