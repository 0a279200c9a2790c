#include "QVProcessUtil.h"

#include "QVKnownFolders.h"
#include "QVLogger.h"

#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include <cerrno>

#include <cstring>

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <fcntl.h>
#include <sys/file.h>
#include <limits.h>
#include <unistd.h>

namespace {

std::mutex gStandInMutex;
std::map<std::string, int> gStandIns;  // guarded by gStandInMutex
void* gAnotherMeWindow = nullptr;       // guarded by gStandInMutex

// The form names are compared in: lower-case ASCII, without a directory or a final ".exe".
std::string ComparableName(std::string name) {
  // Both separators count, so "C:\Office\POWERPNT.EXE" ends up as "powerpnt".
  const size_t separator = name.find_last_of("/\\");
  if (separator != std::string::npos) {
    name.erase(0, separator + 1);
  }
  for (char& c : name) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const std::string suffix = ".exe";
  // Strictly longer, so a file called just ".exe" keeps its name instead of becoming empty.
  if (name.size() > suffix.size() &&
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    name.erase(name.size() - suffix.size());
  }
  return name;
}

// The text of a /proc file up to its first newline or NUL; empty when it cannot be read
// (the process ended, or belongs to someone who hides it).
std::string FirstField(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string field;
  // Arguments in cmdline are separated by NUL, so this reads the first one whole, spaces included;
  // comm ends in a newline, which is cut off below.
  std::getline(file, field, '\0');
  const size_t newline = field.find('\n');
  return newline == std::string::npos ? field : field.substr(0, newline);
}

std::string ExecutablePath(const std::string& folder) {
  char target[PATH_MAX];
  const ssize_t length = readlink((folder + "/exe").c_str(), target, sizeof(target));
  // readlink does not terminate the text, so the length it returns is what bounds the string.
  // Failure, as for a process of another user, gives an empty path that ProcessHasName skips.
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

bool ProcessHasName(const std::string& folder, const std::string& wanted) {
  // The kernel's name is cut to 15 bytes, hence the executable and the first argument too.
  for (const std::string& candidate :
       {FirstField(folder + "/comm"), ExecutablePath(folder), FirstField(folder + "/cmdline")}) {
    if (!candidate.empty() && ComparableName(candidate) == wanted) {
      return true;
    }
  }
  return false;
}

bool AnyProcessHasName(const std::string& wanted) {
  DIR* proc = opendir("/proc");
  if (!proc) {
    return false;
  }
  bool found = false;
  while (const dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    // Only the all-digit entries of /proc are processes. One that ends during the scan reads as
    // empty fields and does not match.
    if (pid.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    if (ProcessHasName("/proc/" + pid, wanted)) {
      found = true;
      break;
    }
  }
  closedir(proc);
  return found;
}

}  // namespace

bool QVProcessUtil::IsProcessRunning(const QVString& name) {
  const std::string wanted = ComparableName(name.GetUTF8String());
  if (wanted.empty()) {
    return false;
  }
  {
    // The mutex covers only the map lookup and is released before the slower walk through /proc.
    std::lock_guard<std::mutex> lock(gStandInMutex);
    if (gStandIns.count(wanted)) {
      return true;
    }
  }
  return AnyProcessHasName(wanted);
}

// Construction ends in one of three states: lock held (m_fd open), held by another run
// (m_heldByAnother set, m_fd -1), or unchecked (neither), where the program goes on without a
// lock.
QVInstanceLock::QVInstanceLock(const QVString& programName, bool answersShowRequests)
    : m_answersShowRequests(answersShowRequests) {
  const QVPath folder = QVGetKnownFolderPath(QVKnownFolder::kUserRuntime);
  const std::string name = ComparableName(programName.GetUTF8String());
  if (folder.IsEmpty() || name.empty()) {
    gQVLogger.Log("QVInstanceLock: no private runtime folder, %s runs unchecked", name.c_str());
    return;
  }
  const std::string path = folder.GetUTF8Path() + "/" + name + ".lock";
  m_path = path;
  // O_CLOEXEC matters for the lock itself: an flock belongs to the open file, so a program started
  // from here that inherited the descriptor would keep the lock after this run ended.
  m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (m_fd < 0) {
    gQVLogger.Log("QVInstanceLock: %s cannot be opened (%d), the run goes on unchecked",
                  path.c_str(), errno);
    return;
  }
  TakeLock(m_answersShowRequests);
}

namespace {

constexpr const char* kAnswersShow = "show\n";
constexpr const char* kAnswersNone = "none\n";

// Says in the lock file (held) what its holder answers.
void SayWhatTheHolderAnswers(int fd, const char* answers) {
  const size_t length = std::strlen(answers);
  // A reader that comes between the truncation and the write finds an empty file, which
  // HolderAnswers reports as nothing said yet.
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, answers, length, 0) != static_cast<ssize_t>(length)) {
    gQVLogger.Log("QVInstanceLock: the lock file cannot say what its holder answers (%d)", errno);
  }
}

}  // namespace

