#include "GlintToPdf.h"

#include "QVLogger.h"
#include "QVString.h"

#include "winreg.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char16_t kInstallationKey[] = u"SOFTWARE\\Orvane\\Orvane Dolvera\\9.0";
const char16_t kInstallationValue[] = u"Path";
const char16_t kAuthoringAppKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Quillon.exe";
const char16_t kReaderAppKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Pagelume32.exe";
const char16_t kConverterName[] = u"Folioforge.exe";
const char kBlockName[] = "shared";
const char kPageWidth[] = "900";
const char kPageHeight[] = "550";

// The status block: four 32-bit integers the converter writes.
constexpr size_t kBlockSize = 16;
constexpr int kStatusWord = 1;
constexpr int32_t kStatusDone = 5;
constexpr int kDoneWord = 3;

constexpr uint64_t kWaitBoundMS = 10 * 60 * 1000;
constexpr auto kPollInterval = std::chrono::milliseconds(2);

struct TestingState {
  std::mutex mutex;
  std::function<uint64_t()> clock;
  bool recordStarts = false;
  std::vector<std::vector<std::string>> starts;
  bool failBlock = false;
};

TestingState& Testing() {
  static TestingState state;
  return state;
}

uint64_t NowMS() {
  std::function<uint64_t()> clock;
  {
    std::lock_guard<std::mutex> lock(Testing().mutex);
    clock = Testing().clock;
  }
  if (clock) {
    return clock();
  }
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void RecordStart(const std::vector<std::string>& arguments) {
  std::lock_guard<std::mutex> lock(Testing().mutex);
  if (Testing().recordStarts) {
    Testing().starts.push_back(arguments);
  }
}

std::string UTF8(const std::u16string& text) { return QVString(text).GetUTF8String(); }

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// A value of HKEY_LOCAL_MACHINE as text; an empty name is the key's default value.
HRESULT ReadRegistryText(const char16_t* keyPath, const char16_t* valueName,
                         std::u16string& text) {
  text.clear();
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return E_FAIL;
  }
  DWORD type = 0;
  DWORD size = 0;
  bool ok = RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
            type == REG_SZ;
  if (ok) {
    std::u16string value(size / sizeof(char16_t) + 1, u'\0');
    size = static_cast<DWORD>(value.size() * sizeof(char16_t));
    ok = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value[0]),
                          &size) == ERROR_SUCCESS &&
         type == REG_SZ;
    if (ok) {
      text = value.c_str();
    }
  }
  RegCloseKey(key);
  return ok ? S_OK : E_FAIL;
}

// The folder of the running program: its path up to the last separator, without it.
std::u16string HostProgramFolder() {
  char path[1024 + 1];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    return std::u16string();
  }
  const std::u16string program = QVString(std::string(path, static_cast<size_t>(length)))
                                     .GetUTF16String();
  const size_t last = program.find_last_of(u"/\\");
  return last == std::u16string::npos ? program : program.substr(0, last);
}

// The folder cut before its last separator.
std::u16string CutBeforeLastSeparator(const std::u16string& folder) {
  const size_t last = folder.find_last_of(u"/\\");
  return last == std::u16string::npos ? folder : folder.substr(0, last);
}

// Starts the program without a shell; false when it could not be started.
bool StartProgram(const std::vector<std::string>& arguments, pid_t& pid) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const int error = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    QV_LOG("GlintToPdf: start '%s': %s", arguments[0].c_str(), std::strerror(error));
    return false;
  }
  return true;
}

// The 16-byte status block as a POSIX shared-memory object private to the user (0600),
// made fresh and zero-filled, named after the block name, the user and this process, so
// the converter, a child of this process, finds it as "/shared-<uid>-<parent pid>". Removed
// when the object ends.
class StatusBlock {
 public:
  static std::string Name() {
    return std::string("/") + kBlockName + "-" + std::to_string(::getuid()) + "-" +
           std::to_string(::getpid());
  }

