#include "ConsoleRun.h"

#include "TempFiles.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qvtest {

namespace fs = std::filesystem;

ConsoleRun RunConsole(const fs::path& tempDir, const std::vector<std::string>& arguments,
                      const std::function<void(pid_t, const std::string&)>& onLine,
                      const std::string& program) {
  ConsoleRun run;
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return run;
  }
  const fs::path errors = tempDir / "console-errors.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> texts{program};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  // In the sanitizer build the program's leak check would count what Mesa's software
  // driver and fontconfig keep for the process's life (the test programs suppress the same
  // through tests/support/OpenGLLeakSuppressions.cpp).
  const fs::path suppressions = tempDir / "console-leak-suppressions.txt";
  qvtest::WriteFileBytes(suppressions, "leak:swrast_dri.so\nleak:libfontconfig.so\n");
  std::vector<std::string> environment{"LSAN_OPTIONS=suppressions=" + suppressions.string()};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string(*entry).rfind("LSAN_OPTIONS=", 0) != 0) environment.push_back(*entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    ADD_FAILURE() << "cannot start " << program;
    return run;
  }
  // A run that does not end is killed shortly before the case's own watchdog ends the
  // test. Only a hang comes near that bound, however busy the machine.
  std::mutex doneMutex;
  std::condition_variable doneCondition;
  bool done = false;
  const auto limit = std::max(qvtest::CaseTimeout() - std::chrono::seconds(10),
                              std::chrono::seconds(10));
  std::thread guard([&] {
    std::unique_lock<std::mutex> lock(doneMutex);
    if (!doneCondition.wait_for(lock, limit, [&] { return done; })) {
      kill(pid, SIGKILL);
    }
  });
  FILE* reader = fdopen(output[0], "r");
  char* line = nullptr;
  size_t capacity = 0;
  ssize_t length;
  while ((length = getline(&line, &capacity, reader)) > 0) {
    std::string text(line, static_cast<size_t>(length));
    if (text.back() == '\n') text.pop_back();
    run.lines.push_back(text);
    if (onLine) onLine(pid, text);
  }
  free(line);
  fclose(reader);
  // Before the child is reaped, so the guard never signals a pid that may be reused.
  {
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
  }
  doneCondition.notify_one();
  guard.join();
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.errors = qvtest::ReadFileBytes(errors);
  return run;
}

}  // namespace qvtest
