#include "QVFile.h"
#include "QVFaultInjection.h"
#include "QVFileUtil.h"
#include "QVKnownFolders.h"

#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

QVPath P(const fs::path& path) { return QVPath(path); }

class QVFileUtilTest : public qvtest::TestHome {};

TEST_F(QVFileUtilTest, CopyWithoutOverwriteOntoExistingFileFailsAndKeepsIt) {
  const fs::path source = TempDir() / "new.xml";
  const fs::path target = TempDir() / "old.xml";
  qvtest::WriteFileBytes(source, "new content");
  qvtest::WriteFileBytes(target, std::string("old\0bytes", 9));

  EXPECT_FALSE(QVFileUtil::FileCopy(P(source), P(target), false));
  EXPECT_EQ(qvtest::ReadFileBytes(target), std::string("old\0bytes", 9));

  EXPECT_TRUE(QVFileUtil::FileCopy(P(source), P(target), true));
  EXPECT_EQ(qvtest::ReadFileBytes(target), "new content");
}

TEST_F(QVFileUtilTest, CopyFailsForMissingSourceAndInjectedFailure) {
  const fs::path source = TempDir() / "a.bin";
  const fs::path target = TempDir() / "b.bin";
  EXPECT_FALSE(QVFileUtil::FileCopy(P(source), P(target), false));
  qvtest::WriteFileBytes(source, "x");
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileCopy, 1);
  EXPECT_FALSE(QVFileUtil::FileCopy(P(source), P(target), false));
  EXPECT_FALSE(fs::exists(target));
  // The switch was for one call only.
  EXPECT_TRUE(QVFileUtil::FileCopy(P(source), P(target), false));
}

TEST_F(QVFileUtilTest, SizeOfFolderIsSumOfItsFiles) {
  const fs::path recording = TempDir() / "presentation_video1";
  qvtest::WriteFileBytes(recording / "video.mp4", std::string(1000, 'v'));
  qvtest::WriteFileBytes(recording / "side" / "mouse.dat", std::string(24, 'm'));
  EXPECT_EQ(QVFileUtil::GetFileSize(P(recording)), 1024u);
  EXPECT_EQ(QVFile(P(recording)).GetSize(), 1024u);
  EXPECT_EQ(QVFileUtil::GetFileSize(P(recording / "video.mp4")), 1000u);
  EXPECT_EQ(QVFileUtil::GetFileSize(P(TempDir() / "missing")), 0u);
}

TEST_F(QVFileUtilTest, CreateDirectoryWithAndWithoutParents) {
  const fs::path deep = TempDir() / "a" / "b" / "c";
  EXPECT_FALSE(QVFileUtil::CreateDirectory(P(deep), false));
  EXPECT_TRUE(QVFileUtil::CreateDirectory(P(deep), true));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(QVFileUtil::CreateDirectory(P(deep), false)) << "an existing folder is success";

  QVFaultInjection::FailForTesting(QVFaultOperation::kCreateDirectory, -1, "blocked");
  EXPECT_FALSE(QVFileUtil::CreateDirectory(P(TempDir() / "blocked"), true));
  EXPECT_FALSE(fs::exists(TempDir() / "blocked"));
  EXPECT_TRUE(QVFileUtil::CreateDirectory(P(TempDir() / "open"), true));
}

TEST_F(QVFileUtilTest, DeleteFolderTreeOrOnlyItsContents) {
  const fs::path folder = TempDir() / "project";
  qvtest::WriteFileBytes(folder / "mt" / "a.wmv", "a");
  qvtest::WriteFileBytes(folder / "tnmanifest.xml", "m");

  EXPECT_TRUE(QVFileUtil::DeleteDirectory(P(folder), true));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));

  qvtest::WriteFileBytes(folder / "mt" / "a.wmv", "a");
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileDelete, 1);
  EXPECT_FALSE(QVFileUtil::DeleteDirectory(P(folder), false));
  EXPECT_TRUE(fs::exists(folder / "mt" / "a.wmv"));
  EXPECT_TRUE(QVFileUtil::DeleteDirectory(P(folder), false));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(QVFileUtil::DeleteDirectory(P(folder), false)) << "nothing left to delete";
}

TEST_F(QVFileUtilTest, DeleteFileRefusesFoldersAndMissingFiles) {
  const fs::path file = TempDir() / "f.txt";
  qvtest::WriteFileBytes(file, "x");
  EXPECT_FALSE(QVFileUtil::DeleteFile(P(TempDir())));
  EXPECT_TRUE(QVFileUtil::DeleteFile(P(file)));
  EXPECT_FALSE(QVFileUtil::DeleteFile(P(file)));
}

