/*
 * Reads the Windows product name from the registry in two queries, first its size and then its
 * text, and logs failed Windows calls.
 */
#include "WQVOpenGLUtils.h"

#include "QVOpenGLUtils.h"

#include "QVLogger.h"
#include "wingdi.h"
#include "winreg.h"

#include <vector>

QVString GetWindowsProductName() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0,
                    KEY_READ, &key) != ERROR_SUCCESS) {
    QVOpenGLFail("GetWindowsProductName, RegOpenKeyExW() failed.");
  }
  DWORD size = 0;
  DWORD type = 0;
  LSTATUS status = RegQueryValueExW(key, u"ProductName", nullptr, &type, nullptr, &size);
  if (status != ERROR_SUCCESS || size == 0) {
    // Closed before the failure is raised, as nothing later would release the key.
    RegCloseKey(key);
    QVOpenGLFail("GetWindowsProductName, RegQueryValueExW() failed.");
  }
  // The extra zero ends the text even if the stored value lacks a terminator: 20 bytes give 10 + 1
  // elements.
  std::vector<char16_t> text(size / sizeof(char16_t) + 1, u'\0');
  status = RegQueryValueExW(key, u"ProductName", nullptr, &type,
                            reinterpret_cast<BYTE*>(text.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) {
    QVOpenGLFail("GetWindowsProductName, RegQueryValueExW() failed.");
  }
  return QVString(text.data());
}

// Call it straight after the failure, before another Windows call replaces the thread's error
// code.
void LogWin32Error(const char* text) {
  if (gQVLogger.IsLogEnabled()) {
    gQVLogger.Log("%s failed with %d", text, static_cast<int>(GetLastError()));
  }
}
