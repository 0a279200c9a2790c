/*
 * Runs a private X server as a child process and acts on it through one Xlib connection. Start
 * walks the display numbers and hands each free-looking one to StartOn, which forks, waits for the
 * server's ready message on a pipe and connects; Stop closes the connection and reaps the child.
 * The window, colour, pointer and key methods use that connection without checking it, so Start
 * must have succeeded first. They finish with XSync or another round trip, because Xlib otherwise
 * only queues requests and a second client could look too early.
 */
#include "XvfbDisplay.h"

#include "TestEnvironment.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {
namespace {

// Both ends are tried, 51 numbers in all.
constexpr int kFirstNumber = 90;
constexpr int kLastNumber = 140;
// Only a bound for a server that never gets ready; a ready server answers at once.
constexpr int kReadyTimeoutMS = 60000;
// Only a bound for a window that never gets shown; without a window manager it shows at
// once.
constexpr int kMapPolls = 1000;

bool Exists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a link whose target is gone still counts as a taken number.
  return lstat(path.c_str(), &info) == 0;
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Xlib's error handler is a plain function without a user argument, so its result has to travel
// through a global.
bool gGrabRefused = false;

// Records the error and lets the program go on; Xlib's default handler would end the process. Xlib
// ignores the returned value.
int NoteGrabRefused(Display*, XErrorEvent*) {
  gGrabRefused = true;
  return 0;
}

}  // namespace

XvfbDisplay::~XvfbDisplay() { Stop(); }

// Needs a non-null error, which every failed StartOn fills in. A number that another server takes
// after the file check only makes StartOn fail, and the loop moves on to the next.
bool XvfbDisplay::Start(std::string* error, const std::string& screen) {
  for (int number = kFirstNumber; number <= kLastNumber; ++number) {
    // A socket or lock file means another server has (or had) the number.
    if (Exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
        Exists("/tmp/.X" + std::to_string(number) + "-lock")) {
      continue;
    }
    if (StartOn(number, screen, error)) {
      return true;
    }
    // A missing program fails the same way on every number, so trying the rest is pointless.
    if (error->find("not installed") != std::string::npos) {
      return false;
    }
  }
  *error = "no free X display number from :" + std::to_string(kFirstNumber) + " to :" +
           std::to_string(kLastNumber) + " (" + *error + ")";
  return false;
}

