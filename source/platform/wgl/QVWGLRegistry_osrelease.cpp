// The one registry value the system reads on this platform: the operating system's product
// name, taken from the release file's PRETTY_NAME.
#include "winreg.h"
#include "wingdi.h"

#include "detail/QVWGLSwitches.h"

#include "QVUnicode.h"

#include <cstring>
#include <fstream>
#include <string>

namespace {

// Opening the one known key hands out a fixed handle value, and the query and close calls
// recognise the key by comparing against it. No open keys are tracked, so closing releases nothing
// and the handle still works afterwards.
const char16_t kCurrentVersionKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const HKEY kCurrentVersionHandle = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1F00));

char16_t Fold(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Registry names compare without regard to case.
bool SameName(const char16_t* a, LPCWSTR b) {
  if (!b) {
    return false;
  }
  size_t i = 0;
  for (; a[i] && b[i]; ++i) {
    if (Fold(a[i]) != Fold(b[i])) {
      return false;
    }
  }
  return a[i] == 0 && b[i] == 0;
}

// The first non-empty PRETTY_NAME wins. A file that cannot be opened yields no lines, so the loop
// moves on to the next path, and "Linux" is the answer when neither file gives a name.
std::string ReleaseName() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
      if (line.rfind("PRETTY_NAME=", 0) != 0) {
        continue;
      }
      std::string value = line.substr(std::strlen("PRETTY_NAME="));
      // A lone quote is both the first and the last character, so the length test keeps it from
      // counting as a pair.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      if (!value.empty()) {
        return value;
      }
    }
  }
  return "Linux";
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, HKEY* result) {
  if (!result) {
    return ERROR_INVALID_PARAMETER;
  }
  *result = nullptr;
  // The switch is tested first, so a call for some other key also uses up one of its counts.
  if (qvwgl::ShouldFail("RegOpenKeyExW") || key != HKEY_LOCAL_MACHINE ||
      !SameName(kCurrentVersionKey, subKey)) {
    return ERROR_FILE_NOT_FOUND;
  }
  *result = kCurrentVersionHandle;
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD*, DWORD* type, BYTE* data,
                         DWORD* size) {
  if (key != kCurrentVersionHandle || !SameName(u"ProductName", valueName)) {
    return ERROR_FILE_NOT_FOUND;
  }
  const std::u16string text = QVUTF8ToUTF16(ReleaseName());
  // The size is in bytes and includes the terminating zero: "Linux" needs (5 + 1) * 2 = 12.
  const DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
  if (type) {
    *type = REG_SZ;
  }
  if (!data) {
    if (size) {
      *size = needed;
    }
    return ERROR_SUCCESS;
  }
  if (!size) {
    return ERROR_INVALID_PARAMETER;
  }
  // A short buffer is left untouched, and the caller gets the size to retry with.
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, text.c_str(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  return key == kCurrentVersionHandle ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