  ~StatusBlock() {
    if (m_view) {
      ::munmap(const_cast<int32_t*>(m_view), kBlockSize);
    }
    if (m_created) {
      ::shm_unlink(m_name.c_str());
    }
  }

  bool Create() {
    {
      std::lock_guard<std::mutex> lock(Testing().mutex);
      if (Testing().failBlock) {
        return false;
      }
    }
    m_name = Name();
    // Only an earlier run of this process id can have left one: never reuse its content.
    ::shm_unlink(m_name.c_str());
    const int fd = ::shm_open(m_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      QV_LOG("GlintToPdf: create the status block '%s': %s", m_name.c_str(), std::strerror(errno));
      return false;
    }
    m_created = true;
    // The mode may not be narrowed by the umask: the converter writes as this user.
    void* view = MAP_FAILED;
    if (::fchmod(fd, 0600) == 0 && ::ftruncate(fd, kBlockSize) == 0) {
      view = ::mmap(nullptr, kBlockSize, PROT_READ, MAP_SHARED, fd, 0);
    }
    if (view == MAP_FAILED) {
      QV_LOG("GlintToPdf: make the status block '%s': %s", m_name.c_str(), std::strerror(errno));
    }
    ::close(fd);
    m_view = view == MAP_FAILED ? nullptr : static_cast<const int32_t*>(view);
    return m_view != nullptr;
  }

  bool Reported() const {
    return __atomic_load_n(&m_view[kDoneWord], __ATOMIC_ACQUIRE) != 0 ||
           __atomic_load_n(&m_view[kStatusWord], __ATOMIC_ACQUIRE) == kStatusDone;
  }

 private:
  std::string m_name;
  bool m_created = false;
  const int32_t* m_view = nullptr;
};

// True once the child has ended and is reaped (or was reaped elsewhere).
bool Reaped(pid_t pid) {
  int status = 0;
  const pid_t result = ::waitpid(pid, &status, WNOHANG);
  return result == pid || (result < 0 && errno != EINTR);
}

