// The registry as the system sees it: values read from the roots' files, written back whole
// through the replacing writer, and the file format's bad lines.
#include "QVRegistryUtils.h"

#include "LogCapture.h"
#include "NamedCases.h"
#include "TestHome.h"

#include "QVFaultInjection.h"

#include "QVWin32Testing.h"
#include "winreg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const char kLanguageKey[] = "SOFTWARE\\Orvane\\Orvane Dolvera Reelmaker\\9.0";

class RegistryTest : public qvtest::TestHome {
 protected:
  fs::path MachineFile() const { return SystemRoot() / "registry" / "machine.reg"; }
  fs::path UserFile() const { return ConfigDir() / "tenarec" / "user.reg"; }

  static void WriteFile(const fs::path& file, const std::string& text) {
    // A stream does not create missing folders, so they are made first. The temporary stream
    // closes at the end of its statement, which puts the text on disk before a test goes on to
    // read it.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  // A file that cannot be opened gives an empty string, just as an empty file does; fs::exists
  // tells the two apart.
  static std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The text of the value, or "<missing key>" / "<missing value>".
  static std::string ReadText(HKEY root, const QVString& path, const QVString& name) {
    // Opened and closed within the call, so no handle is left over and the next call starts with a
    // fresh open. A value of another type also ends as "<missing value>", because ReadString()
    // refuses it.
    HKEY key = QVRegistryUtils::OpenKeyReadOnly(root, path);
    if (!key) {
      return "<missing key>";
    }
    QVString value;
    const bool found = QVRegistryUtils::ReadString(key, name, value);
    QVRegistryUtils::CloseKey(key);
    return found ? value.GetUTF8String() : "<missing value>";
  }
};

// One text of machine.reg and one value looked up in it. The expected text is what ReadText()
// gives, so a missing key and a missing value are different results: a section for a deeper key
// makes "SOFTWARE\\Orvane" exist without values, while "[SOFTWARE\\OrvaneX]" does not make it
// exist at all.
struct FileCase {
  const char* name;
  const char* file;  // machine.reg; null for no file at all
  const char* keyPath;
  const char* valueName;
  const char* expected;
};
QV_PRINT_CASE_NAME(FileCase)

const FileCase kFileCases[] = {
    {"no_file_is_an_empty_registry", nullptr, kLanguageKey, "InstallLanguage", "<missing key>"},
    {"value_under_its_key",
     "[SOFTWARE\\Orvane\\Orvane Dolvera Reelmaker\\9.0]\n\"InstallLanguage\"=\"ja_JP\"\n",
     kLanguageKey, "InstallLanguage", "ja_JP"},
    {"paths_and_names_ignore_case",
     "[software\\ORVANE\\orvane dolvera reelmaker\\9.0]\r\n\"installlanguage\"=\"ja_JP\"\r\n",
     kLanguageKey, "InstallLanguage", "ja_JP"},
    {"key_without_the_value",
     "[SOFTWARE\\Orvane\\Orvane Dolvera Reelmaker\\9.0]\n\"Other\"=\"x\"\n", kLanguageKey,
     "InstallLanguage", "<missing value>"},
    {"a_key_above_a_written_key_exists", "[SOFTWARE\\Orvane\\Orvane Dolvera Reelmaker\\9.0]\n",
     "SOFTWARE\\Orvane", "InstallLanguage", "<missing value>"},
    {"a_name_prefix_is_not_a_parent", "[SOFTWARE\\OrvaneX]\n", "SOFTWARE\\Orvane", "x",
     "<missing key>"},
    {"malformed_lines_hide_no_good_line",
     "[SOFTWARE\\Orvane\\Orvane Dolvera Reelmaker\\9.0]\n"
     "\"Broken\"=\"no end\n"
     "\"InstallLanguage\"=\"ja_JP\"\n"
     "garbage\n"
     "[unclosed\n"
     "\"Count\"=dword:xyz\n",
     kLanguageKey, "InstallLanguage", "ja_JP"},
    {"value_before_any_key_is_skipped", "\"InstallLanguage\"=\"de_DE\"\n[SOFTWARE\\A]\n",
     "SOFTWARE\\A", "InstallLanguage", "<missing value>"},
    {"escapes_in_text", "[K]\n\"T\"=\"a \\\"q\\\" \\\\ b\\nc\"\n", "K", "T", "a \"q\" \\ b\nc"},
    {"a_number_is_not_a_text", "[K]\n\"N\"=dword:0000002a\n", "K", "N", "<missing value>"},
};

class RegistryFileTest : public RegistryTest,
                         public ::testing::WithParamInterface<FileCase> {};

TEST_P(RegistryFileTest, ReadsTheValue) {
  if (GetParam().file) {
    WriteFile(MachineFile(), GetParam().file);
  }
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, GetParam().keyPath, GetParam().valueName),
            GetParam().expected);
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, GetParam().keyPath, GetParam().valueName),
            "<missing key>")
      << "HKEY_CURRENT_USER has a file of its own";
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistryFileTest, ::testing::ValuesIn(kFileCases),
                         qvtest::CaseName());

