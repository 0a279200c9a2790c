#include "ProgramRun.h"

#include "TempFiles.h"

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
namespace {

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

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
      posix_spawn(&pid, texts[0].c_str(), &actions, nullptr, arguments.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    return run;
  }
  std::mutex doneMutex;
  std::condition_variable doneCondition;
  bool done = false;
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
  run.errors = ReadFileBytes(errorsFile);
  return run;
}

}  // namespace qvtest
