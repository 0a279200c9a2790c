// The usage-statistics client against libraries the tests build, placed beside a program
// path of the test's own.
#include "TestHome.h"

#include "shell/Beaconry.h"

#include "QVRegistryUtils.h"
#include "QVWin32Testing.h"
#include "winreg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <dlfcn.h>

namespace {

// These handle values are made up and never dereferenced: the client passes them on and the test
// library prints them. Having two lets a test tell the owner given at the start from the one given
// with the dialog.
const HWND kOwner = reinterpret_cast<HWND>(0x1234);
const HWND kDialogOwner = reinterpret_cast<HWND>(0x5678);

// Uses the same %p formatting as the test library's Pointer, so expected and logged lines match
// character for character. It suits non-null pointers only, because the library spells a null one
// as (null) itself.
std::string PointerText(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof(text), "%p", pointer);
  return text;
}

class BeaconryTest : public qvtest::TestHome {
 protected:
  // Only the folder is created, for InstallLibrary to copy into. The Tenarec file itself never
  // exists; just its path is set.
  void SetUp() override {
    m_programFolder = TempDir() / "bin";
    std::filesystem::create_directories(m_programFolder);
    QVWin32SetExecutablePathForTesting((m_programFolder / "Tenarec").string());
  }

  // Puts the client's process-wide state back for the next test, whose Initialized text expects
  // EnableCrashDetection(0). The test's own handle is closed last, so the library stays mapped
  // while the client stops.
  void TearDown() override {
    BeaconryStop();
    BeaconrySetCrashDetection(false);
    if (m_library) {
      dlclose(m_library);
    }
  }

  // Puts the library beside the program and keeps a handle of the test's own on it, so its
  // call log outlives the client's unloading.
  void InstallLibrary(const char* built = LUMETRIX_TEST_LIBRARY) {
    // copy_file throws when the target exists, so a test can install one library at most. Loading
    // the same file twice yields one mapped object, which is why the client and this handle share
    // a single call log.
    const auto path = m_programFolder / "Lumetrix.dll";
    std::filesystem::copy_file(built, path);
    m_library = dlopen(path.c_str(), RTLD_NOW);
    ASSERT_NE(m_library, nullptr) << dlerror();
  }

  // The log is cumulative, so a later expectation repeats the earlier text and adds to it. An
  // empty string means the library is loaded but none of its logging entries has been called.
  std::string Calls() const {
    using CallLog = const char* (*)();
    const auto log = reinterpret_cast<CallLog>(dlsym(m_library, "LumetrixTestCallLog"));
    return log ? log() : "no library";
  }

  // The return type is void because the ASSERT_ macros return from the function they stand in. A
  // failure here ends this helper, not the test that called it.
  static void SetNumber(HKEY root, const char* path, const char* name, uint32_t value) {
    HKEY key = QVRegistryUtils::CreateKey(root, path);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(QVRegistryUtils::WriteDWORD(key, name, value));
    QVRegistryUtils::CloseKey(key);
  }

  // With null as the folder, the client passes the program's own folder to InitializeW; with null
  // as the last argument, the logged suite is Tesselo.
  static int StartAsTheUICore(int startMode = 2) {
    return BeaconryStart("Tesselo", "Orvane Dolvera Ambrel", "9.0.0", "130", "en_US", startMode,
                         kOwner, nullptr, nullptr);
  }

  // The whole log after one successful StartAsTheUICore. The order counts: display name and crash
  // detection must come before InitializeW. The owner is a parameter because a postponed start
  // logs the dialog's owner instead of kOwner.
  std::string Initialized(HWND owner, int startMode = 2) const {
    return "SetProductDisplayNameW(5, (null))\nEnableCrashDetection(0)\n"
           "InitializeW(Tesselo, Orvane Dolvera Ambrel, 9.0.0, 130, en_US, " +
           std::to_string(startMode) + ", " + PointerText(owner) + ", " + m_programFolder.string() +
           ", Tesselo)\n";
  }

  std::filesystem::path m_programFolder;
  void* m_library = nullptr;
};

TEST_F(BeaconryTest, TheUICoresStartLoadsTheLibraryBesideTheProgramAndStopUnloadsIt) {
  InstallLibrary();
  EXPECT_EQ(BeaconryGetLogHandle(), nullptr) << "before a start";
  ASSERT_EQ(StartAsTheUICore(), 0);
  EXPECT_EQ(Calls(), Initialized(kOwner));
  EXPECT_NE(BeaconryGetLogHandle(), nullptr);
  BeaconryStop();
  EXPECT_EQ(Calls(), Initialized(kOwner) + "Terminate()\n");
  EXPECT_EQ(BeaconryGetLogHandle(), nullptr) << "after the stop";
  BeaconryStop();
  EXPECT_EQ(Calls(), Initialized(kOwner) + "Terminate()\n") << "a second stop does nothing";
}

