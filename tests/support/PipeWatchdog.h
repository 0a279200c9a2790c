// A named pipe (FIFO) for code that must never wait on one. Until it is ended, the watchdog
// looks for a thread of this process blocked opening the pipe (an open for reading waits
// for a writer); it then opens the other end, so that the wait ends and the test fails
// (Waited()) instead of hanging. Only such a wait counts, however slow the machine: code
// that takes its time, or opens the pipe without waiting to see what it is, does not.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qvtest {

class PipeWatchdog {
 public:
  explicit PipeWatchdog(const std::filesystem::path& pipe)
      : m_pipe(pipe), m_made(mkfifo(pipe.c_str(), 0600) == 0) {
    struct stat info {};
    if (m_made && stat(pipe.c_str(), &info) == 0) {
      m_device = info.st_dev;
      m_inode = info.st_ino;
    }
    m_thread = std::thread([this] { Watch(); });
  }
  ~PipeWatchdog() { End(); }
  PipeWatchdog(const PipeWatchdog&) = delete;
  PipeWatchdog& operator=(const PipeWatchdog&) = delete;

  bool Made() const { return m_made; }
  // Ends the watch: whether anything waited on the pipe.
  bool Waited() {
    End();
    return m_waited;
  }
  // How many times it has looked so far (for tests of the watchdog itself).
  int Looks() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_looks;
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_changed.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_ended; })) {
      ++m_looks;
      if (!m_made || !AThreadWaitsOpeningThePipe()) continue;
      m_waited = true;
      // Whoever waits to read sees a writer come and go: an empty read, and the wait ends.
      const int end = open(m_pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (end >= 0) close(end);
    }
  }

  // Whether a thread of this process sleeps in an open of the pipe: the kernel shows the
  // system call a blocked thread is in, with its arguments (the path's address here), and
  // where it sleeps.
  bool AThreadWaitsOpeningThePipe() const {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return false;
    bool waits = false;
    while (const dirent* task = readdir(tasks)) {
      if (task->d_name[0] == '.') continue;
      std::ifstream file(std::string("/proc/self/task/") + task->d_name + "/syscall");
      std::string line;
      std::getline(file, line);
      std::istringstream fields(line);
      std::vector<uint64_t> values;
      for (std::string field; fields >> field;) values.push_back(std::strtoull(field.c_str(), nullptr, 0));
      if (values.size() < 3 || line.rfind("running", 0) == 0) continue;
      const long call = static_cast<long>(values[0]);
      int folder = AT_FDCWD;
      uint64_t path = 0;
      if (call == SYS_openat) {
        folder = static_cast<int>(values[1]);
        path = values[2];
#ifdef SYS_open
      } else if (call == SYS_open) {
        path = values[1];
#endif
      } else {
        continue;
      }
      // Where the kernel names the function a thread sleeps in, it must be the wait for a
      // pipe's other end, not a passing sleep (a disk read) in an open that does not wait.
      std::ifstream sleepsIn(std::string("/proc/self/task/") + task->d_name + "/wchan");
      std::string function;
      std::getline(sleepsIn, function);
      if (!function.empty() && function != "0" && function != "wait_for_partner") continue;
      waits = waits || NamesThePipe(folder, ReadOwnString(path));
    }
    closedir(tasks);
    return waits;
  }

  bool NamesThePipe(int folder, const std::string& path) const {
    struct stat info {};
    return !path.empty() && fstatat(folder, path.c_str(), &info, 0) == 0 &&
           info.st_dev == m_device && info.st_ino == m_inode;
  }

  // A NUL-ended string at `address` of this process's memory, read through the kernel so
  // that memory that is not (or no longer) there gives an empty string, never a fault.
  static std::string ReadOwnString(uint64_t address) {
    std::string text;
    const int memory = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0) return text;
    char chunk[64];
    bool ended = false;
    while (!ended && text.size() < 4096) {
      const ssize_t got = pread64(memory, chunk, sizeof(chunk),
                                  static_cast<off64_t>(address + text.size()));
      if (got <= 0) break;
      const size_t length = strnlen(chunk, static_cast<size_t>(got));
      text.append(chunk, length);
      ended = length < static_cast<size_t>(got);
    }
    close(memory);
    return ended ? text : std::string();
  }

  void End() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_ended = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

  const std::filesystem::path m_pipe;
  const bool m_made;
  dev_t m_device = 0;
  ino_t m_inode = 0;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_ended = false;
  bool m_waited = false;
  int m_looks = 0;
  std::thread m_thread;
};

}  // namespace qvtest