// Polls the block until the converter reports, exits or the bound passes, then makes sure
// it is reaped.
HRESULT FollowConverter(const StatusBlock& block, pid_t pid) {
  const uint64_t start = NowMS();
  bool reported = false;
  bool reaped = false;
  for (;;) {
    if (block.Reported()) {
      reported = true;
      break;
    }
    if (Reaped(pid)) {
      // It may have reported just before it ended.
      reaped = true;
      reported = block.Reported();
      break;
    }
    if (NowMS() - start >= kWaitBoundMS) {
      QV_LOG("GlintToPdf: the converter did not report within %llu ms",
             static_cast<unsigned long long>(kWaitBoundMS));
      break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  while (!reaped) {
    if (Reaped(pid)) {
      break;
    }
    if (NowMS() - start >= kWaitBoundMS) {
      ::kill(pid, SIGKILL);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return reported ? S_OK : E_FAIL;
}

// The block's name is one per process: conversions run one at a time.
std::mutex gConvertMutex;

}  // namespace

GlintToPdf::GlintToPdf() {
  if (ReadRegistryText(kInstallationKey, kInstallationValue, m_installationFolder) != S_OK ||
      m_installationFolder.empty()) {
    m_installationFolder = HostProgramFolder();
  }
  // The converter's name is appended directly: a folder without a final separator (the host
  // program's folder always) gets one, of the kind it already uses.
  if (!m_installationFolder.empty() && !IsSeparator(m_installationFolder.back())) {
    const size_t last = m_installationFolder.find_last_of(u"/\\");
    m_installationFolder += last == std::u16string::npos ? u'/' : m_installationFolder[last];
  }
}

GlintToPdf::~GlintToPdf() = default;

HRESULT GlintToPdf::QueryInterface(REFIID iid, void** out) {
  if (!out) {
    return E_POINTER;
  }
  if (iid == IID_IUnknown || iid == IID_IGlintToPdf) {
    AddRef();
    *out = static_cast<IGlintToPdf*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG GlintToPdf::AddRef() { return ++m_refCount; }

ULONG GlintToPdf::Release() {
  const ULONG count = --m_refCount;
  if (count == 0) {
    delete this;
  }
  return count;
}

HRESULT GlintToPdf::Convert(const WCHAR* first, const WCHAR* second) {
  if (!first || !second) {
    return E_POINTER;
  }
  const std::vector<std::string> arguments = {
      UTF8(m_installationFolder + kConverterName),
      UTF8(second),
      UTF8(first),
      UTF8(CutBeforeLastSeparator(m_installationFolder)),
      kBlockName,
      kPageWidth,
      kPageHeight};

  std::lock_guard<std::mutex> lock(gConvertMutex);
  StatusBlock block;
  if (!block.Create()) {
    return E_FAIL;
  }
  RecordStart(arguments);
  pid_t pid = 0;
  if (!StartProgram(arguments, pid)) {
    std::fputs("failed", stderr);
    return E_FAIL;
  }
  return FollowConverter(block, pid);
}

HRESULT GlintToPdf::OpenPdf(const WCHAR* path) {
  if (!path) {
    return E_POINTER;
  }
  const std::string file = UTF8(path);
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    return E_FAIL;
  }
  std::u16string application;
  if (ReadRegistryText(kAuthoringAppKey, u"", application) != S_OK &&
      ReadRegistryText(kReaderAppKey, u"", application) != S_OK) {
    return E_FAIL;
  }
  const std::string program = UTF8(application);
  RecordStart({program, file});
  if (::access(program.c_str(), X_OK) != 0) {
    QV_LOG("GlintToPdf: the PDF program '%s' cannot be started: %s", program.c_str(),
           std::strerror(errno));
    return E_FAIL;
  }
  // The shell starts the program in the background and ends at once, so the program is
  // never a child of this process and never waited for, as the shell's open verb does.
  pid_t shell = 0;
  if (!StartProgram({"/bin/sh", "-c", "\"$0\" \"$@\" &", program, file}, shell)) {
    return E_FAIL;
  }
  int status = 0;
  while (::waitpid(shell, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? S_OK : E_FAIL;
}

void GlintToPdf::SetClockForTesting(std::function<uint64_t()> nowMS) {
  std::lock_guard<std::mutex> lock(Testing().mutex);
  Testing().clock = std::move(nowMS);
}

void GlintToPdf::RecordStartsForTesting(bool on) {
  std::lock_guard<std::mutex> lock(Testing().mutex);
  Testing().recordStarts = on;
  Testing().starts.clear();
}

std::vector<std::vector<std::string>> GlintToPdf::StartsForTesting() {
  std::lock_guard<std::mutex> lock(Testing().mutex);
  return Testing().starts;
}

void GlintToPdf::FailStatusBlockForTesting(bool fail) {
  std::lock_guard<std::mutex> lock(Testing().mutex);
  Testing().failBlock = fail;
}

std::string GlintToPdf::StatusBlockNameForTesting() { return StatusBlock::Name(); }

void GlintToPdf::ResetForTesting() {
  std::lock_guard<std::mutex> lock(Testing().mutex);
  Testing().clock = nullptr;
  Testing().recordStarts = false;
  Testing().starts.clear();
  Testing().failBlock = false;
}

HRESULT fnCreateGlintToPdf(IGlintToPdf** out) {
  if (!out) {
    return E_POINTER;
  }
  if (*out) {
    return E_FAIL;
  }
  try {
    GlintToPdf* object = new GlintToPdf();
    object->AddRef();
    *out = object;
    return S_OK;
  } catch (const std::exception&) {
    *out = nullptr;
    return E_FAIL;
  }
}