TEST_F(RegistryTest, MalformedLinesAreLoggedWithTheirNumbers) {
  // Set up before the key is opened, so that messages from reading the file are caught.
  qvtest::LogCapture log;
  WriteFile(MachineFile(), "[K]\n\"A\"=\"1\"\nnonsense\n\"B\"=dword:1\n");
  HKEY key = QVRegistryUtils::OpenKeyReadOnly(HKEY_LOCAL_MACHINE, "K");
  ASSERT_NE(key, nullptr);
  uint32_t number = 0;
  EXPECT_TRUE(QVRegistryUtils::ReadDWORD(key, "B", number));
  EXPECT_EQ(number, 1u);
  QVRegistryUtils::CloseKey(key);
  EXPECT_TRUE(log.Contains("Registry file '" + MachineFile().string() +
                           "', line 3: not understood, skipped"));
}

TEST_F(RegistryTest, ValuesWrittenInOneRunAreReadInTheNext) {
  HKEY key = QVRegistryUtils::CreateKey(HKEY_CURRENT_USER, "Software\\Orvane\\CommonFiles\\Usage\\Tesselo");
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(QVRegistryUtils::WriteDWORD(key, "OptIn", 1));
  // The quote, the line break and the backslash have a meaning in the file format and must be
  // escaped there; the last two bytes are one UTF-8 character. All of it has to come back
  // unchanged after the reset below.
  EXPECT_TRUE(QVRegistryUtils::WriteString(key, "Note", "a \"b\"\nc\\d \xC3\xA9"));
  QVRegistryUtils::CloseKey(key);
  EXPECT_FALSE(fs::exists(MachineFile()));
  // Numbers are written as eight hexadecimal digits, so 1 becomes 00000001.
  EXPECT_NE(ReadFile(UserFile()).find("\"OptIn\"=dword:00000001\n"), std::string::npos);

  QVWin32ResetForTesting();  // the next run knows only the file
  // The path, and the name "optin" below, are in another letter case than when written, so the
  // lookup has to ignore case for stored keys and values too.
  key = QVRegistryUtils::OpenKeyReadOnly(HKEY_CURRENT_USER,
                                         "software\\orvane\\commonfiles\\usage\\tesselo");
  ASSERT_NE(key, nullptr);
  uint32_t optIn = 0;
  EXPECT_TRUE(QVRegistryUtils::ReadDWORD(key, "optin", optIn));
  EXPECT_EQ(optIn, 1u);
  QVString note;
  EXPECT_TRUE(QVRegistryUtils::ReadString(key, "Note", note));
  EXPECT_EQ(note.GetUTF8String(), "a \"b\"\nc\\d \xC3\xA9");
  EXPECT_FALSE(QVRegistryUtils::WriteDWORD(key, "OptIn", 0)) << "opened read-only";
  QVRegistryUtils::CloseKey(key);
}

TEST_F(RegistryTest, AWriteCutShortLeavesTheOldFile) {
  WriteFile(MachineFile(), "[K]\n\"Keep\"=\"old\"\n");
  const std::string before = ReadFile(MachineFile());
  HKEY key = QVRegistryUtils::CreateKey(HKEY_LOCAL_MACHINE, "K");
  ASSERT_NE(key, nullptr);
  // The old file is 17 bytes long, so a writer that worked directly on it and stopped after 10
  // would leave it damaged. The old text can survive only if the new one is completed elsewhere
  // before it takes the file's place.
  QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, 10);
  EXPECT_FALSE(QVRegistryUtils::WriteString(key, "Keep", "new"));
  QVFaultInjection::ResetForTesting();
  EXPECT_EQ(ReadFile(MachineFile()), before);
  // The refused value must not linger in memory either. The same handle then writes successfully
  // once the fault is lifted, so a failed write does not spoil the key.
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "K", "Keep"), "old");
  EXPECT_TRUE(QVRegistryUtils::WriteString(key, "Keep", "new"));
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "K", "Keep"), "new");
  QVRegistryUtils::CloseKey(key);
}

