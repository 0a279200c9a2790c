// Files replaced as one set (QVFileSetReplace) and the cleaning of temporary files that
// replacing writes leave when their process ends (QVStreamUtil).
#include "IQVStream.h"
#include "QVFaultInjection.h"
#include "QVFileSetReplace.h"
#include "QVStreamUtil.h"

#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// These names serve both as the files a set accepts and as the filter for cleaning and for
// finishing a commit.
const std::vector<QVString> kTargets = {"presenter_video.xml", "tnmanifest.xml"};

// Directory iteration has no specified order, so the names are sorted to allow exact comparison.
// Hidden names and folders are included, which lets a test notice a leftover temporary or commit
// file.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A removable name is a dot, a complete target name, ".tmp" and then nothing but digits, or
// nothing at all. So ".tnmanifest.xml.tmp" and ".tnmanifest.xml.tmp123456" go, while
// ".tnmanifest.xml.tmp12a" stays because a letter follows the digits.
struct StaleNameCase {
  const char* name;
  const char* file;
  bool removed;
};
QV_PRINT_CASE_NAME(StaleNameCase)

const StaleNameCase kStaleNameCases[] = {
    {"replacing_stream_temporary", ".tnmanifest.xml.tmp123456", true},
    {"second_target_temporary", ".presenter_video.xml.tmp7", true},
    {"mp4_writer_first_temporary", ".tnmanifest.xml.tmp", true},
    {"letters_after_tmp", ".tnmanifest.xml.tmpbackup", false},
    {"digits_then_letters", ".tnmanifest.xml.tmp12a", false},
    {"not_hidden", "tnmanifest.xml.tmp12", false},
    {"other_file_name", ".notes.xml.tmp12", false},
    {"target_name_as_prefix_only", ".tnmanifest.xml2.tmp12", false},
    {"other_tag", ".tnmanifest.xml.old12", false},
    {"plain_tmp_file", "notes.tmp1", false},
    {"the_target_itself", "tnmanifest.xml", false},
};

class QVStaleTemporaryTest : public qvtest::TestHome,
                             public ::testing::WithParamInterface<StaleNameCase> {};

TEST_P(QVStaleTemporaryTest, OnlyTemporaryNamesOfTheTargetsAreRemoved) {
  const fs::path file = TempDir() / GetParam().file;
  qvtest::WriteFileBytes(file, "x");
  // The return value is the number of files removed, here 1 or 0 because the case puts a single
  // file in the folder.
  EXPECT_EQ(QVStreamUtil::RemoveStaleReplaceTemporaries(QVPath(TempDir()), kTargets),
            GetParam().removed ? 1u : 0u);
  EXPECT_EQ(fs::exists(file), !GetParam().removed);
}

INSTANTIATE_TEST_SUITE_P(Cases, QVStaleTemporaryTest, ::testing::ValuesIn(kStaleNameCases),
                         qvtest::CaseName());

class QVFileSetReplaceTest : public qvtest::TestHome {};

// The name a replacing stream takes is the one the cleaning matches: they cannot drift.
TEST_F(QVFileSetReplaceTest, ReplacingStreamTemporaryIsMatchedAndFoldersAreKept) {
  // This folder has a matching name on purpose. The name check alone accepts it, giving two
  // matches below, but the cleaning removes one entry, the stream's file, and leaves the folder.
  fs::create_directory(TempDir() / ".tnmanifest.xml.tmp9");
  // The stream has to stay alive until the names are listed, since its temporary file is what the
  // test looks for.
  std::unique_ptr<IQVStream> stream(
      QVStreamUtil::CreateFileStreamReplace(QVPath(TempDir() / "tnmanifest.xml")));
  ASSERT_NE(stream, nullptr);
  std::vector<std::string> temporaries;
  for (const std::string& name : FilesIn(TempDir())) {
    if (QVStreamUtil::IsReplaceTemporaryName(QVString(name), "tnmanifest.xml")) {
      temporaries.push_back(name);
    }
  }
  EXPECT_EQ(temporaries.size(), 2u) << "the stream's file and the folder";
  EXPECT_EQ(QVStreamUtil::RemoveStaleReplaceTemporaries(QVPath(TempDir()), kTargets), 1u);
  EXPECT_EQ(FilesIn(TempDir()), (std::vector<std::string>{".tnmanifest.xml.tmp9"}));
}

