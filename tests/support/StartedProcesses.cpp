#include "StartedProcesses.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {
namespace {

std::mutex gMutex;
std::set<pid_t> gGroups;  // guarded by gMutex
int gKeeper = -1;         // the write end of the keeper's pipe; -1 without a keeper

// The keeper holds what it was told in a table of its own: after a fork of a program that
// may have threads, only system calls are safe, no allocation.
constexpr int kKeeperGroups = 4096;

[[noreturn]] void RunKeeper(int commands) {
  // Out of the test program's process group, so that a Ctrl+C meant for it leaves the
  // keeper to end what it left; and holding no descriptor of the program's (CTest waits
  // for its output to close).
  setpgid(0, 0);
  signal(SIGINT, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  if (dup2(commands, 3) != 3) _exit(1);
  syscall(SYS_close_range, 4u, ~0u, 0u);
  pid_t groups[kKeeperGroups];
  int count = 0;
  for (;;) {
    int32_t value = 0;
    const ssize_t got = recv(3, &value, sizeof(value), MSG_WAITALL);
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof(value))) break;  // the test program has ended
    if (value > 0 && count < kKeeperGroups) {
      groups[count++] = value;
    } else if (value < 0) {
      for (int i = 0; i < count; ++i) {
        if (groups[i] == -value) {
          groups[i] = groups[--count];
          break;
        }
      }
    }
  }
  for (int i = 0; i < count; ++i) kill(-groups[i], SIGKILL);
  _exit(0);
}

void TellKeeper(int32_t value) {
  if (gKeeper < 0) return;
  // One send of four bytes under the lock: never mixed with another thread's.
  while (send(gKeeper, &value, sizeof(value), MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

}  // namespace

void StartProcessKeeper(char** argv) {
  // /proc/<pid>/environ shows the environment a process started with, never what setenv
  // changes later: a test program started without the mark (by hand, by a test) starts
  // again with it, so that it, its keeper and what it forks carry the mark where the
  // suite's end looks.
  const char* mark = std::getenv("QV_TEST_TREE");
  if (mark == nullptr || std::strcmp(mark, QV_TEST_TREE) != 0) {
    setenv("QV_TEST_TREE", QV_TEST_TREE, 1);
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "the test program could not start again with QV_TEST_TREE (%s): "
                 "the suite's end sees only the programs it starts\n", std::strerror(errno));
  }
  // A socket rather than a pipe: a keeper that is gone makes a send fail, not kill the
  // test program with SIGPIPE.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  // Started through a child that ends at once, so the keeper is no child of the test
  // program: a test that waits for any child of its own, or counts them, never meets it.
  const pid_t starter = fork();
  if (starter == 0) {
    close(ends[1]);
    const pid_t keeper = fork();
    if (keeper == 0) RunKeeper(ends[0]);
    _exit(keeper > 0 ? 0 : 1);
  }
  close(ends[0]);
  int status = 0;
  if (starter < 0 || waitpid(starter, &status, 0) != starter || status != 0) {
    close(ends[1]);
    return;
  }
  gKeeper = ends[1];
}

void RecordProcessGroup(pid_t group) {
  if (group <= 0) return;
  std::lock_guard<std::mutex> lock(gMutex);
  gGroups.insert(group);
  TellKeeper(group);
}

void ForgetProcessGroup(pid_t group) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gGroups.erase(group) != 0) TellKeeper(-group);
}

void KillRecordedProcessGroups() {
  std::lock_guard<std::mutex> lock(gMutex);
  for (const pid_t group : gGroups) kill(-group, SIGKILL);
}

int EndRecordedProcessGroups() {
  std::set<pid_t> groups;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    groups = gGroups;
  }
  for (const pid_t group : groups) {
    kill(-group, SIGKILL);
    while (waitpid(group, nullptr, 0) < 0 && errno == EINTR) {
    }
    ForgetProcessGroup(group);
  }
  return static_cast<int>(groups.size());
}

}  // namespace qvtest