void QVInstanceLock::TakeLock(bool answersShowRequests) {
  int taken;
  do {
    // LOCK_NB returns at once with EWOULDBLOCK when another run holds the lock; only an
    // interrupting signal leads to another try.
    taken = ::flock(m_fd, LOCK_EX | LOCK_NB);
  } while (taken != 0 && errno == EINTR);
  if (taken == 0) {
    SayWhatTheHolderAnswers(m_fd, answersShowRequests ? kAnswersShow : kAnswersNone);
    m_heldByAnother = false;
    return;
  }
  // errno must be read before close below, which may change it.
  m_heldByAnother = errno == EWOULDBLOCK;
  if (!m_heldByAnother) {
    gQVLogger.Log("QVInstanceLock: %s cannot be locked (%d)", m_path.c_str(), errno);
  }
  ::close(m_fd);
  m_fd = -1;
}

std::string QVInstanceLock::HolderAnswers() const {
  // Opened apart from m_fd, which is -1 in a start that lacks the lock. O_NONBLOCK keeps the open
  // from hanging should a FIFO lie at this path.
  const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::string();
  // Room for seven bytes, while both known answers have five, so a longer text shows up as
  // different and counts as no answer.
  char text[8] = {};
  const ssize_t got = ::pread(fd, text, sizeof(text) - 1, 0);
  ::close(fd);
  const std::string said = got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
  return said == kAnswersShow ? "show" : said == kAnswersNone ? "none" : std::string();
}

QVInstanceLock::~QVInstanceLock() {
  // This comes before the lock is given back: StopAnswering unlinks the socket file, and with the
  // lock already free it could delete the one a new holder had just made.
  StopAnswering();
  // Closing the only descriptor gives the lock back; the file stays for the next run.
  if (m_fd >= 0) ::close(m_fd);
}

namespace {

constexpr char kShowRequest = 's';
constexpr char kShown = 'k';
constexpr int kShowAnswerMS = 5000;
// How long a later start waits for a starting holder to listen, looking this often.
constexpr int kHolderStartMS = 30000;
constexpr int kHolderLookMS = 50;

// The address of a socket at `path`; a path too long for it is reached through the
// folder's descriptor (`folderFd`, opened here, closed by the caller).
bool SocketAddress(const std::string& path, sockaddr_un* address, int* folderFd) {
  *address = {};
  address->sun_family = AF_UNIX;
  std::string reachable = path;
  // An equal length is too long as well, because the terminating NUL needs a byte.
  if (path.size() >= sizeof(address->sun_path)) {
    const size_t slash = path.rfind('/');
    *folderFd = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*folderFd < 0) return false;
    // With descriptor 7 the address becomes "/proc/self/fd/7/name.show", short however deep the
    // folder lies. It resolves only while the descriptor is open, so callers close it after bind
    // or connect.
    reachable = "/proc/self/fd/" + std::to_string(*folderFd) + path.substr(slash);
    if (reachable.size() >= sizeof(address->sun_path)) return false;
  }
  std::memcpy(address->sun_path, reachable.c_str(), reachable.size() + 1);
  return true;
}

