/*
 * Helpers for claiming new names and making folder entries durable. Random names can repeat, so a
 * caller needs an exclusive step such as QVCreateFileExclusive, repeated by QVTakeUniqueName while
 * names are in use.
 */
#include "detail/QVFileSystem.h"

#include <cerrno>
#include <random>

#include <fcntl.h>
#include <unistd.h>

std::string QVTakeUniqueName(const std::function<std::string(int n)>& nameFor,
                             const std::function<int(const std::string& name)>& take,
                             int attempts) {
  for (int n = 0; n < attempts; ++n) {
    const std::string name = nameFor(n);
    const int error = take(name);
    if (error == 0) {
      return name;
    }
    if (error != EEXIST) {
      // Set from the returned code, as `take` need not leave errno itself.
      errno = error;
      return std::string();
    }
  }
  errno = EEXIST;
  return std::string();
}

std::string QVHiddenSiblingName(const std::string& path, const char* tag) {
  // One generator per thread, so no lock is needed.
  static thread_local std::mt19937 random{std::random_device{}()};
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // "/v/a.mp4" with the tag ".tmp" gives "/v/.a.mp4.tmp" and a number from 0 to 999999.
  return folder + "." + name + tag + std::to_string(random() % 1000000);
}

int QVCreateFileExclusive(const std::string& path, unsigned permissions) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                static_cast<mode_t>(permissions));
}

bool QVSyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}