TEST_F(RegistryTest, AFileChangedOnDiskIsReadAgain) {
  WriteFile(MachineFile(), "[K]\n\"V\"=\"one\"\n");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "K", "V"), "one");
  // The new text also differs in length, so the change shows in the file size even if both writes
  // get the same time stamp. Removing the file afterwards must empty the root, not leave the last
  // values in place.
  WriteFile(MachineFile(), "[K]\n\"V\"=\"second\"\n");
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "K", "V"), "second");
  fs::remove(MachineFile());
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "K", "V"), "<missing key>");
}

TEST_F(RegistryTest, TheProductNameIsAnsweredAndCannotBeWritten) {
  // No machine.reg exists here, so the name is answered without a file. The test asks just for
  // some text, not for a certain one, and CreateKey() on this key must succeed without creating
  // the file.
  HKEY key = QVRegistryUtils::CreateKey(HKEY_LOCAL_MACHINE,
                                        "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  ASSERT_NE(key, nullptr);
  QVString name;
  EXPECT_TRUE(QVRegistryUtils::ReadString(key, "ProductName", name));
  EXPECT_FALSE(name.GetUTF8String().empty());
  EXPECT_FALSE(QVRegistryUtils::WriteString(key, "ProductName", "Other"));
  QVRegistryUtils::CloseKey(key);
  EXPECT_FALSE(fs::exists(MachineFile())) << "opening the built-in key writes nothing";
}

// Uses the Windows-style calls directly, which report sizes in bytes and failures as result codes,
// where QVRegistryUtils gives plain bools and strings.
TEST_F(RegistryTest, RawCallsKeepWindowsSizesAndResults) {
  WriteFile(MachineFile(), "[K]\n\"N\"=dword:0000002a\n@=\"default\"\n");
  HKEY key = nullptr;
  // Backslashes around the path are ignored, so this opens K. The handle has read access alone,
  // which is why the write further down ends in ERROR_ACCESS_DENIED.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"\\K\\", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0;
  DWORD size = 0;
  // Without a data buffer the call still succeeds and reports the type and the size needed.
  ASSERT_EQ(RegQueryValueExW(key, u"N", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  // A null name asks for the default value, the "@" line of the file. Its size counts UTF-16 units
  // and the terminating NUL: "default" has 7 characters, so (7 + 1) * 2 = 16 bytes.
  ASSERT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 16u);
  // The number 1 with its low byte first. A REG_DWORD has to be exactly four bytes, so passing 3
  // of them below is an invalid parameter.
  const BYTE one[4] = {1, 0, 0, 0};
  EXPECT_EQ(RegSetValueExW(key, u"N", 0, REG_DWORD, one, 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A closed handle has to be recognised as such: closing it again or querying it gives an error
  // result.
  EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(RegQueryValueExW(key, u"N", nullptr, &type, nullptr, &size),
            static_cast<LSTATUS>(ERROR_INVALID_HANDLE));

  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"K\\Sub", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(RegSetValueExW(key, u"N", 0, REG_DWORD, one, 3),
            static_cast<LSTATUS>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegSetValueExW(key, u"N", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
  RegCloseKey(key);
  // The new key gets a section of its own. As the file is written back whole, the default value of
  // K must be carried over; the empty name in the next check asks for it.
  EXPECT_NE(ReadFile(MachineFile()).find("[K\\Sub]\n\"N\"=dword:00000001\n"), std::string::npos);
  EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "K", ""), "default") << "the other values stay";

  // K exists, so the failure comes from the injected fault alone. The log records the call with
  // its result, 2 being ERROR_FILE_NOT_FOUND. The check looks at the last entry, so no other
  // logged call may come between.
  QVWin32FailNextCallsForTesting("RegOpenKeyExW", 1);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"K", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  const auto log = QVWin32CallLogForTesting();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "RegOpenKeyExW(HKLM\\K) -> 2");
}

}  // namespace