// True when fd has something to report, which includes a hang-up or error, and no stop was
// signalled. A negative stopFd is left out, a timeout of -1 waits without limit, and a signal
// starts the timeout afresh.
bool WaitReadable(int fd, int stopFd, int timeoutMS) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  int ready;
  do {
    ready = ::poll(fds, stopFd >= 0 ? 2 : 1, timeoutMS);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && fds[0].revents != 0 && (stopFd < 0 || fds[1].revents == 0);
}

}  // namespace

std::string QVInstanceLock::ShowSocketPath() const {
  return m_path.substr(0, m_path.size() - std::string(".lock").size()) + ".show";
}

bool QVInstanceLock::AnswerShowRequests(std::function<void()> onRequest) {
  // Only the lock's holder may go on, since the socket file is deleted and made anew below; a
  // second call while already answering is refused.
  if (m_fd < 0 || m_showSocket >= 0) return false;
  const std::string path = ShowSocketPath();
  sockaddr_un address;
  int folderFd = -1;
  const bool addressed = SocketAddress(path, &address, &folderFd);
  m_showSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The lock is this run's: a socket left there is an ended run's.
  ::unlink(path.c_str());
  // The chain stops at the first failure. The pipe comes last, so the failure branch has no pipe
  // ends to close.
  const bool listening = addressed && m_showSocket >= 0 &&
                         ::bind(m_showSocket, reinterpret_cast<sockaddr*>(&address),
                                sizeof(address)) == 0 &&
                         ::listen(m_showSocket, 4) == 0 && ::pipe2(m_stop, O_CLOEXEC) == 0;
  if (folderFd >= 0) ::close(folderFd);
  if (!listening) {
    gQVLogger.Log("QVInstanceLock: %s cannot receive requests (%d)", path.c_str(), errno);
    // Later starts need not wait for this run to listen.
    SayWhatTheHolderAnswers(m_fd, kAnswersNone);
    if (m_showSocket >= 0) ::close(m_showSocket);
    m_showSocket = -1;
    return false;
  }
  // Callers are served one at a time. onRequest runs on this thread before the reply goes out, so
  // its duration counts against the caller's wait of 5 s. It must not wait for the thread that
  // destroys the lock, because StopAnswering joins this one.
  m_answerer = std::thread([this, onRequest = std::move(onRequest)] {
    while (WaitReadable(m_showSocket, m_stop[0], -1)) {
      const int caller = ::accept4(m_showSocket, nullptr, nullptr, SOCK_CLOEXEC);
      if (caller < 0) continue;
      char request = 0;
      // A caller that connects but sends nothing blocks the others for 5 s at most, and a stop
      // ends even that wait.
      if (WaitReadable(caller, m_stop[0], kShowAnswerMS) &&
          ::recv(caller, &request, 1, 0) == 1 && request == kShowRequest) {
        onRequest();
        // MSG_NOSIGNAL: a caller that has already gone would otherwise raise SIGPIPE, which ends
        // the process by default.
        [[maybe_unused]] const ssize_t sent = ::send(caller, &kShown, 1, MSG_NOSIGNAL);
      }
      ::close(caller);
    }
  });
  return true;
}

// Closing the write end of the pipe makes its read end report a hang-up, which wakes the thread
// from either of its waits. The descriptors it polls are closed only after the join, so it cannot
// touch a number that was reused.
void QVInstanceLock::StopAnswering() {
  if (m_showSocket < 0) return;
  ::close(m_stop[1]);
  m_answerer.join();
  ::close(m_stop[0]);
  ::close(m_showSocket);
  m_showSocket = -1;
  ::unlink(ShowSocketPath().c_str());
}