TEST_F(QVFileUtilTest, RenameKeepsFolderAndRefusesTakenNames) {
  const fs::path folder = TempDir() / "mt";
  qvtest::WriteFileBytes(folder / "presentation_video.rdmp4" / "v.mp4", "v");
  qvtest::WriteFileBytes(folder / "taken" / "x", "x");

  EXPECT_FALSE(QVFileUtil::RenameFile(P(folder / "presentation_video.rdmp4"), "taken"));
  EXPECT_FALSE(QVFileUtil::RenameFile(P(folder / "presentation_video.rdmp4"), "..\\escape"));
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileRename, 1);
  EXPECT_FALSE(QVFileUtil::RenameFile(P(folder / "presentation_video.rdmp4"), "presentation_video1"));
  EXPECT_TRUE(QVFileUtil::RenameFile(P(folder / "presentation_video.rdmp4"), "presentation_video1"));
  EXPECT_EQ(qvtest::ReadFileBytes(folder / "presentation_video1" / "v.mp4"), "v");
  EXPECT_FALSE(fs::exists(folder / "presentation_video.rdmp4"));
}

TEST_F(QVFileUtilTest, MoveReplacesOnlyWhenAsked) {
  const fs::path from = TempDir() / "from";
  const fs::path to = TempDir() / "to";
  qvtest::WriteFileBytes(from / "a", "new");
  qvtest::WriteFileBytes(to / "a", "old");
  EXPECT_FALSE(QVFileUtil::MoveFile(P(from), P(to), false));
  EXPECT_EQ(qvtest::ReadFileBytes(to / "a"), "old");
  EXPECT_TRUE(QVFileUtil::MoveFile(P(from), P(to), true));
  EXPECT_EQ(qvtest::ReadFileBytes(to / "a"), "new");
  EXPECT_FALSE(fs::exists(from));
}

TEST_F(QVFileUtilTest, ListsFilesByExtensionSortedWithoutFolders) {
  const fs::path folder = TempDir() / "themes";
  qvtest::WriteFileBytes(folder / "b-begin.mp4", "b");
  qvtest::WriteFileBytes(folder / "a-begin.mp4", "a");
  qvtest::WriteFileBytes(folder / "a-end.wmv", "w");
  qvtest::WriteFileBytes(folder / "sub.mp4" / "c-begin.mp4", "c");

  auto names = QVFileUtil::GetFileNamesInFolderAtPathEndingWithGivenExtension(P(folder), "mp4",
                                                                              false, false);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "a-begin.mp4");
  EXPECT_EQ(names[1], "b-begin.mp4");

  names = QVFileUtil::GetFileNamesInFolderAtPathEndingWithGivenExtension(P(folder), "mp4", false,
                                                                         true);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[2], "sub.mp4/c-begin.mp4");

  const auto all = QVFileUtil::GetFileNamesInFolderAtPathRecursively(P(folder));
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].GetUTF8String(), (folder / "a-begin.mp4").string());
  EXPECT_TRUE(QVFileUtil::GetFileNamesInFolderAtPath(P(TempDir() / "none"), false, false).empty());
}

TEST_F(QVFileUtilTest, UniqueTemporaryFileNeverReusesAName) {
  const QVPath first = QVFileUtil::GetUniqueTemporaryFile(P(DocumentsDir()), "Record", ".pptx");
  const QVPath second = QVFileUtil::GetUniqueTemporaryFile(P(DocumentsDir()), "Record", ".pptx");
  EXPECT_EQ(first.GetUTF8Path(), (DocumentsDir() / "Record.pptx").string());
  EXPECT_EQ(second.GetUTF8Path(), (DocumentsDir() / "Record1.pptx").string());
  EXPECT_TRUE(fs::exists(first.GetFSPath()));
  EXPECT_TRUE(QVFileUtil::GetUniqueTemporaryFile(P(TempDir() / "missing"), "R", ".x").IsEmpty());
}

TEST_F(QVFileUtilTest, FreeSpaceIsPositiveUnlessMadeToFail) {
  EXPECT_GT(QVFileUtil::GetFileFreeSpace(P(TempDir())), 0);
  EXPECT_EQ(QVFileUtil::GetFileFreeSpace(P(TempDir() / "no" / "such")), -1);
  QVFaultInjection::FailForTesting(QVFaultOperation::kFreeSpace);
  EXPECT_EQ(QVFileUtil::GetFileFreeSpace(P(TempDir())), -1);
}

TEST_F(QVFileUtilTest, ModificationTimeOrdersFiles) {
  const fs::path older = TempDir() / "older";
  const fs::path newer = TempDir() / "newer";
  qvtest::WriteFileBytes(older, "o");
  qvtest::WriteFileBytes(newer, "n");
  fs::last_write_time(older, fs::last_write_time(newer) - std::chrono::hours(1));
  EXPECT_LT(QVFileUtil::GetFileModificationDate(P(older)),
            QVFileUtil::GetFileModificationDate(P(newer)));
  EXPECT_EQ(QVFileUtil::GetFileModificationDate(P(TempDir() / "missing")).GetTime(), 0u);
}

