/*
 * Runs the s3rver program as a child process and learns its port from what it prints. The
 * constructor forks it with its output on a pipe, starts a thread that collects the text, and
 * waits for the line naming the port. The mutex guards that text between the thread and Output().
 */
#include "S3rverProcess.h"

#include "TempFiles.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

S3rverProcess::S3rverProcess(const std::filesystem::path& folder,
                             const std::filesystem::path& certPath,
                             const std::filesystem::path& keyPath, const std::string& bucket)
    : m_folder(folder / "s3rver"), m_bucket(bucket) {
  std::filesystem::create_directories(m_folder);
  const std::string program = QV_S3RVER_PROGRAM;
  if (!std::filesystem::exists(program)) {
    m_output = program + " is missing: scripts/install-deps.sh installs it (npm ci --prefix tools)";
    return;
  }
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    m_output = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  // Port 0 lets the system pick a free port; the ready line awaited below tells which one.
  std::vector<std::string> args = {program, "-d", m_folder.string(), "-a", "127.0.0.1", "-p", "0",
                                   "--configure-bucket", bucket, "--key", keyPath.string(),
                                   "--cert", certPath.string()};
  // Built before the fork, since allocating in the child is not async-signal-safe. The pointers
  // lead into args, which must stay unchanged until execv.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  m_pid = fork();
  if (m_pid == 0) {
    // Only async-signal-safe calls until exec; the server ends with the test's process.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Had the parent died before prctl took effect, the signal would never come, so the child
    // quits by itself.
    if (getppid() != parent) _exit(127);
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0) {
      _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held this write end, the reader would never see the end of the output.
  close(out[1]);
  if (m_pid < 0) {
    close(out[0]);
    m_output = std::string("fork: ") + std::strerror(errno);
    return;
  }
  m_reader = std::thread([this, fd = out[0]] {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof(buffer))) > 0 || (got < 0 && errno == EINTR)) {
      if (got <= 0) continue;
      std::lock_guard<std::mutex> lock(m_mutex);
      m_output.append(buffer, static_cast<size_t>(got));
      m_changed.notify_all();
    }
    close(fd);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
  });
  // "S3rver listening on 127.0.0.1:<port>" once it accepts connections; a minute is a
  // failure guard, never a timing.
  const std::string ready = "S3rver listening on 127.0.0.1:";
  std::unique_lock<std::mutex> lock(m_mutex);
  // Waiting for the newline keeps a split read from cutting the port short: "49" followed by "152"
  // would otherwise be taken as port 49.
  m_changed.wait_for(lock, std::chrono::minutes(1), [&] {
    const size_t at = m_output.find(ready);
    return m_ended || (at != std::string::npos && m_output.find('\n', at) != std::string::npos);
  });
  const size_t at = m_output.find(ready);
  if (at != std::string::npos) m_port = std::atoi(m_output.c_str() + at + ready.size());
}

// A pid of -1 must not reach kill, which would signal every process it may. The join follows the
// child's end, which closes the pipe and so ends the read loop.
S3rverProcess::~S3rverProcess() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (m_reader.joinable()) m_reader.join();
}

std::string S3rverProcess::Output() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_output;
}

std::string S3rverProcess::Object(const std::string& key) const {
  const std::filesystem::path path = ObjectPath(key);
  return std::filesystem::exists(path) ? ReadFileBytes(path) : std::string();
}

}  // namespace qvtest
