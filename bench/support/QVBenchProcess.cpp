/*
 * Runs a benchmark as a child process and gathers the figures it prints, and reads CPU masks, peak
 * memory and packet counts from the system. RunChild forks, pins and execs the child, drains its
 * stdout through a pipe, reaps it and turns the prefixed lines into report entries. The other
 * functions stand alone and share no state; the list from AllowedCPUs has the form RunChild takes
 * for its pinning.
 */
#include "QVBenchProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <sys/wait.h>
#include <unistd.h>

namespace qvbench {

namespace fs = std::filesystem;

int CountFrames(const fs::path& file) {
  // The path stands in single quotes for the shell, so it must not contain one.
  const std::string command =
      "ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets "
      "-of csv=p=0 '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  int frames = -1;
  if (std::fscanf(pipe, "%d", &frames) != 1) frames = -1;
  ::pclose(pipe);
  return frames;
}

long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The 6 skips "VmHWM:"; strtol then passes over the blanks and stops at the unit, so "VmHWM:
    // 20480 kB" gives 20480.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

std::vector<int> AllowedCPUs() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  // On failure the list is empty, which RunChild takes as no pinning.
  if (::sched_getaffinity(0, sizeof(set), &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

int RepinThreads(const cpu_set_t& set) {
  int moved = 0;
  std::error_code error;
  for (fs::directory_iterator task("/proc/self/task", error), end; !error && task != end;
       task.increment(error)) {
    const auto tid = static_cast<pid_t>(std::strtol(task->path().filename().c_str(), nullptr, 10));
    cpu_set_t current;
    // Only an equal mask is left alone; a thread with a narrower one is set to the full set and
    // counted too.
    if (::sched_getaffinity(tid, sizeof(current), &current) == 0 && CPU_EQUAL(&current, &set)) {
      continue;
    }
    // Fails only for a thread that has just ended.
    if (::sched_setaffinity(tid, sizeof(set), &set) == 0) ++moved;
  }
  return moved;
}

bool RunChild(const fs::path& program, const char* self, const std::vector<std::string>& args,
              const std::vector<int>& cpus, const std::vector<std::string>& keys,
              ChildReport& report) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  // Made before the fork: the child may only make async-signal-safe calls until the exec.
  std::vector<char*> argv{const_cast<char*>(self)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return false;
  // Flushed so that the parent's earlier output comes before anything the child writes.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Exit codes 126 and 127, for a failed pinning or exec, reach the caller as false through the
    // status check below.
    if (!cpus.empty() && ::sched_setaffinity(0, sizeof(set), &set) != 0) ::_exit(126);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    // After a failed fork this acts as end of file, so the pipe is still closed before returning.
    // The output is drained before waitpid because a child facing a full pipe would never exit.
    const ssize_t got = pid > 0 ? ::read(fds[0], buffer, sizeof(buffer)) : 0;
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fds[0]);
  if (pid < 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(kChildPrefix, 0) != 0) {
      std::fprintf(stderr, "%s\n", line.c_str());
      continue;
    }
    std::istringstream fields(line.substr(std::strlen(kChildPrefix)));
    std::string key;
    double value = 0;
    // "bench-child fps 59.5" sets report["fps"] to 59.5; a repeated key keeps its last value, and
    // a line without a number is dropped.
    if (fields >> key >> value) report[key] = value;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  return std::all_of(keys.begin(), keys.end(),
                     [&report](const std::string& key) { return report.count(key) != 0; });
}

}  // namespace qvbench
