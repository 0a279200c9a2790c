/*
 * Starts, holds back and stops a usage-statistics library that is loaded at run time, so the
 * program runs without it. BeaconryStart checks its arguments, settles the folder and suite
 * version, then reads the policy and opt-in from the registry. It either loads and initializes the
 * library at once or keeps a copy of the arguments. BeaconryShowOptInDialog carries out such a
 * kept start before it opens the dialog. The calls share process-wide variables without a lock, so
 * they belong on one thread.
 */
#include "Beaconry.h"

#include "QVUnicode.h"

#include "winreg.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using InitializeFunction = void (*)(const char*, const char*, const char*, const char*,
                                    const char*, int, HWND, const WCHAR*, const char*);
using SetProductDisplayNameFunction = void (*)(int, const WCHAR**);
using TerminateFunction = void (*)();
using GetLogHandleFunction = void* (*)();
using DisplayOptInOutDialogFunction = void (*)(HWND);
using EnableCrashDetectionFunction = void (*)(bool);
using EnumProcessModulesFunction = BOOL (*)(HANDLE, HMODULE*, DWORD, DWORD*);
using GetModuleFileNameExFunction = DWORD (*)(HANDLE, HMODULE, LPWSTR, DWORD);

constexpr int kNotLoadable = -1;
constexpr int kNoProgramFolder = -2;
constexpr int kFolderNotUTF8 = -3;
constexpr int kNoProductCode = -4;
constexpr int kNoProductName = -5;
constexpr int kDisplayNameNumber = 5;
// The one suite version text that is replaced by its successor's.
constexpr const char* kOlderSuiteVersion = "Tesselo8";
constexpr const char* kSuccessorSuiteVersion = "Tesselo9";
constexpr const char16_t* kLibraryName = u"\\Lumetrix.dll";

// Owns copies of the start's texts, since the caller's pointers need not last until the dialog is
// asked for. The optional keeps a null text apart from an empty one.
struct BeaconryPendingStart {
  std::optional<std::string> productCode;
  std::optional<std::string> productName;
  std::optional<std::string> version;
  std::optional<std::string> build;
  std::optional<std::string> language;
  int startMode = 0;
};

struct Library {
  HMODULE module = nullptr;
  InitializeFunction initialize = nullptr;
  SetProductDisplayNameFunction setProductDisplayName = nullptr;
  TerminateFunction terminate = nullptr;
  GetLogHandleFunction getLogHandle = nullptr;
  DisplayOptInOutDialogFunction displayOptInOutDialog = nullptr;
  EnableCrashDetectionFunction enableCrashDetection = nullptr;
};

// The client's process-wide state.
std::u16string gProgramFolder;
std::string gSuiteVersion;
int gDisplayNameNumber = kDisplayNameNumber;
std::vector<std::u16string> gDisplayNames;  // stays empty in the system
Library gLibrary;
int gStartMode = 0;
bool gCrashDetection = false;
// Set while a start is held back; cleared once the dialog has carried it out, or by BeaconryStop.
std::unique_ptr<BeaconryPendingStart> gPending;

std::optional<std::string> Copy(const char* text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

// The pointer belongs to the optional and lasts only as long as its text is unchanged.
const char* Text(const std::optional<std::string>& text) {
  return text ? text->c_str() : nullptr;
}

// A 32-bit value, or -1 when the key or the value is missing.
int ReadNumber(HKEY root, const std::u16string& path, const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return -1;
  }
  DWORD type = 0;
  DWORD value = 0;
  // Room for four bytes: a longer value makes the query fail, and a four-byte value of another
  // type is turned down by the type check below. Both give -1.
  DWORD size = sizeof(value);
  const LSTATUS status =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_DWORD ? static_cast<int>(value) : -1;
}