int QVInstanceLock::RequestShow() const {
  sockaddr_un address;
  int folderFd = -1;
  const bool addressed = SocketAddress(ShowSocketPath(), &address, &folderFd);
  const int holder = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  char answer = 0;
  int shown = -1;
  if (addressed && holder >= 0 &&
      ::connect(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    // Once connected, a failed send, a timeout or a wrong reply counts as 0, so AskHolderToShow
    // gives up; only a failed connection leaves -1 and leads to another try.
    shown = ::send(holder, &kShowRequest, 1, MSG_NOSIGNAL) == 1 &&
                    WaitReadable(holder, -1, kShowAnswerMS) &&
                    ::recv(holder, &answer, 1, 0) == 1 && answer == kShown
                ? 1
                : 0;
  }
  if (holder >= 0) ::close(holder);
  if (folderFd >= 0) ::close(folderFd);
  return shown;
}

bool QVInstanceLock::AskHolderToShow(const std::function<void()>& onWaiting) {
  // Past this point m_path is set and m_fd is -1, as TakeLock closed it.
  if (!m_heldByAnother) return false;
  // The holder takes the lock long before it listens (its whole start lies between): a
  // start close behind it waits for it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHolderStartMS);
  bool waiting = false;
  for (;;) {
    const int shown = RequestShow();
    if (shown >= 0) return shown == 1;
    // Checked after the connection attempt, in each round, because the holder may change "show" to
    // "none" when its socket cannot be set up. An empty answer means waiting on.
    if (HolderAnswers() == "none") return false;
    // A holder that ended meanwhile leaves the lock to this start.
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd >= 0) {
      // While the other run still holds the lock this closes m_fd again, so the next round's open
      // leaks nothing.
      TakeLock(m_answersShowRequests);
      if (!m_heldByAnother) {
        gQVLogger.Log("QVInstanceLock: the run that held %s ended; this start takes it",
                      m_path.c_str());
        return false;
      }
    }
    // Tested after an attempt, so at least one request is tried.
    if (std::chrono::steady_clock::now() > deadline) {
      gQVLogger.Log("QVInstanceLock: the run holding %s did not listen within %d s",
                    m_path.c_str(), kHolderStartMS / 1000);
      return false;
    }
    // Reached only after a first round without a result, so a holder that already listens causes
    // neither the log line nor the onWaiting call.
    if (!waiting) {
      gQVLogger.Log("QVInstanceLock: the run holding %s is starting; waiting for it to listen",
                    m_path.c_str());
      waiting = true;
      if (onWaiting) onWaiting();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kHolderLookMS));
  }
}

void* QVProcessUtil::GetProcessWidnowUsingProcessImagePath(const QVString&, const QVString&,
                                                           bool) {
  std::lock_guard<std::mutex> lock(gStandInMutex);
  return gAnotherMeWindow;
}

void QVProcessUtil::SetAnotherMeWindowForTesting(void* window) {
  std::lock_guard<std::mutex> lock(gStandInMutex);
  gAnotherMeWindow = window;
}

void QVProcessUtil::RegisterStandInProcess(const QVString& name) {
  std::lock_guard<std::mutex> lock(gStandInMutex);
  // A new name starts from 0, so two registrations need two removals.
  ++gStandIns[ComparableName(name.GetUTF8String())];
}

void QVProcessUtil::UnregisterStandInProcess(const QVString& name) {
  std::lock_guard<std::mutex> lock(gStandInMutex);
  const auto it = gStandIns.find(ComparableName(name.GetUTF8String()));
  // The entry must go at zero, because IsProcessRunning asks only whether the name is present, not
  // for its count.
  if (it != gStandIns.end() && --it->second == 0) {
    gStandIns.erase(it);
  }
}

void QVProcessUtil::ResetForTesting() {
  std::lock_guard<std::mutex> lock(gStandInMutex);
  gStandIns.clear();
  gAnotherMeWindow = nullptr;
}
