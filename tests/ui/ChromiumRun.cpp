#include "ChromiumRun.h"

#include <fstream>
#include <sstream>
#include <vector>

#include <sys/stat.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qvtest {

bool ChromiumRun::Start(const std::filesystem::path& program, const std::filesystem::path& home,
                        const std::string& url) {
  Stop();
  const std::string profile = "--user-data-dir=" + (home / "chromium").string();
  const std::string log = (home / "chromium.log").string();
  const std::filesystem::path launcher = home / "chromium-launch.html";
  {
    std::ofstream page(launcher, std::ios::trunc);
    page << "<!doctype html><meta charset=\"utf-8\"><script>location.replace(\"" << url
         << "\");</script>\n";
  }
  chmod(launcher.c_str(), 0600);
  std::vector<std::string> args = {program.string(), "--headless", "--no-sandbox",
                                   "--disable-gpu", profile, launcher.string()};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  m_pid = failed == 0 ? pid : 0;
  return failed == 0;
}

void ChromiumRun::Stop() {
  if (m_pid <= 0) return;
  kill(-m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  m_pid = 0;
}

std::map<std::string, std::string> ParseReport(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) {
      values[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return values;
}

}  // namespace qvtest
