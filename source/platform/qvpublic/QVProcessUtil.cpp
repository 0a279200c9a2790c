#include "QVProcessUtil.h"

#include "QVKnownFolders.h"
#include "QVLogger.h"

#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <limits.h>
#include <unistd.h>

namespace {

std::mutex gStandInMutex;
std::map<std::string, int> gStandIns;  // guarded by gStandInMutex
void* gAnotherMeWindow = nullptr;       // guarded by gStandInMutex

// The form names are compared in: lower-case ASCII, without a directory or a final ".exe".
std::string ComparableName(std::string name) {
  // Both separators count, so "C:\Office\POWERPNT.EXE" and "/opt/powerpnt" both become "powerpnt".
  const size_t separator = name.find_last_of("/\\");
  if (separator != std::string::npos) {
    name.erase(0, separator + 1);
  }
  for (char& c : name) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::string suffix = ".exe";
  // The strict comparison keeps a name that is just ".exe" from becoming empty.
  if (name.size() > suffix.size() &&
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    name.erase(name.size() - suffix.size());
  }
  return name;
}

// The text of a /proc file up to its first newline or NUL; empty when it cannot be read
// (the process ended, or belongs to someone who hides it).
std::string FirstField(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string field;
  // In cmdline the arguments are separated by NUL, so this stops after the first one; comm ends in
  // a newline, which is cut below.
  std::getline(file, field, '\0');
  const size_t newline = field.find('\n');
  return newline == std::string::npos ? field : field.substr(0, newline);
}

std::string ExecutablePath(const std::string& folder) {
  char target[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the returned length.
  const ssize_t length = readlink((folder + "/exe").c_str(), target, sizeof(target));
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

bool ProcessHasName(const std::string& folder, const std::string& wanted) {
  // The kernel's name is cut to 15 bytes, hence the executable and the first argument too.
  for (const std::string& candidate :
       {FirstField(folder + "/comm"), ExecutablePath(folder), FirstField(folder + "/cmdline")}) {
    if (!candidate.empty() && ComparableName(candidate) == wanted) {
      return true;
    }
  }
  return false;
}

// Walks /proc until one process matches. A process that ends during the walk gives empty fields,
// which ProcessHasName skips; a /proc that cannot be opened counts as no match.
bool AnyProcessHasName(const std::string& wanted) {
  DIR* proc = opendir("/proc");
  if (!proc) {
    return false;
  }
  bool found = false;
  while (const dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    // Only folders named entirely in digits are processes; "self" or "meminfo" is passed over.
    if (pid.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    if (ProcessHasName("/proc/" + pid, wanted)) {
      found = true;
      break;
    }
  }
  closedir(proc);
  return found;
}

}  // namespace

bool QVProcessUtil::IsProcessRunning(const QVString& name) {
  const std::string wanted = ComparableName(name.GetUTF8String());
  if (wanted.empty()) {
    return false;
  }
  {
    // The lock covers just the table lookup and is released before the slower walk through /proc.
    std::lock_guard<std::mutex> lock(gStandInMutex);
    if (gStandIns.count(wanted)) {
      return true;
    }
  }
  return AnyProcessHasName(wanted);
}

// Tries once to take the lock and never waits. Only a lock held elsewhere sets m_heldByAnother; a
// missing folder, a failed open or another locking error is logged and lets the program run on.
QVInstanceLock::QVInstanceLock(const QVString& programName) {
  const QVPath folder = QVGetKnownFolderPath(QVKnownFolder::kUserRuntime);
  const std::string name = ComparableName(programName.GetUTF8String());
  if (folder.IsEmpty() || name.empty()) {
    gQVLogger.Log("QVInstanceLock: no private runtime folder, %s runs unchecked", name.c_str());
    return;
  }
  const std::string path = folder.GetUTF8Path() + "/" + name + ".lock";
  // O_CLOEXEC matters because a flock belongs to the open file: a program started from here would
  // otherwise inherit the descriptor and keep the lock after this process ends. O_NOFOLLOW refuses
  // a link in place of the lock file.
  m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (m_fd < 0) {
    gQVLogger.Log("QVInstanceLock: %s cannot be opened (%d), the run goes on unchecked",
                  path.c_str(), errno);
    return;
  }
  int taken;
  do {
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK; a signal's EINTR says nothing about
    // the holder, so the call is repeated.
    taken = ::flock(m_fd, LOCK_EX | LOCK_NB);
  } while (taken != 0 && errno == EINTR);
  if (taken != 0) {
    m_heldByAnother = errno == EWOULDBLOCK;
    if (!m_heldByAnother) {
      gQVLogger.Log("QVInstanceLock: %s cannot be locked (%d)", path.c_str(), errno);
    }
    ::close(m_fd);
    // Marks the descriptor as gone, so the destructor does not close the number again.
    m_fd = -1;
  }
}

QVInstanceLock::~QVInstanceLock() {
  // Closing the only descriptor gives the lock back; the file stays for the next run.
  if (m_fd >= 0) ::close(m_fd);
}

void* QVProcessUtil::GetProcessWidnowUsingProcessImagePath(const QVString&, const QVString&,
                                                           bool) {
  std::lock_guard<std::mutex> lock(gStandInMutex);
  return gAnotherMeWindow;
}

void QVProcessUtil::SetAnotherMeWindowForTesting(void* window) {
  std::lock_guard<std::mutex> lock(gStandInMutex);
  gAnotherMeWindow = window;
}

void QVProcessUtil::RegisterStandInProcess(const QVString& name) {
  std::lock_guard<std::mutex> lock(gStandInMutex);
  ++gStandIns[ComparableName(name.GetUTF8String())];
}

void QVProcessUtil::UnregisterStandInProcess(const QVString& name) {
  std::lock_guard<std::mutex> lock(gStandInMutex);
  const auto it = gStandIns.find(ComparableName(name.GetUTF8String()));
  // The entry must go at zero, since IsProcessRunning asks whether the key exists and not what its
  // count is. Two registrations and one removal leave 1, so the name still runs.
  if (it != gStandIns.end() && --it->second == 0) {
    gStandIns.erase(it);
  }
}

void QVProcessUtil::ResetForTesting() {
  std::lock_guard<std::mutex> lock(gStandInMutex);
  gStandIns.clear();
  gAnotherMeWindow = nullptr;
}