TEST_F(BeaconryTest, MissingTextsAndAFolderThatIsNotUTF8AreRefused) {
  InstallLibrary();
  EXPECT_EQ(BeaconryStart(nullptr, "name", "9.0.0", "130", "en_US", 2, kOwner, nullptr, nullptr), -4);
  EXPECT_EQ(BeaconryStart("Tesselo", nullptr, "9.0.0", "130", "en_US", 2, kOwner, nullptr, nullptr),
            -5);
  // The byte 0xFF occurs in no valid UTF-8 text. Each refusal has its own code, so the three
  // checks also show which argument was rejected.
  EXPECT_EQ(BeaconryStart("Tesselo", "name", "9.0.0", "130", "en_US", 2, kOwner, "bad\xff", nullptr),
            -3);
  EXPECT_EQ(Calls(), "") << "nothing was started";
}

TEST_F(BeaconryTest, AGivenFolderLosesItsTrailingSeparatorsAndTheProgramsFolderIsTheFallback) {
  InstallLibrary();
  // This folder is never created and the library lies only beside the program, so a start that
  // succeeds must have found it through the fallback.
  const std::string elsewhere = (TempDir() / "elsewhere").string();
  ASSERT_EQ(BeaconryStart("Tesselo", "Orvane Dolvera Ambrel", "9.0.0", "130", "en_US", 2, kOwner,
                          (elsewhere + "\\\\").c_str(), nullptr),
            0);
  EXPECT_NE(Calls().find(", " + elsewhere + ", Tesselo)"), std::string::npos)
      << "the kept folder stays the given one: " << Calls();
}

// This build lacks LumetrixTerminate. The result is the same -1 as with no library at all, and
// asking for the dialog afterwards still answers 0 without starting anything.
TEST_F(BeaconryTest, ALibraryWithoutAnEntryIsNotLoadableAndLeavesNoPendingStart) {
  InstallLibrary(LUMETRIX_INCOMPLETE_TEST_LIBRARY);
  EXPECT_EQ(StartAsTheUICore(), -1);
  EXPECT_EQ(BeaconryGetLogHandle(), nullptr);
  EXPECT_EQ(BeaconryShowOptInDialog(kDialogOwner), 0);
  EXPECT_EQ(Calls(), "") << "no pending start was carried out";
}

TEST_F(BeaconryTest, WithoutALibraryTheStartFailsQuietly) {
  EXPECT_EQ(StartAsTheUICore(), -1);
  EXPECT_EQ(BeaconryGetLogHandle(), nullptr);
}

TEST_F(BeaconryTest, StartModeOneWaitsForTheUsersOptInUntilTheDialogIsAskedFor) {
  InstallLibrary();
  ASSERT_EQ(StartAsTheUICore(1), 0);
  EXPECT_EQ(Calls(), "") << "pending";
  EXPECT_EQ(BeaconryGetLogHandle(), nullptr);
  ASSERT_EQ(BeaconryShowOptInDialog(kDialogOwner), 0);
  // The postponed start keeps its mode 1 but takes the dialog's owner, and it must be complete
  // before the dialog entry is called.
  EXPECT_EQ(Calls(), Initialized(kDialogOwner, 1) + "DisplayOptInOutDialog(" +
                         PointerText(kDialogOwner) + ")\n");
}

TEST_F(BeaconryTest, StartModeOneStartsAtOnceOnceTheUserOptedIn) {
  InstallLibrary();
  SetNumber(HKEY_CURRENT_USER, "Software\\Orvane\\CommonFiles\\Usage\\Tesselo", "OptIn", 1);
  ASSERT_EQ(StartAsTheUICore(1), 0);
  EXPECT_EQ(Calls(), Initialized(kOwner, 1));
}

TEST_F(BeaconryTest, AMachinePolicyOfZeroKeepsTheStartForTheDialog) {
  InstallLibrary();
  // Mode 2 starts at once without this value, so the empty log below is the policy's doing.
  SetNumber(HKEY_LOCAL_MACHINE, "SOFTWARE\\Policies\\Orvane\\LMTX", "enabled", 0);
  ASSERT_EQ(StartAsTheUICore(), 0);
  EXPECT_EQ(Calls(), "");
  ASSERT_EQ(BeaconryShowOptInDialog(kDialogOwner), 0);
  EXPECT_EQ(Calls(), Initialized(kDialogOwner) + "DisplayOptInOutDialog(" +
                         PointerText(kDialogOwner) + ")\n");
}

}  // namespace
