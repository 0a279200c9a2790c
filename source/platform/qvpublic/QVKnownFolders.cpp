#include "QVKnownFolders.h"

#include "detail/QVFileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include <pwd.h>
#include <unistd.h>

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// An XDG base folder: only an absolute value counts.
std::string XDGOr(const char* name, const std::string& fallback) {
  const std::string value = EnvOr(name, std::string());
  return !value.empty() && value[0] == '/' ? value : fallback;
}

// HOME, else the home folder of the user's password entry. Never a folder shared with
// other users such as /tmp: the user's key and settings live below it.
std::string Home() {
  const std::string home = EnvOr("HOME", std::string());
  if (!home.empty()) {
    return home;
  }
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return "/nonexistent";  // the conventional home of users without one: writes fail visibly
}

// The running program; empty when the system cannot tell.
std::string ExecutablePath() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string ExecutableFolder() {
  const std::string exe = ExecutablePath();
  return exe.empty() ? std::string(".") : std::filesystem::path(exe).parent_path().string();
}

std::string ConfigHome() { return XDGOr("XDG_CONFIG_HOME", Home() + "/.config"); }

std::string StateHome() { return XDGOr("XDG_STATE_HOME", Home() + "/.local/state"); }

// The documents entry of the user-dirs file, e.g. XDG_DOCUMENTS_DIR="$HOME/Dokumente".
std::string DocumentsFromUserDirs() {
  std::ifstream in(ConfigHome() + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=\"";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) {
      continue;
    }
    std::string value = line.substr(key.size());
    const size_t quote = value.find('"');
    if (quote == std::string::npos) {
      return std::string();
    }
    value.resize(quote);
    if (value.compare(0, 5, "$HOME") == 0) {
      value = Home() + value.substr(5);
    }
    return value.empty() || value[0] != '/' ? std::string() : value;
  }
  return std::string();
}

std::mutex gSessionMutex;
std::string gSessionFolder;  // guarded by gSessionMutex

std::string SessionFolder() {
  std::lock_guard<std::mutex> lock(gSessionMutex);
  std::error_code ec;
  if (!gSessionFolder.empty() && std::filesystem::is_directory(gSessionFolder, ec)) {
    return gSessionFolder;
  }
  const std::string base = EnvOr("TMPDIR", "/tmp");
  std::filesystem::create_directories(base, ec);
  std::random_device random;
  // mkdir fails for an existing folder, so no two processes share one; 0700 from the start.
  const std::string taken = QVTakeUniqueName(
      [&](int) {
        return base + "/tenarec-session-" + std::to_string(getpid()) + "-" +
               std::to_string(random() % 1000000);
      },
      [](const std::string& candidate) {
        return ::mkdir(candidate.c_str(), 0700) == 0 ? 0 : errno;
      },
      16);
  if (taken.empty()) {
    return base;
  }
  gSessionFolder = taken;
  return gSessionFolder;
}

// A runtime folder counts only when it is a real folder (not a link), the user's, and closed
// to everyone else, so that no other user can hand this one a folder of theirs (or files in
// it, such as a lock).
bool IsPrivateFolder(const std::string& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Without a private XDG_RUNTIME_DIR: a folder of the user's own below the temp folder, made
// 0700.
std::string PrivateRuntimeFolder() {
  const std::string folder =
      EnvOr("TMPDIR", "/tmp") + "/tenarec-runtime-" + std::to_string(::geteuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::string();
  }
  return IsPrivateFolder(folder) ? folder : std::string();
}

}  // namespace

std::string QVSystemRootPath() {
  return EnvOr("TENAREC_SYSTEM_ROOT", StateHome() + "/tenarec/system-root");
}

QVPath QVGetKnownFolderPath(QVKnownFolder folder) {
  switch (folder) {
    case QVKnownFolder::kExecutable:
      return QVPath(ExecutablePath());
    case QVKnownFolder::kExecutableFolder:
      return QVPath(ExecutableFolder().c_str());
    case QVKnownFolder::kResources:
      return QVPath(EnvOr("TENAREC_RESOURCES_DIR", ExecutableFolder() + "/../share/tenarec").c_str());
    case QVKnownFolder::kAssets: {
      const char* assets = std::getenv("TENAREC_ASSETS_DIR");
      if (assets && *assets) {
        return QVPath(assets);
      }
      return QVGetKnownFolderPath(QVKnownFolder::kResources).Append("assets");
    }
    case QVKnownFolder::kSystemTemp:
      return QVPath(EnvOr("TMPDIR", "/tmp").c_str());
    case QVKnownFolder::kSessionTemp:
      return QVPath(SessionFolder().c_str());
    case QVKnownFolder::kUserAppData:
      return QVPath(ConfigHome().c_str());
    case QVKnownFolder::kUserDocuments: {
      std::string documents = XDGOr("XDG_DOCUMENTS_DIR", std::string());
      if (documents.empty()) {
        documents = DocumentsFromUserDirs();
      }
      return QVPath((documents.empty() ? Home() + "/Documents" : documents).c_str());
    }
    case QVKnownFolder::kUserState:
      return QVPath(StateHome().c_str());
    case QVKnownFolder::kSystemRoot:
      return QVPath(QVSystemRootPath().c_str());
    case QVKnownFolder::kCrashDumps:
      return QVGetKnownFolderPath(QVKnownFolder::kUserState).Append("tenarec").Append("dumps");
    case QVKnownFolder::kUserRuntime: {
      // XDG_RUNTIME_DIR is only a name from the environment: a shared folder there (or a
      // link) is passed over for the user's own.
      const std::string runtime = XDGOr("XDG_RUNTIME_DIR", std::string());
      const std::string folder =
          !runtime.empty() && IsPrivateFolder(runtime) ? runtime : PrivateRuntimeFolder();
      return folder.empty() ? QVPath() : QVPath(folder.c_str());
    }
  }
  return QVPath();
}

void QVDeleteSessionTempFolder() {
  std::lock_guard<std::mutex> lock(gSessionMutex);
  if (!gSessionFolder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(gSessionFolder, ec);
    gSessionFolder.clear();
  }
}
