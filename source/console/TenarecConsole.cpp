// The console program: runs the UI core headless over the command UI and turns the run's
// outcome into the exit status (0 success, 1 anything else).
#include "QVTNCmdUI.h"

#include "shell/QVTNMainEntry.h"

#include "QVLogger.h"
#include "QVString.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

const char kUsage[] =
    "Usage:\n"
    "  TenarecConsole --publish --project <folder>\n"
    "  TenarecConsole --STT --project <folder> [--language <id>] [--languageModel <path>]\n";

std::atomic<QVTNCmdUI*> gConsole{nullptr};

void OnStopSignal(int) {
  QVTNCmdUI* console = gConsole.load();
  if (console == nullptr) return;
  // While the project opens, the run ends here, at once: the open cannot be interrupted.
  if (const char* line = console->LineOfAStopThatEndsTheRun()) {
    const ssize_t written = write(STDOUT_FILENO, line, strlen(line));
    (void)written;
    _exit(1);
  }
  console->RequestStop();
}

void HandleStopSignals(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A second signal ends the process at once, should the core not close.
  action.sa_flags = handler == SIG_DFL ? 0 : SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// The program's full path: argument 0 may be a bare name found through PATH, and the core
// finds its resources beside the program.
QVString ExecutablePath(const char* argument0) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return QVString(error ? std::string(argument0) : self.string());
}

bool AsksForHelp(const std::vector<std::string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--help" || arguments[i] == "-h") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QV_LOG("_tmain ...");
  // Linux hands the arguments over as UTF-8 already.
  std::vector<std::string> arguments(argv, argv + argc);
  // The command line's own help follows, printed by the entry.
  if (AsksForHelp(arguments)) std::cout << kUsage << std::endl;

  QVTNCmdUI console;
  gConsole.store(&console);
  HandleStopSignals(&OnStopSignal);
  const QVErrorCodeEnum result = QVTNMainEntry(ExecutablePath(argv[0]), arguments, &console);
  HandleStopSignals(SIG_DFL);
  gConsole.store(nullptr);
  QV_LOG("_tmain OK");
  return result != 0 || console.HasFailed() ? 1 : 0;
}