// The folder of the running program through the process-status library, without the
// separator; false when it cannot be found.
bool ProgramFolder(std::u16string* folder) {
  HMODULE psapi = LoadLibraryW(u"PSAPI.DLL");
  if (!psapi) {
    return false;
  }
  const auto enumModules =
      reinterpret_cast<EnumProcessModulesFunction>(GetProcAddress(psapi, "EnumProcessModules"));
  const auto moduleFileName =
      reinterpret_cast<GetModuleFileNameExFunction>(GetProcAddress(psapi, "GetModuleFileNameExW"));
  bool found = false;
  HMODULE program = nullptr;
  DWORD needed = 0;
  WCHAR path[4096] = {};
  // There is room for one module handle, and the first module of a process is its executable, so
  // the path is the program's own.
  if (enumModules && moduleFileName &&
      enumModules(GetCurrentProcess(), &program, sizeof(program), &needed) &&
      moduleFileName(GetCurrentProcess(), program, path, 4096) > 0) {
    // The path is cut after its last separator; the file system's is '/'.
    const std::u16string full(path);
    // For example, "C:\App\prog.exe" gives "C:\App". A path without a separator leaves the result
    // false.
    const size_t last = full.find_last_of(u"\\/");
    if (last != std::u16string::npos) {
      *folder = full.substr(0, last);
      found = true;
    }
  }
  FreeLibrary(psapi);
  return found;
}

// Clears the entry pointers together with the module, because they point into the library's code
// and the other functions test them to see whether it is loaded.
void Unload() {
  if (gLibrary.module) {
    FreeLibrary(gLibrary.module);
  }
  gLibrary = Library();
}

template <typename Function>
bool Resolve(HMODULE module, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(GetProcAddress(module, name));
  return *function != nullptr;
}

// Loads the library from the kept folder, else the program's, and resolves all six entries.
bool Load() {
  // The library name begins with a separator, so the kept folder must not end in one;
  // BeaconryStart strips it.
  gLibrary.module = LoadLibraryW((gProgramFolder + kLibraryName).c_str());
  if (!gLibrary.module) {
    std::u16string programFolder;
    if (!ProgramFolder(&programFolder)) {
      return false;
    }
    // The fallback folder serves this load alone; gProgramFolder keeps its value and is what
    // Initialize passes on.
    gLibrary.module = LoadLibraryW((programFolder + kLibraryName).c_str());
    if (!gLibrary.module) {
      return false;
    }
  }
  const HMODULE module = gLibrary.module;
  // Stops at the first missing entry. A library that lacks one is unloaded as a whole, so after
  // Load either all six pointers are set or none is.
  const bool complete =
      Resolve(module, "LumetrixInitializeW", &gLibrary.initialize) &&
      Resolve(module, "LumetrixSetProductDisplayNameW", &gLibrary.setProductDisplayName) &&
      Resolve(module, "LumetrixTerminate", &gLibrary.terminate) &&
      Resolve(module, "LumetrixGetLogHandle", &gLibrary.getLogHandle) &&
      Resolve(module, "LumetrixDisplayOptInOutDialog", &gLibrary.displayOptInOutDialog) &&
      Resolve(module, "LumetrixEnableCrashDetection", &gLibrary.enableCrashDetection);
  if (!complete) {
    Unload();
  }
  return complete;
}

void PassProductDisplayNames() {
  if (!gLibrary.setProductDisplayName) {
    return;
  }
  if (gDisplayNames.empty()) {
    gLibrary.setProductDisplayName(kDisplayNameNumber, nullptr);
    return;
  }
  // The pointer array refers to the text of these copies, so they must stay unchanged and alive
  // until the call below returns.
  std::vector<std::u16string> copies = gDisplayNames;
  std::vector<const WCHAR*> names;
  for (const auto& name : copies) {
    names.push_back(name.c_str());
  }
  gLibrary.setProductDisplayName(gDisplayNameNumber, names.data());
}

// Needs a successful Load first, as two of the entries are called without a test. The display
// names and the crash-detection choice are handed over before the library is initialized.
void Initialize(const char* productCode, const char* productName, const char* version,
                const char* build, const char* language, int startMode, HWND owner) {
  PassProductDisplayNames();
  gLibrary.enableCrashDetection(gCrashDetection);
  gLibrary.initialize(productCode, productName, version, build, language, startMode, owner,
                      gProgramFolder.c_str(), gSuiteVersion.c_str());
}

}  // namespace

