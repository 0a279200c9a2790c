// LoadLibraryW over dlopen, with the one built-in module the system loads by name.
#include "QVWin32Library.h"

#include "QVWin32Testing.h"

#include "detail/QVWin32State.h"
#include "detail/QVWin32Text.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <link.h>

namespace {

// The mutex guards both the load counts and the test path.
struct Libraries {
  std::mutex mutex;
  std::map<void*, int> loaded;  // dlopen handle -> loads not yet freed
  std::string executablePath;   // a test's; empty: /proc/self/exe
};

Libraries& GetLibraries() {
  static Libraries* libraries = new Libraries;
  return *libraries;
}

// The built-in module's handle: the address of this object, which no dlopen returns.
char gPsapiModule;
HMODULE PsapiHandle() { return reinterpret_cast<HMODULE>(&gPsapiModule); }
// The program's own module, as EnumProcessModules names it.
char gProgramModule;
HMODULE ProgramHandle() { return reinterpret_cast<HMODULE>(&gProgramModule); }

// The pseudo-handle -1, as on Windows; it is the one process handle the module queries here
// accept.
HANDLE CurrentProcessHandle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

// A test's path wins over the real one. When the link cannot be read the result is empty, which
// CopyPath turns into 0.
std::u16string ExecutablePath() {
  {
    Libraries& libraries = GetLibraries();
    std::lock_guard<std::mutex> lock(libraries.mutex);
    if (!libraries.executablePath.empty()) {
      return qvwin32::FromUTF8(libraries.executablePath);
    }
  }
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::u16string() : qvwin32::FromUTF8(path.string());
}

// Null and the program's own handle both mean the executable. Any other handle must be in the
// table before dlinfo sees it, since dlinfo may not be given an arbitrary pointer; the built-in
// module is not in the table and so has an empty path.
std::u16string ModulePath(HMODULE module) {
  if (!module || module == ProgramHandle()) {
    return ExecutablePath();
  }
  {
    Libraries& libraries = GetLibraries();
    std::lock_guard<std::mutex> lock(libraries.mutex);
    if (!libraries.loaded.count(module)) {
      return std::u16string();
    }
  }
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
    return std::u16string();
  }
  return qvwin32::FromUTF8(map->l_name);
}

// Returns the length without the terminator, or `size` when the path was cut. A path of 10 units
// with size 11 is copied whole and gives 10; with size 4, three units and the terminator are
// written and the answer is 4.
DWORD CopyPath(const std::u16string& path, LPWSTR out, DWORD size) {
  if (path.empty() || !out || size == 0) {
    return 0;
  }
  const size_t count = std::min(path.size(), static_cast<size_t>(size - 1));
  std::copy_n(path.begin(), count, out);
  out[count] = 0;
  return count < path.size() ? size : static_cast<DWORD>(count);
}

// Reports the program as the single module. `needed` is filled even when `modules` is null or too
// small, so a caller can ask for the size first.
BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* needed) {
  if (process != CurrentProcessHandle() || !needed) {
    return FALSE;
  }
  *needed = sizeof(HMODULE);
  if (modules && bytes >= sizeof(HMODULE)) {
    modules[0] = ProgramHandle();
  }
  return TRUE;
}

DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size) {
  return process == CurrentProcessHandle() ? CopyPath(ModulePath(module), fileName, size) : 0;
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
  if (!fileName || !fileName[0]) {
    return nullptr;
  }
  std::u16string name(fileName);
  // The built-in names are matched before dlopen and never enter the load table.
  if (qvwin32::SameNameIgnoringCase(name, u"PSAPI.DLL") ||
      qvwin32::SameNameIgnoringCase(name, u"PSAPI")) {
    qvwin32::LogCall("LoadLibraryW(PSAPI.DLL) -> built in");
    return PsapiHandle();
  }
  std::replace(name.begin(), name.end(), u'\\', u'/');
  const std::string path = qvwin32::ToUTF8(name);
  // RTLD_NOW makes a library with unresolved functions fail here rather than at a later call;
  // RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
  void* handle = qvwin32::ShouldFail("LoadLibraryW") ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // With an injected failure dlopen never ran, so dlerror may have nothing to report and return
    // null.
    const char* error = dlerror();
    qvwin32::LogCall("LoadLibraryW(" + path + ") -> " + (error ? error : "injected failure"));
    return nullptr;
  }
  qvwin32::LogCall("LoadLibraryW(" + path + ") -> ok");
  Libraries& libraries = GetLibraries();
  std::lock_guard<std::mutex> lock(libraries.mutex);
  // dlopen gives the same handle for a library that is already loaded, hence a count and not a
  // flag.
  ++libraries.loaded[handle];
  return reinterpret_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // Values below 0x10000 are ordinals, not pointers to text, and are refused before anything reads
  // them as a string.
  if (!module || !name || reinterpret_cast<uintptr_t>(name) < 0x10000) {
    return nullptr;
  }
  if (module == PsapiHandle()) {
    if (std::strcmp(name, "EnumProcessModules") == 0) {
      return reinterpret_cast<FARPROC>(&EnumProcessModules);
    }
    if (std::strcmp(name, "GetModuleFileNameExW") == 0) {
      return reinterpret_cast<FARPROC>(&GetModuleFileNameExW);
    }
    return nullptr;
  }
  {
    Libraries& libraries = GetLibraries();
    std::lock_guard<std::mutex> lock(libraries.mutex);
    // Only handles from LoadLibraryW that are still loaded reach dlsym; the program's own handle
    // gets null.
    if (!libraries.loaded.count(module)) {
      return nullptr;
    }
  }
  return reinterpret_cast<FARPROC>(dlsym(module, name));
}

BOOL FreeLibrary(HMODULE module) {
  // The built-in module has no count, so freeing it succeeds however often it is done.
  if (module == PsapiHandle()) {
    return TRUE;
  }
  {
    Libraries& libraries = GetLibraries();
    std::lock_guard<std::mutex> lock(libraries.mutex);
    const auto it = libraries.loaded.find(module);
    if (it == libraries.loaded.end()) {
      return FALSE;
    }
    // Each successful call takes one load from the count and makes one dlclose; the entry goes
    // with the last, after which the handle is refused.
    if (--it->second == 0) {
      libraries.loaded.erase(it);
    }
  }
  qvwin32::LogCall("FreeLibrary");
  // Runs after the mutex is released, because unloading can run the library's own destructors,
  // which might call back into these functions.
  return dlclose(module) == 0 ? TRUE : FALSE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  return CopyPath(ModulePath(module), fileName, size);
}

HANDLE GetCurrentProcess() { return CurrentProcessHandle(); }

void QVWin32SetExecutablePathForTesting(const std::string& path) {
  Libraries& libraries = GetLibraries();
  std::lock_guard<std::mutex> lock(libraries.mutex);
  libraries.executablePath = path;
}

namespace qvwin32 {

void ResetLibraries() {
  // The table is swapped out under the lock so that the dlclose calls below run without it.
  std::map<void*, int> loaded;
  {
    Libraries& libraries = GetLibraries();
    std::lock_guard<std::mutex> lock(libraries.mutex);
    loaded.swap(libraries.loaded);
    libraries.executablePath.clear();
  }
  // What a test left loaded goes, so that the next test loads its own copy afresh.
  for (const auto& [handle, count] : loaded) {
    // One dlclose per load still counted: a library loaded three times and freed once is closed
    // twice here.
    for (int i = 0; i < count; ++i) {
      dlclose(handle);
    }
  }
}

}  // namespace qvwin32
