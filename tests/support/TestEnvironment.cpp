#include "TestEnvironment.h"

#include "QVTestHooks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace qvtest {
namespace {

const char* const kManagedVariables[] = {
    "HOME",           "XDG_CONFIG_HOME",     "XDG_DATA_HOME",       "XDG_STATE_HOME",
    "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR",   "TMPDIR",              "TENAREC_SYSTEM_ROOT",
    "TENAREC_RESOURCES_DIR", "TENAREC_ASSETS_DIR", "XDG_RUNTIME_DIR"};

std::map<std::string, std::string>& RealEnvironment() {
  static std::map<std::string, std::string> values;
  return values;
}

std::vector<std::function<void()>>& Resets() {
  static std::vector<std::function<void()>> resets;
  return resets;
}

std::filesystem::path gSandbox;
TestFolders gFolders;
int gTestCounter = 0;
double gCaseLoadScale = 1.0;

// The cores this process may run on (its affinity mask), not those of the machine.
int UsableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof(cores), &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return CPU_COUNT(&cores);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

double LoadScaleLimit() {
  const char* text = std::getenv("QV_TEST_LOAD_SCALE_LIMIT");
  const double limit = text ? std::strtod(text, nullptr) : 0.0;
  return limit >= 1.0 ? limit : 4.0;
}

// The load average of the last minute over the usable cores, within [1, limit].
double MeasureLoadScale() {
  std::ifstream file("/proc/loadavg");
  double load = 0.0;
  if (!(file >> load)) return 1.0;
  return std::clamp(load / UsableCores(), 1.0, LoadScaleLimit());
}

void RunResets() {
  QVResetProcessStateForTesting();
  for (const auto& reset : Resets()) {
    reset();
  }
}

TestFolders MakeFolders(const std::filesystem::path& root) {
  TestFolders f;
  f.root = root;
  f.home = root / "home";
  f.config = f.home / ".config";
  f.data = f.home / ".local" / "share";
  f.state = f.home / ".local" / "state";
  f.cache = f.home / ".cache";
  f.documents = f.home / "Documents";
  f.temp = root / "tmp";
  f.systemRoot = root / "system-root";
  f.resources = root / "resources";
  f.assets = root / "assets";
  // The private runtime folder the foundation makes on first use when XDG_RUNTIME_DIR is
  // unset (below); not made here, so tests that count their temp folder's entries see none.
  f.runtime = f.temp / ("tenarec-runtime-" + std::to_string(::geteuid()));
  for (const auto* dir : {&f.home, &f.config, &f.data, &f.state, &f.cache, &f.documents,
                          &f.temp, &f.systemRoot, &f.resources, &f.assets}) {
    std::filesystem::create_directories(*dir);
  }
  return f;
}

void PointEnvironmentAt(const TestFolders& f) {
  setenv("HOME", f.home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", f.config.c_str(), 1);
  setenv("XDG_DATA_HOME", f.data.c_str(), 1);
  setenv("XDG_STATE_HOME", f.state.c_str(), 1);
  setenv("XDG_CACHE_HOME", f.cache.c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", f.documents.c_str(), 1);
  setenv("TMPDIR", f.temp.c_str(), 1);
  setenv("TENAREC_SYSTEM_ROOT", f.systemRoot.c_str(), 1);
  setenv("TENAREC_RESOURCES_DIR", f.resources.c_str(), 1);
  setenv("TENAREC_ASSETS_DIR", f.assets.c_str(), 1);
  // The single-instance lock lives in the runtime folder: without XDG_RUNTIME_DIR it is the
  // private folder under this test's TMPDIR, so no run of the machine's other tests, demos or
  // checkouts is seen, and none sees this one.
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("TENAREC_SSL_CA_FILE");  // a test that sets it never leaks it into the next
}

}  // namespace

std::string RealEnvironmentValue(const char* name) {
  const auto it = RealEnvironment().find(name);
  return it == RealEnvironment().end() ? std::string() : it->second;
}

std::filesystem::path FindProgramOnPath(const std::string& name) {
  const char* value = std::getenv("PATH");
  const std::string path = value ? value : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find(':', start), path.size());
    const auto candidate = std::filesystem::path(path.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

const TestFolders& CurrentTestFolders() { return gFolders; }

void AddStateReset(std::function<void()> reset) { Resets().push_back(std::move(reset)); }

void InitializeTestProcess() {
  for (const char* name : kManagedVariables) {
    if (const char* value = std::getenv(name)) {
      RealEnvironment()[name] = value;
    }
  }
  std::string base = RealEnvironmentValue("TMPDIR");
  if (base.empty()) {
    base = "/tmp";
  }
  std::string pattern = base + "/tenarec-test-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error("cannot create the test sandbox in " + base);
  }
  gSandbox = pattern;
  // Mesa's software renderer compiles each shader on its first use (more than half of a
  // short drawing test's processor time) and keeps what it compiled under XDG_CACHE_HOME: a
  // fresh folder for every test, so every test compiled them all again. The tree's test
  // processes, and the programs they start, share one cache in the build tree instead, as a
  // machine's programs share the user's. A cache folder set from outside stays.
  setenv("MESA_SHADER_CACHE_DIR", QV_TEST_TREE "/mesa-shader-cache", 0);
  // Even code that runs outside any test (static set-up, test listing) sees only the sandbox.
  gFolders = MakeFolders(gSandbox / "process");
  PointEnvironmentAt(gFolders);
}

void EnterTestHome(const std::string& testName) {
  (void)testName;
  // Measured once, as the case starts: its watchdog and its own guards keep one limit.
  gCaseLoadScale = MeasureLoadScale();
  gFolders = MakeFolders(gSandbox / ("test-" + std::to_string(++gTestCounter)));
  PointEnvironmentAt(gFolders);
  RunResets();
}

void LeaveTestHome() {
  RunResets();
  const std::filesystem::path finished = gFolders.root;
  gFolders = MakeFolders(gSandbox / "process");
  PointEnvironmentAt(gFolders);
  if (!std::getenv("TENAREC_KEEP_TEST_HOME")) {
    std::error_code ignored;
    std::filesystem::remove_all(finished, ignored);
  }
}

void FinishTestProcess() {
  if (!std::getenv("TENAREC_KEEP_TEST_HOME")) {
    std::error_code ignored;
    std::filesystem::remove_all(gSandbox, ignored);
  }
}

double MachineLoadScale() { return gCaseLoadScale; }

std::chrono::seconds CaseTimeout() {
  const char* text = std::getenv("QV_TEST_CASE_TIMEOUT");
  const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
  const double base = static_cast<double>(seconds > 0 ? seconds : 60);
  return std::chrono::seconds(std::lround(base * gCaseLoadScale));
}

}  // namespace qvtest
