// Every test runs in a temporary home of its own: HOME, the XDG folders (the runtime folder
// too), TMPDIR, the system root and the resources and assets folders all point into a fresh
// folder that is removed afterwards, and the process-wide state of the libraries is reset before and after it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace qvtest {

// The environment the test program was started with, captured before anything changes it.
std::string RealEnvironmentValue(const char* name);

// The program's file in a folder of PATH (as the shell finds it); empty when none has it.
std::filesystem::path FindProgramOnPath(const std::string& name);

// How busy the machine was when the running case started: the processes that wanted a core
// over the last minute (the load average) per core this process may run on, from 1 (no more
// than it has) up to QV_TEST_LOAD_SCALE_LIMIT (4 when it is not set). On a machine running
// six times what it has cores for, a case takes about that much longer.
double MachineLoadScale();

// The limit of the running case: what it does (QV_TEST_CASE_TIMEOUT seconds, 60 when it is
// not set) times the machine's load scale when it started; the case's watchdog ends the
// process after it. A guard that must fire before the watchdog derives its bound from this,
// so that it scales with the machine as the watchdog does.
std::chrono::seconds CaseTimeout();

// Folders of the running test's own home.
struct TestFolders {
  std::filesystem::path root;
  std::filesystem::path home;
  std::filesystem::path config;     // XDG_CONFIG_HOME
  std::filesystem::path data;       // XDG_DATA_HOME
  std::filesystem::path state;      // XDG_STATE_HOME
  std::filesystem::path cache;      // XDG_CACHE_HOME
  std::filesystem::path documents;  // XDG_DOCUMENTS_DIR
  std::filesystem::path temp;       // TMPDIR
  std::filesystem::path systemRoot; // TENAREC_SYSTEM_ROOT
  std::filesystem::path resources;  // TENAREC_RESOURCES_DIR
  std::filesystem::path assets;     // TENAREC_ASSETS_DIR
  std::filesystem::path runtime;    // XDG_RUNTIME_DIR (0700)
};
const TestFolders& CurrentTestFolders();

// A library above the foundation registers here how to reset its own process-wide state;
// every reset runs before and after each test.
void AddStateReset(std::function<void()> reset);

// Used by the test main.
void EnterTestHome(const std::string& testName);
void LeaveTestHome();
void InitializeTestProcess();
void FinishTestProcess();

}  // namespace qvtest

// Registers a state reset from a test file's namespace scope, when the program starts. Each
// registration takes a name of its own in the translation unit, so that test files compiled
// together (the tests' unity batches) never declare the same one twice.
#define QV_TEST_STATE_RESET(reset) \
  QV_TEST_STATE_RESET_NAMED_(QV_TEST_CONCAT_(kStateResetRegistered, __COUNTER__), reset)
#define QV_TEST_STATE_RESET_NAMED_(name, reset) \
  [[maybe_unused]] const bool name = (::qvtest::AddStateReset(reset), true)
#define QV_TEST_CONCAT_(a, b) QV_TEST_CONCAT_INNER_(a, b)
#define QV_TEST_CONCAT_INNER_(a, b) a##b
