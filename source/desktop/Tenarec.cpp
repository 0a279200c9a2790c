// The desktop interface's program: runs the UI core without a command UI, so the entry
// starts the interface (the page, opened in the desktop's browser), and ends with the run's
// result (0 after a normal run). SIGINT, SIGTERM and SIGHUP (the terminal or session gone)
// ask the application to close as its window's close does, so the page decides (it may
// first end a recording; without a connected page the application closes as the page's
// Close would); a second signal ends the process at once, its launcher pages (which hold
// the run's token) removed first.
#include "shell/QVTNMainEntry.h"

#include "QVLogger.h"
#include "QVSWFMovie.h"
#include "QVString.h"
#include "windows.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace {

// The window whose WM_CLOSE asks the page.
const WCHAR kUIWindowClass[] = u"QVTNUIWindowClass";

// The handler only writes the signal's number here; the watcher thread does the rest. A
// 0 tells the watcher that the run has ended.
int gSignalPipe[2] = {-1, -1};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void HandleStopSignals(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

void OnStopSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = write(gSignalPipe[1], &number, 1);
  errno = saved;
}

// The next byte of the pipe, waited for up to `timeoutMS` (-1: no limit); -1 without one.
int NextByte(int timeoutMS) {
  pollfd wait{gSignalPipe[0], POLLIN, 0};
  unsigned char byte = 0;
  for (;;) {
    const int ready = poll(&wait, 1, timeoutMS);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return -1;
    const ssize_t got = read(gSignalPipe[0], &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

// A second signal, of any kind, ends the process at once, should the page not close; the
// launcher pages go first, as they would at a normal end.
[[noreturn]] void EndAtOnce(int signal) {
  QV_LOG("Tenarec: a second signal (%d), ending at once", signal);
  QVSWFRemoveLauncherPages();
  HandleStopSignals(SIG_DFL);
  raise(signal);
  _exit(128 + signal);
}

// On a signal, posts WM_CLOSE to the UI window, once it exists (a signal during start-up
// waits for it). Ends when the run has ended.
void WatchStopSignals() {
  int byte = NextByte(-1);
  if (byte <= 0) return;
  QV_LOG("Tenarec: signal %d, asking the application to close", byte);
  for (;;) {
    const HWND window = FindWindowW(kUIWindowClass, nullptr);
    if (window != nullptr && PostMessageW(window, WM_CLOSE, 0, 0)) break;
    // Until the window exists, look again every 100 ms.
    const int next = NextByte(100);
    if (next == 0) return;
    if (next > 0) EndAtOnce(next);
  }
  byte = NextByte(-1);
  if (byte > 0) EndAtOnce(byte);
}

// The program's full path: argument 0 may be a bare name found through PATH, and the core
// finds its resources beside the program.
QVString ExecutablePath(const char* argument0) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return QVString(error ? std::string(argument0) : self.string());
}

}  // namespace

int main(int argc, char** argv) {
  QV_LOG("Tenarec ...");
  if (pipe2(gSignalPipe, O_CLOEXEC) != 0) return 1;
  std::thread watcher(&WatchStopSignals);
  HandleStopSignals(&OnStopSignal);

  // Linux hands the arguments over as UTF-8 already.
  const std::vector<std::string> arguments(argv, argv + argc);
  const QVErrorCodeEnum result = QVTNMainEntry(ExecutablePath(argv[0]), arguments, nullptr);

  HandleStopSignals(SIG_DFL);
  const unsigned char ended = 0;
  [[maybe_unused]] const ssize_t written = write(gSignalPipe[1], &ended, 1);
  watcher.join();
  QV_LOG("Tenarec OK");
  return result == kQVErrSuccess ? 0 : 1;
}
