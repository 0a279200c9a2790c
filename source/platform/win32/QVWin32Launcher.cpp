// Launchers started with posix_spawnp, each collected by a detached thread so that no
// child is left a zombie and no caller waits for a browser or a mail client.
#include "QVWin32Launcher.h"

#include "QVWin32Testing.h"

#include "detail/QVWin32State.h"

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The mutex guards the replacements and the running count; `ended` is signalled each time a
// collected launcher lowers the count.
struct Launchers {
  std::mutex mutex;
  std::condition_variable ended;
  std::map<std::string, std::string> replacements;
  int running = 0;
};

Launchers& GetLaunchers() {
  // Never deleted, because detached threads may still reach it while the process exits.
  static Launchers* launchers = new Launchers;
  return *launchers;
}

// The program to start: a test's replacement, else the name, which posix_spawnp looks up
// on PATH.
std::string ProgramFor(const std::string& name) {
  Launchers& launchers = GetLaunchers();
  std::lock_guard<std::mutex> lock(launchers.mutex);
  const auto it = launchers.replacements.find(name);
  return it == launchers.replacements.end() ? name : it->second;
}

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace

bool QVWin32HasLauncher(const std::string& name) {
  const std::string program = ProgramFor(name);
  // A program with a slash is a path and skips the PATH search, just as posix_spawnp treats it.
  if (program.find('/') != std::string::npos) {
    return IsExecutable(program);
  }
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The `<=` lets an empty last folder count: for "/bin:" the second round starts at 5, equal to
  // the size, and looks in ".", the meaning of an empty PATH entry. The next start, 6, ends the
  // loop.
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    if (IsExecutable((folder.empty() ? "." : folder) + "/" + program)) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

namespace {

// How a started launcher ended, for a caller that waits for it.
struct LauncherEnd {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  int status = 0;
};

int StartLauncher(const std::string& name, const std::vector<std::string>& arguments,
                  const std::shared_ptr<LauncherEnd>& end) {
  const std::string program = ProgramFor(name);
  std::vector<char*> argv;
  // The array borrows the strings' buffers, so `program` and `arguments` must stay unchanged until
  // the spawn returns.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  Launchers& launchers = GetLaunchers();
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so it is passed on without reading errno.
  const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  qvwin32::LogCall("launch " + name + " -> " + std::to_string(error));
  if (error != 0) {
    return error;
  }
  {
    // Counted before the collecting thread exists, so that thread can never lower the count first
    // and a waiter cannot see zero in between.
    std::lock_guard<std::mutex> lock(launchers.mutex);
    ++launchers.running;
  }
  // The thread holds its own reference to `end`, which therefore outlives a watcher whose wait ran
  // out.
  std::thread([pid, end] {
    int status = 0;
    // A signal may interrupt waitpid; the child is still uncollected then, so the call is
    // repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Null when nobody watches this launcher.
    if (end) {
      std::lock_guard<std::mutex> lock(end->mutex);
      end->done = true;
      end->status = status;
      end->ended.notify_all();
    }
    Launchers& all = GetLaunchers();
    std::lock_guard<std::mutex> lock(all.mutex);
    --all.running;
    all.ended.notify_all();
  }).detach();
  return 0;
}

}  // namespace

int QVWin32StartLauncher(const std::string& name, const std::vector<std::string>& arguments) {
  return StartLauncher(name, arguments, nullptr);
}

int QVWin32StartLauncherAndWatch(const std::string& name, const std::vector<std::string>& arguments,
                                 std::chrono::milliseconds wait) {
  const auto end = std::make_shared<LauncherEnd>();
  const int error = StartLauncher(name, arguments, end);
  if (error != 0) {
    return error;
  }
  std::unique_lock<std::mutex> lock(end->mutex);
  // The predicate covers a launcher that ended before the wait began, as well as spurious
  // wake-ups. False means the time ran out.
  if (!end->ended.wait_for(lock, wait, [&] { return end->done; })) {
    return 0;  // still running: it has the file
  }
  // Only a normal exit with code 0 succeeds: exit code 3 or death by a signal both give
  // kQVWin32LauncherFailed.
  const bool succeeded = WIFEXITED(end->status) && WEXITSTATUS(end->status) == 0;
  qvwin32::LogCall("launch " + name + " ended -> " + std::to_string(end->status));
  return succeeded ? 0 : kQVWin32LauncherFailed;
}

void QVWin32SetLauncherForTesting(const std::string& name, const std::string& program) {
  Launchers& launchers = GetLaunchers();
  std::lock_guard<std::mutex> lock(launchers.mutex);
  launchers.replacements[name] = program;
}

void QVWin32WaitForLaunchersForTesting() {
  Launchers& launchers = GetLaunchers();
  std::unique_lock<std::mutex> lock(launchers.mutex);
  // Has no time limit: a launcher that does not end blocks the caller.
  launchers.ended.wait(lock, [&] { return launchers.running == 0; });
}

namespace qvwin32 {

void ResetLaunchers() {
  // Must come before the lock below, as it takes the same non-recursive mutex.
  QVWin32WaitForLaunchersForTesting();
  Launchers& launchers = GetLaunchers();
  std::lock_guard<std::mutex> lock(launchers.mutex);
  launchers.replacements.clear();
}

}  // namespace qvwin32
