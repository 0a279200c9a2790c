// A usage-statistics library for the tests: the six entries the client looks up (without
// "LumetrixTerminate" when built with LUMETRIX_WITHOUT_TERMINATE), each recording its call
// in a log the test reads through LumetrixTestCallLog.
#include <cstdint>
#include <cstdio>
#include <string>

// C linkage keeps the names unmangled, so dlsym finds them as written; default visibility exports
// them even in a build that hides symbols.
#define LUMETRIX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Belongs to the loaded copy of the library and is never cleared, so it lasts until the last
// handle is closed.
std::string gLog;

std::string Narrow(const char* text) { return text ? text : "(null)"; }

// Each code unit from 0x80 up becomes one '?', so a surrogate pair gives two.
std::string Wide(const char16_t* text) {
  if (!text) {
    return "(null)";
  }
  std::string out;
  for (; *text; ++text) {
    out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  }
  return out;
}

// What %p prints for null varies between C libraries, so null is spelled out here.
std::string Pointer(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", pointer);
  return pointer ? text : "(null)";
}

}  // namespace

LUMETRIX_EXPORT void LumetrixInitializeW(const char* code, const char* name, const char* version,
                                         const char* build, const char* language, int startMode,
                                         void* owner, const char16_t* folder, const char* suite) {
  gLog += "InitializeW(" + Narrow(code) + ", " + Narrow(name) + ", " + Narrow(version) + ", " +
          Narrow(build) + ", " + Narrow(language) + ", " + std::to_string(startMode) + ", " +
          Pointer(owner) + ", " + Wide(folder) + ", " + Narrow(suite) + ")\n";
}

LUMETRIX_EXPORT void LumetrixSetProductDisplayNameW(int number, const char16_t** names) {
  gLog += "SetProductDisplayNameW(" + std::to_string(number) + ", " + Pointer(names) + ")\n";
}

#ifndef LUMETRIX_WITHOUT_TERMINATE
LUMETRIX_EXPORT void LumetrixTerminate() { gLog += "Terminate()\n"; }
#endif

// The address of a static is never null and stays the same between calls. This call is not logged.
LUMETRIX_EXPORT void* LumetrixGetLogHandle() {
  static int handle;
  return &handle;
}

LUMETRIX_EXPORT void LumetrixDisplayOptInOutDialog(void* owner) {
  gLog += "DisplayOptInOutDialog(" + Pointer(owner) + ")\n";
}

LUMETRIX_EXPORT void LumetrixEnableCrashDetection(bool enabled) {
  gLog += "EnableCrashDetection(" + std::to_string(enabled) + ")\n";
}

// The pointer holds only until the next logged call, which may move the text, so the test copies
// it at once.
LUMETRIX_EXPORT const char* LumetrixTestCallLog() { return gLog.c_str(); }