// The result 0 also covers a start that was held back, so it does not prove that the library is
// loaded. The two product texts are checked before any shared state changes.
int BeaconryStart(const char* productCode, const char* productName, const char* version,
                  const char* build, const char* language, int startMode, HWND owner,
                  const char* programFolder, const char* suiteVersion) {
  if (!productCode) {
    return kNoProductCode;
  }
  if (!productName) {
    return kNoProductName;
  }
  if (programFolder) {
    const std::string utf8(programFolder);
    std::u16string folder = QVUTF8ToUTF16(utf8);
    // Converting back and comparing finds text that does not survive the conversion. The kept
    // folder is replaced only after this check.
    if (QVUTF16ToUTF8(folder) != utf8) {
      return kFolderNotUTF8;
    }
    gProgramFolder = std::move(folder);
  } else if (!ProgramFolder(&gProgramFolder)) {
    return kNoProgramFolder;
  }
  // "C:\App\\" becomes "C:\App", ready for the library name with its leading separator.
  while (!gProgramFolder.empty() &&
         (gProgramFolder.back() == u'\\' || gProgramFolder.back() == u'/')) {
    gProgramFolder.pop_back();
  }
  gSuiteVersion = suiteVersion ? suiteVersion : productCode;
  // Runs after the fallback to the product code, so a product code of "Tesselo8" without a suite
  // version is replaced too. The result names the opt-in key and goes to the library.
  if (gSuiteVersion == kOlderSuiteVersion) {
    gSuiteVersion = kSuccessorSuiteVersion;
  }

  gStartMode = startMode;
  // A missing value reads as -1 and therefore allows the start; just a stored 0 forbids it. The
  // opt-in below works the other way round: in start mode 1 a missing value counts as no, and 1 is
  // needed.
  const bool policyAllows =
      ReadNumber(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Policies\\Orvane\\LMTX", u"enabled") != 0;
  // Only start mode 1 asks for the user's opt-in.
  const bool optedIn =
      startMode != 1 ||
      ReadNumber(HKEY_CURRENT_USER,
                 u"Software\\Orvane\\CommonFiles\\Usage\\" + QVUTF8ToUTF16(gSuiteVersion),
                 u"OptIn") == 1;
  if (policyAllows && optedIn) {
    if (!Load()) {
      return kNotLoadable;
    }
    Initialize(productCode, productName, version, build, language, startMode, owner);
    return 0;
  }
  // The owner window is not kept; the window given to the dialog call takes its place.
  gPending = std::make_unique<BeaconryPendingStart>(BeaconryPendingStart{
      Copy(productCode), Copy(productName), Copy(version), Copy(build), Copy(language),
      startMode});
  return 0;
}

int BeaconryShowOptInDialog(HWND owner) {
  if (!gLibrary.displayOptInOutDialog && gPending) {
    // A failed load leaves the pending start in place, so a later request can try again.
    if (!Load()) {
      return kNotLoadable;
    }
    // Refers into gPending, which may therefore be reset only after Initialize has returned.
    const BeaconryPendingStart& pending = *gPending;
    Initialize(Text(pending.productCode), Text(pending.productName), Text(pending.version),
               Text(pending.build), Text(pending.language), pending.startMode, owner);
    gPending.reset();
  }
  // With neither a loaded library nor a pending start, nothing opens and the result is still 0.
  if (gLibrary.displayOptInOutDialog) {
    gLibrary.displayOptInOutDialog(owner);
  }
  return 0;
}

void* BeaconryGetLogHandle() {
  return gLibrary.getLogHandle ? gLibrary.getLogHandle() : nullptr;
}

// Initialize reads the value when it runs, so a start that is held back takes the setting in force
// when the dialog is asked for.
void BeaconrySetCrashDetection(bool enabled) { gCrashDetection = enabled; }

// The library's own terminate entry must run before Unload frees its code. Dropping the pending
// start keeps a later dialog request from carrying it out.
void BeaconryStop() {
  if (gLibrary.terminate) {
    gLibrary.terminate();
  }
  gPending.reset();
  Unload();
}
