#include "ProgramRun.h"

#include "StartedProcesses.h"
#include "TempFiles.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qvtest {
namespace {

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// A process's peak resident set so far (VmHWM, KiB), -1 when it cannot be read (it ended).
// VmHWM starts afresh at exec, where wait4's ru_maxrss would carry the pages of the test
// program that spawned it.
long PeakResidentKB(pid_t pid) {
  std::FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (status == nullptr) return -1;
  long peak = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(status);
  return peak;
}

}  // namespace

std::vector<std::string> ProgramEnvironment(const std::filesystem::path& folder,
                                            const std::vector<std::string>& set,
                                            const std::vector<std::string>& unset) {
  const std::filesystem::path suppressions = folder / "leak-suppressions.txt";
  WriteFileBytes(suppressions, "leak:swrast_dri.so\nleak:libfontconfig.so\n");
  std::vector<std::string> environment{"LSAN_OPTIONS=suppressions=" + suppressions.string()};
  environment.insert(environment.end(), set.begin(), set.end());
  std::vector<std::string> left = unset;
  for (const std::string& entry : environment) left.push_back(NameOf(entry));
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string name = NameOf(*entry);
    bool replaced = false;
    for (const std::string& other : left) replaced = replaced || other == name;
    if (!replaced) environment.push_back(*entry);
  }
  return environment;
}

namespace {

// A started program's process group: killed when the run overstays its limit, and, however
// the run ends (an exception out of a line's handler too), ended whole and its leader
// reaped.
class ProgramGroup {
 public:
  ProgramGroup(pid_t leader, std::chrono::seconds limit) : m_leader(leader) {
    RecordProcessGroup(leader);
    m_guard = std::thread([this, limit] {
      // The leader's peak is read while it runs (its memory is gone once it has ended),
      // often enough that only its last tenth of a second could pass unseen.
      const auto deadline = std::chrono::steady_clock::now() + limit;
      std::unique_lock<std::mutex> lock(m_mutex);
      while (!m_ended) {
        m_peakResidentKB = std::max(m_peakResidentKB, qvtest::PeakResidentKB(m_leader));
        if (std::chrono::steady_clock::now() >= deadline) {
          kill(-m_leader, SIGKILL);
          return;
        }
        m_changed.wait_for(lock, std::chrono::milliseconds(100));
      }
    });
  }
  ~ProgramGroup() {
    if (m_leader > 0) End(true);
  }
  ProgramGroup(const ProgramGroup&) = delete;
  ProgramGroup& operator=(const ProgramGroup&) = delete;

  // Waits for the leader to end (`atOnce`: kills the group first), ends what is left of its
  // group and reaps it; gives its wait status.
  int End(bool atOnce) {
    if (atOnce) kill(-m_leader, SIGKILL);
    // Ended but not reaped, the leader keeps its id for its group: no signal below can reach
    // a process that took the id over.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(m_leader), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_ended = true;
    }
    m_changed.notify_one();
    m_guard.join();
    kill(-m_leader, SIGKILL);
    int status = 0;
    while (waitpid(m_leader, &status, 0) < 0 && errno == EINTR) {
    }
    ForgetProcessGroup(m_leader);
    m_leader = 0;
    return status;
  }
  long PeakResidentKB() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peakResidentKB;
  }

 private:
  pid_t m_leader;
  long m_peakResidentKB = -1;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_ended = false;
  std::thread m_guard;
};

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      const std::filesystem::path& errorsFile, std::chrono::seconds limit,
                      const std::function<void(pid_t, const std::string&)>& onLine) {
  ProgramRun run;
  int output[2];
  if (argv.empty() || pipe2(output, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A process group of its own: whatever the program starts in turn is ended with it. Out
  // of the terminal's foreground group it must not read the terminal (it would be stopped).
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<std::string> texts = argv;
  std::vector<char*> arguments;
  for (std::string& text : texts) arguments.push_back(text.data());
  arguments.push_back(nullptr);
  std::vector<std::string> entries = environment;
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, texts[0].c_str(), &actions, &attributes, arguments.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    return run;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> reader(fdopen(output[0], "r"), &fclose);
  ProgramGroup group(pid, limit);
  char* line = nullptr;
  size_t capacity = 0;
  ssize_t length;
  try {
    while ((length = getline(&line, &capacity, reader.get())) > 0) {
      std::string text(line, static_cast<size_t>(length));
      if (text.back() == '\n') text.pop_back();
      run.lines.push_back(text);
      if (onLine) onLine(pid, text);
    }
  } catch (...) {
    free(line);
    throw;
  }
  free(line);
  const int status = group.End(false);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peakResidentKB = group.PeakResidentKB();
  run.errors = ReadFileBytes(errorsFile);
  return run;
}

}  // namespace qvtest
