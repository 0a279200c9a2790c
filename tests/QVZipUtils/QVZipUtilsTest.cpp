/*
 * Packs a small folder with QVZipUtils::ZipFiles and inspects the archive through the ZipProbe
 * helpers. The fixture prepares two files, one in a subfolder, and keeps the archive in a folder
 * of its own so that leftovers beside it can be listed. The success tests check names, bytes and
 * times, with an empty file list meaning the whole folder. The failure table starts from an
 * existing archive and requires it unchanged after each refused or failed call.
 */
#include "QVZipUtils.h"

#include "QVFaultInjection.h"

#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"
#include "ZipProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class QVZipUtilsTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    qvtest::TestHome::SetUp();
    m_folder = TempDir() / "dumps";
    qvtest::WriteFileBytes(m_folder / "qvtn_log.txt", "log line\n");
    // The length is given because the content has a zero byte in the middle: built from the
    // literal alone, the string would stop after "dev". All 8 bytes must come back from the
    // archive.
    qvtest::WriteFileBytes(m_folder / "sub" / "qvtn_logex.txt", std::string("dev\0ices", 8));
    // Lies outside the folder being packed, so neither the archive nor a temporary file beside it
    // can end up among the entries.
    m_zip = TempDir() / "out" / "DiagLogs.zip";
    fs::create_directories(m_zip.parent_path());
  }

  // Files in the zip's folder other than the zip itself (temporaries left behind).
  std::vector<std::string> StrayFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_zip.parent_path())) {
      if (entry.path() != m_zip) {
        names.push_back(entry.path().filename().string());
      }
    }
    return names;
  }

  fs::path m_folder;
  fs::path m_zip;
};

TEST_F(QVZipUtilsTest, PacksEveryFileBelowTheFolderUnderItsRelativeName) {
  // A local time the archive must carry, not the time of packing.
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so month 4 is May and the entry must read
  // 20200517.102030. The seconds are even because the classic ZIP time field has steps of two
  // seconds.
  local.tm_year = 2020 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 17;
  local.tm_hour = 10;
  local.tm_min = 20;
  local.tm_sec = 30;
  // Leaves it to mktime to find out whether daylight saving time applies on that date in the local
  // zone.
  local.tm_isdst = -1;
  const auto stamp = std::chrono::system_clock::from_time_t(std::mktime(&local));
  // The file clock may have another epoch than the system clock, so the stamp is carried over as
  // its distance from now, not as an absolute value.
  fs::last_write_time(m_folder / "qvtn_log.txt",
                      fs::file_time_type::clock::now() +
                          (stamp - std::chrono::system_clock::now()));

  ASSERT_EQ(QVZipUtils::ZipFiles(QVPath(m_folder), QVPath(m_zip), {}), kQVErrSuccess);

  qvtest::ExpectZipIntact(m_zip);
  EXPECT_EQ(qvtest::ZipEntryNames(m_zip),
            (std::vector<std::string>{"qvtn_log.txt", "sub/qvtn_logex.txt"}));
  EXPECT_EQ(qvtest::ZipEntryBytes(m_zip, "sub/qvtn_logex.txt"), std::string("dev\0ices", 8));
  EXPECT_EQ(qvtest::ZipEntryTime(m_zip, "qvtn_log.txt"), "20200517.102030");
  EXPECT_TRUE(StrayFiles().empty());
}

TEST_F(QVZipUtilsTest, PacksOnlyTheNamedFilesWhenGivenAList) {
  ASSERT_EQ(QVZipUtils::ZipFiles(QVPath(m_folder), QVPath(m_zip), {"sub/qvtn_logex.txt"}),
            kQVErrSuccess);
  EXPECT_EQ(qvtest::ZipEntryNames(m_zip), (std::vector<std::string>{"sub/qvtn_logex.txt"}));
}

// Each failure leaves the old archive byte for byte and no temporary file beside it.
struct FailureCase {
  const char* name;
  const char* folder;  // below the temporary folder
  // Relative to the folder. The entry "../dumps/qvtn_log.txt" leads to a file that does exist in
  // the folder, and is still refused because its path steps out on the way.
  std::vector<QVString> files;
  bool failWrite;
};
QV_PRINT_CASE_NAME(FailureCase)

const FailureCase kFailureCases[] = {
    {"write_fails", "dumps", {}, true},
    {"folder_missing", "none", {}, false},
    {"named_file_missing", "dumps", {"absent.txt"}, false},
    {"named_file_outside_folder", "dumps", {"../dumps/qvtn_log.txt"}, false},
};

class QVZipUtilsFailureTest : public QVZipUtilsTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(QVZipUtilsFailureTest, LeavesTheOldArchiveAndNoTemporary) {
  const FailureCase& row = GetParam();
  // Needs no valid ZIP content, since it is only compared byte for byte after the call.
  qvtest::WriteFileBytes(m_zip, "old archive");
  if (row.failWrite) {
    QVFaultInjection::FailForTesting(QVFaultOperation::kStreamWrite, 1, "DiagLogs");
  }

  // Accepts any error code: the cases fix that the call fails, not which code it returns.
  EXPECT_NE(QVZipUtils::ZipFiles(QVPath(TempDir() / row.folder), QVPath(m_zip), row.files),
            kQVErrSuccess);

  EXPECT_EQ(qvtest::ReadFileBytes(m_zip), "old archive");
  EXPECT_TRUE(StrayFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, QVZipUtilsFailureTest, ::testing::ValuesIn(kFailureCases),
                         qvtest::CaseName());

}  // namespace
