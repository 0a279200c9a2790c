/*
 * Logs the imaging, media and display devices that are present. Each class gets a heading, and
 * each device its registry properties, driver texts and driver date. The tables below drive the
 * loops, so a new row adds a class or a line. A value that cannot be read is left out and the
 * listing goes on.
 */
#include "WQVTNLogger.h"

#include "devguid.h"
#include "setupapi.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct DeviceClass {
  const char* name;
  GUID guid;
};

const DeviceClass kDeviceClasses[] = {
    {"GUID_DEVCLASS_IMAGE", GUID_DEVCLASS_IMAGE},
    {"GUID_DEVCLASS_MEDIA", GUID_DEVCLASS_MEDIA},
    {"GUID_DEVCLASS_DISPLAY", GUID_DEVCLASS_DISPLAY},
};

struct PropertyLine {
  const char* label;
  DWORD property;
};

const PropertyLine kPropertyLines[] = {
    {"friendly name: ", SPDRP_FRIENDLYNAME},
    {"description: ", SPDRP_DEVICEDESC},
    {"manufacturer: ", SPDRP_MFG},
    {"driver: ", SPDRP_DRIVER},
};

struct DriverLine {
  const char* label;
  const char16_t* value;
};

const DriverLine kDriverLines[] = {
    {"driver version: ", u"DriverVersion"},
    {"driver desc: ", u"DriverDesc"},
    {"driver provider: ", u"ProviderName"},
};

// The driver key with the access the log needs; the caller closes it.
HKEY OpenDriverKey(HDEVINFO devices, SP_DEVINFO_DATA* device) {
  const HKEY key = SetupDiOpenDevRegKey(devices, device, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
  // The call reports failure as INVALID_HANDLE_VALUE, not null; mapping it to null lets callers
  // simply test the key.
  return key == static_cast<HKEY>(INVALID_HANDLE_VALUE) ? nullptr : key;
}

// "dd-mm-yyyy hh:mm:ssZ" of a FILETIME (100-ns units since 1601), in UTC.
std::string FormatDriverDate(uint64_t fileTime) {
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
  // Dividing by 10000000 turns 100-ns units into seconds: 116444736000000000 becomes 11644473600,
  // and the subtraction leaves 0, printed as 01-01-1970 00:00:00Z.
  const time_t seconds =
      static_cast<time_t>(static_cast<int64_t>(fileTime / 10000000) - kSecondsFrom1601To1970);
  struct tm utc {};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02dZ", utc.tm_mday,
                utc.tm_mon + 1, utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

}  // namespace

void WQVTNLogger::LogDeviceInfo() {
  for (const DeviceClass& deviceClass : kDeviceClasses) {
    const HDEVINFO devices = SetupDiGetClassDevsW(&deviceClass.guid, nullptr, nullptr,
                                                  DIGCF_PRESENT);
    WriteLine(std::string("TYPE: ") + deviceClass.name);
    // The heading is already written, so a class whose device list cannot be obtained still shows
    // in the log.
    if (devices == INVALID_HANDLE_VALUE) {
      continue;
    }
    SP_DEVINFO_DATA device{};
    // SetupDiEnumDeviceInfo fails unless cbSize holds the structure's size beforehand.
    device.cbSize = sizeof(SP_DEVINFO_DATA);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
      for (const PropertyLine& line : kPropertyLines) {
        DWORD size = 0;
        // This call passes no buffer, only to learn the size, so failing with
        // ERROR_INSUFFICIENT_BUFFER is the expected result; any other outcome skips the property.
        if (SetupDiGetDeviceRegistryPropertyW(devices, &device, line.property, nullptr, nullptr,
                                              0, &size) ||
            GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
          continue;
        }
        // As many wide characters as bytes, zeroed, so the text always ends in a zero.
        std::vector<char16_t> text(size + 1, u'\0');
        if (SetupDiGetDeviceRegistryPropertyW(devices, &device, line.property, nullptr,
                                              reinterpret_cast<BYTE*>(text.data()), size,
                                              nullptr)) {
          WriteLine(line.label, text.data());
        }
      }
      for (const DriverLine& line : kDriverLines) {
        const HKEY key = OpenDriverKey(devices, &device);
        if (!key) {
          continue;
        }
        DWORD size = 0;
        if (RegQueryValueExW(key, line.value, nullptr, nullptr, nullptr, &size) ==
            ERROR_SUCCESS) {
          // The size is in bytes: 10 bytes make 5 characters, and the sixth, zeroed one ends the
          // text even if the registry value has no terminator.
          std::vector<char16_t> text(size / sizeof(char16_t) + 1, u'\0');
          if (RegQueryValueExW(key, line.value, nullptr, nullptr,
                               reinterpret_cast<BYTE*>(text.data()), &size) == ERROR_SUCCESS) {
            WriteLine(line.label, text.data());
          }
        }
        // Reached whether or not the value was read, so each key opened in this loop is closed
        // before the next is opened.
        RegCloseKey(key);
      }
      if (const HKEY key = OpenDriverKey(devices, &device)) {
        uint64_t fileTime = 0;
        // Tells the query that 8 bytes are available; a longer value makes it fail, and no date is
        // written.
        DWORD size = sizeof fileTime;
        if (RegQueryValueExW(key, u"DriverDateData", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(&fileTime), &size) == ERROR_SUCCESS) {
          WriteLine("driver date: " + FormatDriverDate(fileTime));
        }
        RegCloseKey(key);
      }
      // Two empty lines separate one device from the next.
      WriteLine(std::string());
      WriteLine(std::string());
    }
    // The list must be released once per class; the early continue above skips this only when
    // there is no list.
    SetupDiDestroyDeviceInfoList(devices);
  }
}

// The logger is not kept here, so deleting it falls to the caller.
QVTNLogger* QVTNLoggerCreate() { return new WQVTNLogger; }