bool XvfbDisplay::StartOn(int number, const std::string& screen, std::string* error) {
  // Xvfb writes its display number to the -displayfd descriptor once it accepts clients,
  // so the wait ends the moment it is ready, or at its exit when the number was taken.
  int ready[2];
  // Close-on-exec keeps both original ends out of the server; it receives only the copy made by
  // dup2 below, which does not inherit the flag.
  if (pipe2(ready, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const std::string program = FindProgramOnPath("Xvfb").string();
  if (program.empty()) {
    close(ready[0]);
    close(ready[1]);
    *error = "Xvfb is not installed (scripts/install-deps.sh installs the xvfb package)";
    return false;
  }
  // Must differ from ready[1]: dup2 onto the same descriptor does nothing and would leave
  // close-on-exec set, so the server would start without its pipe.
  const int childFd = ready[1] == 3 ? 4 : 3;
  const std::string log = (CurrentTestFolders().temp / "xvfb.log").string();
  const std::string display = ":" + std::to_string(number);
  std::vector<std::string> args = {program,      display,      "-nolisten",
                                   "tcp",        "-screen",    "0",
                                   screen,       "-displayfd", std::to_string(childFd)};
  // Built before the fork, since allocating memory in the child is not async-signal-safe. The
  // pointers lead into args, which must stay unchanged until exec; the list ends with a null
  // pointer.
  std::vector<char*> argv;
  for (auto& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  m_server = fork();
  if (m_server == 0) {
    // Only async-signal-safe calls until exec. The server ends with the thread that started
    // it even when the program is killed (a watchdog, a crash): no server outlives its test.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died between fork and prctl, the death signal would never come. A changed
    // parent id shows that case.
    if (getppid() != parent) {
      _exit(127);
    }
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (devNull < 0 || logFd < 0 || dup2(devNull, 0) < 0 || dup2(logFd, 1) < 0 ||
        dup2(logFd, 2) < 0 || dup2(ready[1], childFd) < 0) {
      _exit(127);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop its write end, or read would not see end of file when the server exits
  // early and the wait would run to its full timeout.
  close(ready[1]);
  if (m_server < 0) {
    close(ready[0]);
    *error = std::string("cannot start Xvfb: ") + std::strerror(errno);
    return false;
  }

  std::string answer;
  pollfd wait{ready[0], POLLIN, 0};
  // The number may arrive in pieces, so reading goes on until its newline. The timeout applies to
  // each poll, not to the whole wait.
  while (answer.find('\n') == std::string::npos && poll(&wait, 1, kReadyTimeoutMS) > 0) {
    char buffer[32];
    const ssize_t got = read(ready[0], buffer, sizeof(buffer));
    if (got <= 0) {
      break;  // the server ended without getting ready
    }
    answer.append(buffer, static_cast<size_t>(got));
  }
  close(ready[0]);
  m_name = display;
  if (answer.find('\n') != std::string::npos) {
    m_display = XOpenDisplay(m_name.c_str());
  }
  // Covers a timeout, an early exit and a refused connection alike. The log is read for the
  // message, and Stop reaps the child so that the next number starts from a clean state.
  if (!m_display) {
    *error = "Xvfb " + display + " did not get ready: " + ReadAll(log);
    Stop();
    return false;
  }
  return true;
}

void XvfbDisplay::Stop() {
  // The connection is closed while the server still runs; Xlib ends the program when it finds its
  // server gone. Both members are reset, so a second Stop does nothing.
  if (m_display) {
    XCloseDisplay(m_display);
    m_display = nullptr;
  }
  if (m_server > 0) {
    kill(m_server, SIGTERM);
    int status = 0;
    // A signal can interrupt the wait; without the retry the ended server could stay behind as a
    // zombie.
    while (waitpid(m_server, &status, 0) < 0 && errno == EINTR) {
    }
    m_server = -1;
  }
}

uint64_t XvfbDisplay::CreateTitledWindow(const std::string& wmNameLatin1,
                                         const char* netWmNameUTF8) {
  const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 64,
                                            48, 0, 0, 0);
  XStoreName(m_display, window, wmNameLatin1.c_str());
  // With null the property is left out altogether, so a reader finds only WM_NAME.
  if (netWmNameUTF8) {
    XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_NAME", False),
                    XInternAtom(m_display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(netWmNameUTF8),
                    static_cast<int>(std::strlen(netWmNameUTF8)));
  }
  XMapWindow(m_display, window);
  XSync(m_display, False);
  return window;
}

void XvfbDisplay::DestroyWindow(uint64_t window) {
  XDestroyWindow(m_display, static_cast<Window>(window));
  XSync(m_display, False);
}

void XvfbDisplay::SetActiveWindow(uint64_t window) {
  // Xlib takes format 32 property data as an array of long, even where long has 64 bits, so the id
  // is widened before its address is passed.
  const long value = static_cast<long>(window);
  XChangeProperty(m_display, DefaultRootWindow(m_display),
                  XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
  XSync(m_display, False);
}

unsigned long XvfbDisplay::Pixel(uint32_t rgb) {
  XColor colour{};
  // X colours have 16 bits per channel. Multiplying by 0x101 repeats the byte, so 0x80 becomes
  // 0x8080 and 0xFF becomes the full 0xFFFF.
  colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
  colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
  colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
  XAllocColor(m_display, DefaultColormap(m_display, DefaultScreen(m_display)), &colour);
  return colour.pixel;
}

void XvfbDisplay::SetRootColour(uint32_t rgb) {
  const Window root = DefaultRootWindow(m_display);
  XSetWindowBackground(m_display, root, Pixel(rgb));
  // Setting the background does not repaint what is already shown; clearing the window does.
  XClearWindow(m_display, root);
  XSync(m_display, False);
}

uint64_t XvfbDisplay::CreateFilledWindow(int x, int y, int width, int height, uint32_t rgb) {
  const unsigned long pixel = Pixel(rgb);
  const Window window =
      XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), x, y,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                          pixel, pixel);
  XSetWindowBackground(m_display, window, pixel);
  XClearWindow(m_display, window);
  XMapRaised(m_display, window);
  XSync(m_display, False);
  // Each query waits for the server's answer, so the loop needs no sleep and its bound is 1000
  // round trips.
  for (int poll = 0; poll < kMapPolls; ++poll) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(m_display, window, &attributes) &&
        attributes.map_state == IsViewable) {
      return window;
    }
  }
  return 0;
}

void XvfbDisplay::WarpPointer(int x, int y) {
  // No source window means the move is unconditional, and the root as destination makes x and y
  // screen coordinates.
  XWarpPointer(m_display, 0, DefaultRootWindow(m_display), 0, 0, 0, 0, x, y);
  XSync(m_display, False);
}

bool XvfbDisplay::GrabKey(const std::string& keysymName, const std::string& modifiers) {
  unsigned int mask = 0;
  std::stringstream names(modifiers);
  std::string name;
  while (std::getline(names, name, '+')) {
    // "ctrl+shift" gives ControlMask | ShiftMask; an unknown name adds nothing, and an empty list
    // leaves the mask 0.
    mask |= name == "shift" ? ShiftMask : name == "ctrl" ? ControlMask : name == "alt" ? Mod1Mask : 0;
  }
  const KeyCode key = XKeysymToKeycode(m_display, XStringToKeysym(keysymName.c_str()));
  gGrabRefused = false;
  const XErrorHandler previous = XSetErrorHandler(NoteGrabRefused);
  XGrabKey(m_display, key, mask, DefaultRootWindow(m_display), True, GrabModeAsync,
           GrabModeAsync);
  // A refused grab is reported asynchronously, so the sync has to come before the previous handler
  // is put back; otherwise the error would reach that one.
  XSync(m_display, False);
  XSetErrorHandler(previous);
  // A key code of 0 means the keysym is unknown or on no key of this keyboard, which counts as a
  // failure too.
  return key != 0 && !gGrabRefused;
}

}  // namespace qvtest