TEST_F(QVFileUtilTest, CallLogShowsWhatWasTried) {
  QVFaultInjection::RecordCallsForTesting(true);
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileDelete, 1);
  QVFileUtil::DeleteFile(P(TempDir() / "x"));
  const auto calls = QVFaultInjection::CallsForTesting();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].operation, QVFaultOperation::kFileDelete);
  EXPECT_EQ(calls[0].path, (TempDir() / "x").string());
  EXPECT_TRUE(calls[0].failed);
}

// The folder mapping, with the test home's environment and with variables removed.
struct FolderCase {
  const char* name;
  QVKnownFolder folder;
  const char* unsetVariable;  // removed before the lookup, or null
  std::string (*expect)(const qvtest::TestFolders&);
};

const FolderCase kFolderCases[] = {
    {"resources_from_variable", QVKnownFolder::kResources, nullptr,
     [](const qvtest::TestFolders& f) { return f.resources.string(); }},
    {"assets_from_variable", QVKnownFolder::kAssets, nullptr,
     [](const qvtest::TestFolders& f) { return f.assets.string(); }},
    {"assets_default_below_resources", QVKnownFolder::kAssets, "TENAREC_ASSETS_DIR",
     [](const qvtest::TestFolders& f) { return (f.resources / "assets").string(); }},
    {"temp_from_tmpdir", QVKnownFolder::kSystemTemp, nullptr,
     [](const qvtest::TestFolders& f) { return f.temp.string(); }},
    {"temp_default", QVKnownFolder::kSystemTemp, "TMPDIR",
     [](const qvtest::TestFolders&) { return std::string("/tmp"); }},
    {"app_data_is_xdg_config", QVKnownFolder::kUserAppData, nullptr,
     [](const qvtest::TestFolders& f) { return f.config.string(); }},
    {"app_data_default", QVKnownFolder::kUserAppData, "XDG_CONFIG_HOME",
     [](const qvtest::TestFolders& f) { return (f.home / ".config").string(); }},
    {"documents_from_variable", QVKnownFolder::kUserDocuments, nullptr,
     [](const qvtest::TestFolders& f) { return f.documents.string(); }},
    {"documents_default", QVKnownFolder::kUserDocuments, "XDG_DOCUMENTS_DIR",
     [](const qvtest::TestFolders& f) { return (f.home / "Documents").string(); }},
    {"system_root_from_variable", QVKnownFolder::kSystemRoot, nullptr,
     [](const qvtest::TestFolders& f) { return f.systemRoot.string(); }},
    {"system_root_default_in_state", QVKnownFolder::kSystemRoot, "TENAREC_SYSTEM_ROOT",
     [](const qvtest::TestFolders& f) { return (f.state / "tenarec" / "system-root").string(); }},
    {"dumps_in_state", QVKnownFolder::kCrashDumps, nullptr,
     [](const qvtest::TestFolders& f) { return (f.state / "tenarec" / "dumps").string(); }},
};

QV_PRINT_CASE_NAME(FolderCase)

class QVKnownFolderTest : public qvtest::TestHome,
                          public ::testing::WithParamInterface<FolderCase> {};

TEST_P(QVKnownFolderTest, MapsToPlatformFolder) {
  if (GetParam().unsetVariable) {
    unsetenv(GetParam().unsetVariable);
  }
  EXPECT_EQ(QVGetKnownFolderPath(GetParam().folder).GetUTF8Path(), GetParam().expect(Folders()));
}

INSTANTIATE_TEST_SUITE_P(Cases, QVKnownFolderTest, ::testing::ValuesIn(kFolderCases),
                         qvtest::CaseName());

TEST_F(QVFileUtilTest, DocumentsFollowUserDirsFile) {
  unsetenv("XDG_DOCUMENTS_DIR");
  qvtest::WriteFileBytes(ConfigDir() / "user-dirs.dirs",
                         "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(QVFileUtil::GetUserDocumentsFolder().GetUTF8Path(), (Home() / "Dokumente").string());
}

TEST_F(QVFileUtilTest, PreferenceFolderIsCreatedPrivate) {
  const QVPath folder = QVFileUtil::GetUserPreferenceFolder("Dolvera Reelmaker 9.0");
  EXPECT_EQ(folder.GetUTF8Path(), (ConfigDir() / "Dolvera Reelmaker 9.0").string());
  ASSERT_TRUE(fs::is_directory(folder.GetFSPath()));
  EXPECT_EQ(fs::status(folder.GetFSPath()).permissions(), fs::perms::owner_all);
}

TEST_F(QVFileUtilTest, SessionTempFolderIsRemovedWithItsFiles) {
  const QVPath session = QVFileUtil::GetSessionTempFolder();
  EXPECT_EQ(session.GetParentQVPath().GetUTF8Path(), TempDir().string());
  EXPECT_EQ(QVFileUtil::GetSessionTempFolder(), session) << "one folder per process";
  qvtest::WriteFileBytes(session.GetFSPath() / "DiagLogs.zip", "z");
  QVFileUtil::DeleteAllTempFilesCreated();
  EXPECT_FALSE(fs::exists(session.GetFSPath()));
}

}  // namespace