// Ties a replace set to one folder, with its commit record at ".commit" there; CompletePending
// must be given that same path. The set is built from the folder parameter and not from m_folder,
// because m_set is declared first and m_folder is not yet constructed at that point.
class FileSet {
 public:
  explicit FileSet(const fs::path& folder)
      : m_set(QVPath(folder / ".commit"), kTargets), m_folder(folder) {}
  // False means either that the set gave no stream for the name or that the write was short. The
  // stream is not deleted here.
  bool Add(const char* name, const std::string& text) {
    IQVStream* stream = m_set.Add(QVPath(m_folder / name));
    return stream && stream->Write(text.data(), text.size()) == text.size();
  }
  QVFileSetReplace& Set() { return m_set; }

 private:
  QVFileSetReplace m_set;
  fs::path m_folder;
};

TEST_F(QVFileSetReplaceTest, CommitReplacesEveryFileAndLeavesNothingElse) {
  qvtest::WriteFileBytes(TempDir() / "tnmanifest.xml", "old");
  FileSet set(TempDir());
  ASSERT_TRUE(set.Add("presenter_video.xml", "new clips"));
  ASSERT_TRUE(set.Add("tnmanifest.xml", "new manifest"));
  // The refused name does not spoil the set: the commit that follows still puts both accepted
  // files in place.
  EXPECT_FALSE(set.Add("notes.xml", "x")) << "not a file of the set";
  EXPECT_EQ(set.Set().Commit(), QVFileSetReplace::kAllInPlace);
  // The exact list also shows that the ".commit" record and the temporaries are gone after a full
  // commit.
  EXPECT_EQ(FilesIn(TempDir()),
            (std::vector<std::string>{"presenter_video.xml", "tnmanifest.xml"}));
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "tnmanifest.xml"), "new manifest");
}

// A rename that fails after the commit leaves the record: the next CompletePending puts
// the rest of the set in place.
TEST_F(QVFileSetReplaceTest, RenameFailingAfterTheCommitIsFinishedLater) {
  qvtest::WriteFileBytes(TempDir() / "tnmanifest.xml", "old");
  {
    // The inner scope destroys the set before CompletePending runs, so finishing has to work from
    // what is left on disk, as it would in a later process.
    FileSet set(TempDir());
    ASSERT_TRUE(set.Add("presenter_video.xml", "new clips"));
    ASSERT_TRUE(set.Add("tnmanifest.xml", "new manifest"));
    // The name limits the single failure to the manifest, so the rename of presenter_video.xml is
    // not the one that fails.
    QVFaultInjection::FailForTesting(QVFaultOperation::kFileRename, 1, "tnmanifest.xml");
    EXPECT_EQ(set.Set().Commit(), 1);
    // The set counts as committed although a rename failed: from here the work is finished
    // forward, not undone. Until then the folder can hold a new presenter_video.xml beside the old
    // manifest.
    EXPECT_TRUE(set.Set().IsCommitted());
  }
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "tnmanifest.xml"), "old");
  EXPECT_TRUE(QVFileSetReplace::CompletePending(QVPath(TempDir() / ".commit"), kTargets));
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "tnmanifest.xml"), "new manifest");
  EXPECT_EQ(FilesIn(TempDir()),
            (std::vector<std::string>{"presenter_video.xml", "tnmanifest.xml"}));
}

// A commit file comes from the folder, which may come from anyone: it can only put
// temporary files of the set's own targets in place.
TEST_F(QVFileSetReplaceTest, CommitFileNamingOtherFilesMovesNothingOfThem) {
  qvtest::WriteFileBytes(TempDir() / "victim.txt", "keep");
  qvtest::WriteFileBytes(TempDir() / ".victim.txt.tmp1", "overwrite");
  qvtest::WriteFileBytes(TempDir() / ".tnmanifest.xml.tmp5", "new manifest");
  // The record holds one temporary name per line. The first belongs to a file outside the targets
  // and the second is a path out of the folder, so both are passed over; the third is a manifest
  // temporary and is renamed into place. Skipped entries do not make the call fail, and the record
  // is still deleted.
  qvtest::WriteFileBytes(TempDir() / ".commit",
                         ".victim.txt.tmp1\n../tnmanifest.xml\n.tnmanifest.xml.tmp5\n");
  EXPECT_TRUE(QVFileSetReplace::CompletePending(QVPath(TempDir() / ".commit"), kTargets));
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "victim.txt"), "keep");
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "tnmanifest.xml"), "new manifest");
  EXPECT_FALSE(fs::exists(TempDir() / ".commit"));
}

}  // namespace
