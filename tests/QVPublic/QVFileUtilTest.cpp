/*
 * Runs the file helpers and the known-folder lookup against real files and folders in a test home,
 * and checks both the returned value and what is left on disk. A typical test writes its files,
 * makes a call that must be refused or made to fail, checks that the old content survived, and
 * then makes the call that must work. Failures that are hard to provoke are armed through
 * QVFaultInjection just before the call, so the order of arming and calling matters. Two
 * table-driven suites cover moves of a file onto itself and the mapping from environment variables
 * to folders.
 */
#include "QVFile.h"
#include "QVFaultInjection.h"
#include "QVFileUtil.h"
#include "QVKnownFolders.h"
#include "QVLogger.h"

#include "NamedCases.h"
#include "PipeWatchdog.h"
#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Turns a standard path into the helpers' own path type, so that the tests can join names with "/"
// and still call QVFileUtil.
QVPath P(const fs::path& path) { return QVPath(path); }

// Adds nothing to its base; it only gives these tests a suite name of their own, apart from the
// two parameterised suites below.
class QVFileUtilTest : public qvtest::TestHome {};

TEST_F(QVFileUtilTest, CopyWithoutOverwriteOntoExistingFileFailsAndKeepsIt) {
  const fs::path source = TempDir() / "new.xml";
  const fs::path target = TempDir() / "old.xml";
  qvtest::WriteFileBytes(source, "new content");
  // The length is given because of the zero byte inside: 3 + 1 + 5 = 9. Built from the literal
  // alone, the string would stop after "old", and the test would no longer show that the bytes
  // after a zero are kept.
  qvtest::WriteFileBytes(target, std::string("old\0bytes", 9));

  EXPECT_FALSE(QVFileUtil::FileCopy(P(source), P(target), false));
  EXPECT_EQ(qvtest::ReadFileBytes(target), std::string("old\0bytes", 9));

  EXPECT_TRUE(QVFileUtil::FileCopy(P(source), P(target), true));
  EXPECT_EQ(qvtest::ReadFileBytes(target), "new content");
}

TEST_F(QVFileUtilTest, CopyFailsForMissingSourceAndInjectedFailure) {
  const fs::path source = TempDir() / "a.bin";
  const fs::path target = TempDir() / "b.bin";
  // At this point the source has not been written, so the missing file is what makes the copy
  // fail. The same call is repeated below with the source in place, where only the injected
  // failure can explain the false.
  EXPECT_FALSE(QVFileUtil::FileCopy(P(source), P(target), false));
  qvtest::WriteFileBytes(source, "x");
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileCopy, 1);
  EXPECT_FALSE(QVFileUtil::FileCopy(P(source), P(target), false));
  // The failed copy must not leave a target behind: the next call also passes false for
  // overwriting and would be refused if one existed.
  EXPECT_FALSE(fs::exists(target));
  // The switch was for one call only.
  EXPECT_TRUE(QVFileUtil::FileCopy(P(source), P(target), false));
}

// A folder's size includes nested folders: 1000 bytes of video plus 24 bytes one level down give
// 1024. A missing path gives 0, so the size alone cannot tell a missing file from an empty one.
TEST_F(QVFileUtilTest, SizeOfFolderIsSumOfItsFiles) {
  const fs::path recording = TempDir() / "presentation_video1";
  qvtest::WriteFileBytes(recording / "video.mp4", std::string(1000, 'v'));
  qvtest::WriteFileBytes(recording / "side" / "mouse.dat", std::string(24, 'm'));
  EXPECT_EQ(QVFileUtil::GetFileSize(P(recording)), 1024u);
  EXPECT_EQ(QVFile(P(recording)).GetSize(), 1024u);
  EXPECT_EQ(QVFileUtil::GetFileSize(P(recording / "video.mp4")), 1000u);
  EXPECT_EQ(QVFileUtil::GetFileSize(P(TempDir() / "missing")), 0u);
}

// A file read whole on the interface thread: only a regular file (through links) up to the
// limit is read. A pipe is refused without a wait on it; a folder or a larger file too.
TEST_F(QVFileUtilTest, ReadWholeFileReadsOnlyRegularFilesUpToTheLimit) {
  using Whole = QVFileUtil::WholeFile;
  // The file is 10 bytes long, which puts the limits 10 and 9 in the table on either side of the
  // boundary: a file exactly as long as the limit is read, one byte more is too large.
  const fs::path text = TempDir() / "ClosedCaption.txt";
  qvtest::WriteFileBytes(text, "0123456789");
  fs::create_symlink(text, TempDir() / "link.txt");
  qvtest::PipeWatchdog pipe(TempDir() / "pipe.txt");
  // Without a pipe on disk the pipe row would only test a missing path, so the test stops here if
  // it could not be made.
  ASSERT_TRUE(pipe.Made());
  struct Row {
    const char* name;
    fs::path path;
    uint64_t limit;
    Whole answer;
    std::string bytes;
  };
  const std::vector<Row> rows = {
      {"regular", text, 10, Whole::kRead, "0123456789"},
      {"through a link", TempDir() / "link.txt", 100, Whole::kRead, "0123456789"},
      {"one byte over", text, 9, Whole::kTooLarge, ""},
      {"missing", TempDir() / "missing.txt", 100, Whole::kMissing, ""},
      {"a pipe", TempDir() / "pipe.txt", 100, Whole::kNotARegularFile, ""},
      {"a folder", TempDir(), 100, Whole::kNotARegularFile, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The buffer starts filled on purpose. A refused read must empty it, and a successful one must
    // replace it rather than append, which would give "left over0123456789".
    std::string bytes = "left over";
    EXPECT_EQ(QVFileUtil::ReadWholeFile(P(row.path), row.limit, bytes), row.answer);
    EXPECT_EQ(bytes, row.bytes);
    // The check without reading has to agree with the read in each row, or a caller that asks
    // first would be told something else than it gets.
    EXPECT_EQ(QVFileUtil::CheckWholeFile(P(row.path), row.limit), row.answer);
  }
  // Asked after the loop, so that it covers both the read and the check of the pipe row.
  EXPECT_FALSE(pipe.Waited()) << "a read waited on the pipe";
}

TEST_F(QVFileUtilTest, CreateDirectoryWithAndWithoutParents) {
  const fs::path deep = TempDir() / "a" / "b" / "c";
  // Neither "a" nor "a/b" exists yet, so creating only the last level must fail. With true the
  // whole chain is made, after which the call with false succeeds because the folder is already
  // there.
  EXPECT_FALSE(QVFileUtil::CreateDirectory(P(deep), false));
  EXPECT_TRUE(QVFileUtil::CreateDirectory(P(deep), true));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(QVFileUtil::CreateDirectory(P(deep), false)) << "an existing folder is success";

  // The last argument narrows the failure to matching paths: "blocked" cannot be created while
  // "open", made under the same setting, can.
  QVFaultInjection::FailForTesting(QVFaultOperation::kCreateDirectory, -1, "blocked");
  EXPECT_FALSE(QVFileUtil::CreateDirectory(P(TempDir() / "blocked"), true));
  EXPECT_FALSE(fs::exists(TempDir() / "blocked"));
  EXPECT_TRUE(QVFileUtil::CreateDirectory(P(TempDir() / "open"), true));
}

// The second argument decides what happens to the folder itself: true empties it and keeps it,
// false removes it along with its contents.
TEST_F(QVFileUtilTest, DeleteFolderTreeOrOnlyItsContents) {
  const fs::path folder = TempDir() / "project";
  qvtest::WriteFileBytes(folder / "mt" / "a.wmv", "a");
  qvtest::WriteFileBytes(folder / "tnmanifest.xml", "m");

  EXPECT_TRUE(QVFileUtil::DeleteDirectory(P(folder), true));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));

  // The first half emptied the folder, so it is filled again. One delete is then made to fail: the
  // call must report false and leave the file, and a plain retry must finish the work.
  qvtest::WriteFileBytes(folder / "mt" / "a.wmv", "a");
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileDelete, 1);
  EXPECT_FALSE(QVFileUtil::DeleteDirectory(P(folder), false));
  EXPECT_TRUE(fs::exists(folder / "mt" / "a.wmv"));
  EXPECT_TRUE(QVFileUtil::DeleteDirectory(P(folder), false));
  EXPECT_FALSE(fs::exists(folder));
  // Deleting a folder that is gone is a failure, unlike creating one that exists, which counts as
  // success. Callers that only want the folder absent must allow for that.
  EXPECT_FALSE(QVFileUtil::DeleteDirectory(P(folder), false)) << "nothing left to delete";
}

TEST_F(QVFileUtilTest, DeleteFileRefusesFoldersAndMissingFiles) {
  const fs::path file = TempDir() / "f.txt";
  qvtest::WriteFileBytes(file, "x");
  // The folder passed here is the one that holds the file, so the successful delete on the next
  // line also shows that the refusal left its contents alone.
  EXPECT_FALSE(QVFileUtil::DeleteFile(P(TempDir())));
  EXPECT_TRUE(QVFileUtil::DeleteFile(P(file)));
  EXPECT_FALSE(QVFileUtil::DeleteFile(P(file)));
}

TEST_F(QVFileUtilTest, RenameKeepsFolderAndRefusesTakenNames) {
  const fs::path folder = TempDir() / "mt";
  qvtest::WriteFileBytes(folder / "presentation_video.rdmp4" / "v.mp4", "v");
  qvtest::WriteFileBytes(folder / "taken" / "x", "x");

  // The new name is already used by a folder next to it; a rename never replaces, so there is no
  // overwrite flag to pass.
  EXPECT_FALSE(QVFileUtil::RenameFile(P(folder / "presentation_video.rdmp4"), "taken"));
  // The second argument is a bare name within the same folder, not a path. A backslash is an
  // ordinary file name character on POSIX systems, yet the name is refused here as well.
  EXPECT_FALSE(QVFileUtil::RenameFile(P(folder / "presentation_video.rdmp4"), "..\\escape"));
  // Armed only after the two refusals, with a valid new name, so the false on the next line comes
  // from the injected failure. The identical call after it succeeds, which shows that the failed
  // attempt left the source in place.
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileRename, 1);
  EXPECT_FALSE(QVFileUtil::RenameFile(P(folder / "presentation_video.rdmp4"), "presentation_video1"));
  EXPECT_TRUE(QVFileUtil::RenameFile(P(folder / "presentation_video.rdmp4"), "presentation_video1"));
  EXPECT_EQ(qvtest::ReadFileBytes(folder / "presentation_video1" / "v.mp4"), "v");
  EXPECT_FALSE(fs::exists(folder / "presentation_video.rdmp4"));
}

TEST_F(QVFileUtilTest, MoveReplacesOnlyWhenAsked) {
  const fs::path from = TempDir() / "from";
  const fs::path to = TempDir() / "to";
  // Both folders hold a file of the same name with different content, so reading to/a tells which
  // folder is there after each move.
  qvtest::WriteFileBytes(from / "a", "new");
  qvtest::WriteFileBytes(to / "a", "old");
  EXPECT_FALSE(QVFileUtil::MoveFile(P(from), P(to), false));
  EXPECT_EQ(qvtest::ReadFileBytes(to / "a"), "old");
  EXPECT_TRUE(QVFileUtil::MoveFile(P(from), P(to), true));
  EXPECT_EQ(qvtest::ReadFileBytes(to / "a"), "new");
  EXPECT_FALSE(fs::exists(from));
}

// Two names of one folder entry: the move must leave the file as it was.
struct SelfMoveCase {
  const char* name;
  // Relative to the working folder, which the test sets to the folder holding the file; the source
  // is "a" in each case.
  const char* destination;
};

// Each destination names the same file, two of them in a different spelling. Comparing the path
// texts would catch only the first case; "./a" and "sub/../a" have to be recognised by what they
// resolve to.
const SelfMoveCase kSelfMoveCases[] = {
    {"same_name", "a"},
    {"dot_prefix", "./a"},
    {"through_parent", "sub/../a"},
};

QV_PRINT_CASE_NAME(SelfMoveCase)

class QVFileSelfMoveTest : public qvtest::TestHome,
                           public ::testing::WithParamInterface<SelfMoveCase> {};

TEST_P(QVFileSelfMoveTest, FileSurvivesAMoveOntoItself) {
  qvtest::WriteFileBytes(TempDir() / "a", "recording");
  // The system walks through "sub" when it resolves "sub/../a", so without this folder that case
  // would fail for a missing path instead of testing a move onto itself.
  fs::create_directory(TempDir() / "sub");
  // Held in a named variable so that it lasts until the end of the test; an unnamed temporary
  // would be destroyed before the move on the next line.
  const qvtest::WorkingFolder inTemp(TempDir());
  // Overwriting is allowed here because that is the dangerous setting: a move that first removed
  // the target would delete its own source.
  EXPECT_TRUE(QVFileUtil::MoveFile("a", GetParam().destination, true));
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "a"), "recording");
}

INSTANTIATE_TEST_SUITE_P(Cases, QVFileSelfMoveTest, ::testing::ValuesIn(kSelfMoveCases),
                         qvtest::CaseName());

// A hard link gives one file two directory entries, so unlike the cases above one name really has
// to go. POSIX rename() reports success and does nothing when both names refer to the same file,
// so a move that relied on it alone would leave "a" behind.
TEST_F(QVFileUtilTest, MoveBetweenTwoNamesOfOneFileKeepsTheFile) {
  qvtest::WriteFileBytes(TempDir() / "a", "take");
  fs::create_hard_link(TempDir() / "a", TempDir() / "b");
  EXPECT_FALSE(QVFileUtil::MoveFile(P(TempDir() / "a"), P(TempDir() / "b"), false));
  EXPECT_TRUE(QVFileUtil::MoveFile(P(TempDir() / "a"), P(TempDir() / "b"), true));
  EXPECT_FALSE(fs::exists(TempDir() / "a"));
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "b"), "take");
}

TEST_F(QVFileUtilTest, MoveReplacesAFileInOneStepAndAFolderOfTheOtherKind) {
  qvtest::WriteFileBytes(TempDir() / "new.xml", "new");
  qvtest::WriteFileBytes(TempDir() / "old.xml", "old");
  EXPECT_TRUE(QVFileUtil::MoveFile(P(TempDir() / "new.xml"), P(TempDir() / "old.xml"), true));
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "old.xml"), "new");

  // A file onto a folder and a folder onto a file: the old entry goes once the move worked.
  qvtest::WriteFileBytes(TempDir() / "folder" / "x", "x");
  // POSIX rename() can put a file in place of a file, but not a file over a folder or a folder
  // over a file, so these two moves need more than a rename. "folder" first becomes a file with
  // the content "new", then a folder again that holds "y".
  EXPECT_TRUE(QVFileUtil::MoveFile(P(TempDir() / "old.xml"), P(TempDir() / "folder"), true));
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "folder"), "new");
  qvtest::WriteFileBytes(TempDir() / "tree" / "y", "y");
  EXPECT_TRUE(QVFileUtil::MoveFile(P(TempDir() / "tree"), P(TempDir() / "folder"), true));
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "folder" / "y"), "y");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(TempDir())) {
    left.push_back(entry.path().filename().string());
  }
  // By now new.xml, old.xml and tree have all been moved away, so one entry remains. Anything else
  // would be an old target that was set aside and never removed.
  EXPECT_EQ(left, std::vector<std::string>{"folder"}) << "nothing set aside is left behind";
}

TEST_F(QVFileUtilTest, FailedFolderMoveKeepsTheOldFolder) {
  // A folder cannot move into itself: the rename fails after the old entry was set aside.
  qvtest::WriteFileBytes(TempDir() / "project" / "inner" / "keep", "old");
  qvtest::WriteFileBytes(TempDir() / "project" / "talk.xml", "t");
  EXPECT_FALSE(QVFileUtil::MoveFile(P(TempDir() / "project"), P(TempDir() / "project" / "inner"),
                                    true));
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "project" / "inner" / "keep"), "old");
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "project" / "talk.xml"), "t");
  // The two entries are "inner" and "talk.xml". A third would mean that the entry set aside was
  // not put back under its own name.
  EXPECT_EQ(std::distance(fs::directory_iterator(TempDir() / "project"), fs::directory_iterator()),
            2);
}

// Across file systems a move copies and then removes the source; when the removal fails
// the move must not report success, and nothing is lost.
TEST_F(QVFileUtilTest, MoveAcrossFileSystemsSucceedsOnlyWhenTheSourceIsGone) {
  qvtest::WriteFileBytes(TempDir() / "rec" / "video.mp4", "v");
  qvtest::WriteFileBytes(TempDir() / "old" / "stale", "s");
  // Makes the move behave as if source and target were on different file systems, so the
  // copy-and-remove path can be tested within one folder.
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileMoveAcrossDevices);
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileDelete, 1);
  EXPECT_FALSE(QVFileUtil::MoveFile(P(TempDir() / "rec"), P(TempDir() / "old"), true));
  // After the failed removal the file exists in both places: the source is still whole and the
  // target already has its copy. A caller that gets false must therefore not assume that the
  // target is unchanged.
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "rec" / "video.mp4"), "v");
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "old" / "video.mp4"), "v");

  // The single delete failure was used up by the move above, so this time the source can be
  // removed and the move reports success.
  qvtest::WriteFileBytes(TempDir() / "talk.xml", "t");
  EXPECT_TRUE(QVFileUtil::MoveFile(P(TempDir() / "talk.xml"), P(TempDir() / "moved.xml"), false));
  EXPECT_FALSE(fs::exists(TempDir() / "talk.xml"));
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "moved.xml"), "t");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(TempDir())) {
    left.push_back(entry.path().filename().string());
  }
  // A directory iterator returns entries in no fixed order, so the names are sorted before they
  // are compared. "rec" is expected among them because the failed move kept it.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"moved.xml", "old", "rec"}))
      << "nothing staged is left behind";
}

TEST_F(QVFileUtilTest, MoveOrCopyOfAMissingSourceFailsAndIsLogged) {
  // The logger must have its path and be enabled before the calls, since the lines of interest are
  // written while they fail.
  gQVLogger.SetLogFilePath(QVString((TempDir() / "log.txt").string()));
  gQVLogger.LogEnableAtRuntime(true);
  EXPECT_FALSE(QVFileUtil::MoveFile(P(TempDir() / "gone"), P(TempDir() / "to"), true));
  EXPECT_FALSE(QVFileUtil::FileCopy(P(TempDir() / "gone"), P(TempDir() / "to"), true));
  // Read while the logger is still in use, so a line has to be in the file by the time the failing
  // call returns. The searches below expect the operation followed by the source path in single
  // quotes.
  const std::string log = qvtest::ReadFileBytes(TempDir() / "log.txt");
  EXPECT_NE(log.find("move '" + (TempDir() / "gone").string() + "'"), std::string::npos) << log;
  EXPECT_NE(log.find("copy '" + (TempDir() / "gone").string() + "'"), std::string::npos) << log;
}

// A copy that stops part-way, as on a full disk, leaves the old target byte for byte.
TEST_F(QVFileUtilTest, OverwritingCopyFailingAfter16KBLeavesTheOldTarget) {
  std::string source(100 * 1024, '\0');
  for (size_t i = 0; i < source.size(); ++i) {
    // The bytes run through i * 7 modulo 256, for example 37 * 7 = 259 gives 3, so the new content
    // differs clearly from the old target, which is filled with "o".
    source[i] = static_cast<char>(i * 7);
  }
  // At 40 KB the old target is longer than the 16 KB written before the failure, so a copy made in
  // place would show up either as changed leading bytes or as a shortened file.
  const std::string old(40 * 1024, 'o');
  qvtest::WriteFileBytes(TempDir() / "source.bin", source);
  qvtest::WriteFileBytes(TempDir() / "target.bin", old);
  // Armed after both files have been written, so that the limit of 16384 bytes applies to the copy
  // and not to the setup.
  QVFaultInjection::FailAfterBytesForTesting(QVFaultOperation::kStreamWrite, 16 * 1024,
                                             "target.bin");
  EXPECT_FALSE(QVFileUtil::FileCopy(P(TempDir() / "source.bin"), P(TempDir() / "target.bin"),
                                    true));
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "target.bin"), old);
  // The two entries are source.bin and target.bin; a partly written temporary file would make it
  // three.
  EXPECT_EQ(std::distance(fs::directory_iterator(TempDir()), fs::directory_iterator()), 2)
      << "no temporary file is left";

  // Clears the byte limit, so that the full 100 KB can be written this time.
  QVFaultInjection::ResetForTesting();
  EXPECT_TRUE(QVFileUtil::FileCopy(P(TempDir() / "source.bin"), P(TempDir() / "target.bin"),
                                   true));
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "target.bin"), source);
  // Opening the target for writing in the usual way would empty it, and here it is the source too,
  // so the content is checked again afterwards.
  EXPECT_TRUE(QVFileUtil::FileCopy(P(TempDir() / "target.bin"), P(TempDir() / "target.bin"),
                                   true))
      << "a copy onto itself";
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "target.bin"), source);
}

TEST_F(QVFileUtilTest, OverwritingCopyKeepsThePrivateModeOfTheTarget) {
  qvtest::WriteFileBytes(TempDir() / "shared.txt", "open");
  qvtest::WriteFileBytes(TempDir() / "secret.txt", "closed");
  // Both modes are set explicitly, because otherwise the process's umask would decide them and the
  // two files might start out alike.
  fs::permissions(TempDir() / "shared.txt", fs::perms(0644), fs::perm_options::replace);
  fs::permissions(TempDir() / "secret.txt", fs::perms(0600), fs::perm_options::replace);
  ASSERT_TRUE(QVFileUtil::FileCopy(P(TempDir() / "shared.txt"), P(TempDir() / "secret.txt"),
                                   true));
  // Only the content is replaced. If the target took over the source's 0644, the copy would open a
  // private file to other users.
  EXPECT_EQ(fs::status(TempDir() / "secret.txt").permissions(), fs::perms(0600));
  EXPECT_EQ(qvtest::ReadFileBytes(TempDir() / "secret.txt"), "open");
  ASSERT_TRUE(QVFileUtil::FileCopy(P(TempDir() / "secret.txt"), P(TempDir() / "new.txt"), false));
  EXPECT_EQ(fs::status(TempDir() / "new.txt").permissions(), fs::perms(0600))
      << "a new target takes the source's mode";
}

// The cloud manager lists its project folders with both flags true.
TEST_F(QVFileUtilTest, ListingShowsFoldersWhileTheRecursiveFileListStaysFilesOnly) {
  const fs::path projects = TempDir() / "projects";
  qvtest::WriteFileBytes(projects / "talk" / "tnmanifest.xml", "m");
  qvtest::WriteFileBytes(projects / "notes.txt", "n");
  // An empty folder tells the two listings apart: it appears as an entry of its own in the first,
  // but has no file that the files-only list could show.
  fs::create_directories(projects / "empty");

  std::vector<std::string> names;
  // The first flag asks for full paths instead of names, the second for entries of nested folders
  // as well. The next listing passes false for both and gets bare names from the top level only.
  for (const QVString& name : QVFileUtil::GetFileNamesInFolderAtPath(P(projects), true, true)) {
    names.push_back(name.GetUTF8String());
  }
  // Compared without sorting, so the order is part of what is tested: entries come sorted, and a
  // folder comes before what is in it.
  EXPECT_EQ(names, (std::vector<std::string>{(projects / "empty").string(),
                                             (projects / "notes.txt").string(),
                                             (projects / "talk").string(),
                                             (projects / "talk" / "tnmanifest.xml").string()}));
  names.clear();
  for (const QVString& name : QVFileUtil::GetFileNamesInFolderAtPath(P(projects), false, false)) {
    names.push_back(name.GetUTF8String());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"empty", "notes.txt", "talk"}));
  names.clear();
  for (const QVString& name : QVFileUtil::GetFileNamesInFolderAtPathRecursively(P(projects))) {
    names.push_back(name.GetUTF8String());
  }
  EXPECT_EQ(names, (std::vector<std::string>{(projects / "notes.txt").string(),
                                             (projects / "talk" / "tnmanifest.xml").string()}));
}

// A name that is not UTF-8 would be listed under a name no later call can find.
TEST_F(QVFileUtilTest, NameThatIsNotUTF8IsSkippedWithALogLine) {
  gQVLogger.SetLogFilePath(QVString((TempDir() / "log.txt").string()));
  gQVLogger.LogEnableAtRuntime(true);
  // The byte E9 opens a three-byte sequence in UTF-8, but a dot follows where a continuation byte
  // is required, so the name is invalid. The dot also ends the hex escape in the literal.
  qvtest::WriteFileBytes(TempDir() / "list" / "caf\xE9.mp4", "latin-1");
  qvtest::WriteFileBytes(TempDir() / "list" / "ok.mp4", "ok");
  const auto names = QVFileUtil::GetFileNamesInFolderAtPath(P(TempDir() / "list"), true, false);
  // Stops the test on a wrong count, since names[0] is read next. That full path must lead back to
  // the file, which is the point of skipping names that cannot be passed on.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(QVFileUtil::Exists(names[0]));
  EXPECT_NE(qvtest::ReadFileBytes(TempDir() / "log.txt").find("not UTF-8"), std::string::npos);
}

TEST_F(QVFileUtilTest, ListsFilesByExtensionSortedWithoutFolders) {
  const fs::path folder = TempDir() / "themes";
  qvtest::WriteFileBytes(folder / "b-begin.mp4", "b");
  qvtest::WriteFileBytes(folder / "a-begin.mp4", "a");
  qvtest::WriteFileBytes(folder / "a-end.wmv", "w");
  // A folder whose own name ends in the extension: it must not be listed itself, yet the matching
  // file inside it must be found by the recursive call.
  qvtest::WriteFileBytes(folder / "sub.mp4" / "c-begin.mp4", "c");

  auto names = QVFileUtil::GetFileNamesInFolderAtPathEndingWithGivenExtension(P(folder), "mp4",
                                                                              false, false);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "a-begin.mp4");
  EXPECT_EQ(names[1], "b-begin.mp4");

  // Recursive but without full paths: a nested file is then given relative to the listed folder,
  // so the name still leads to it.
  names = QVFileUtil::GetFileNamesInFolderAtPathEndingWithGivenExtension(P(folder), "mp4", false,
                                                                         true);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[2], "sub.mp4/c-begin.mp4");

  const auto all = QVFileUtil::GetFileNamesInFolderAtPathRecursively(P(folder));
  // The files-only list ignores extensions, so a-end.wmv joins the three mp4 files.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].GetUTF8String(), (folder / "a-begin.mp4").string());
  // A missing folder gives an empty list, the same answer as a folder with nothing in it.
  EXPECT_TRUE(QVFileUtil::GetFileNamesInFolderAtPath(P(TempDir() / "none"), false, false).empty());
}

TEST_F(QVFileUtilTest, UniqueTemporaryFileNeverReusesAName) {
  // The call creates the file as well as naming it, which is what makes the second call move on.
  // The number goes before the extension: Record.pptx, then Record1.pptx.
  const QVPath first = QVFileUtil::GetUniqueTemporaryFile(P(DocumentsDir()), "Record", ".pptx");
  const QVPath second = QVFileUtil::GetUniqueTemporaryFile(P(DocumentsDir()), "Record", ".pptx");
  EXPECT_EQ(first.GetUTF8Path(), (DocumentsDir() / "Record.pptx").string());
  EXPECT_EQ(second.GetUTF8Path(), (DocumentsDir() / "Record1.pptx").string());
  EXPECT_TRUE(fs::exists(first.GetFSPath()));
  // Failure is reported as an empty path, so a caller has to test for it before using the result.
  EXPECT_TRUE(QVFileUtil::GetUniqueTemporaryFile(P(TempDir() / "missing"), "R", ".x").IsEmpty());
  // A file kept by its caller takes the next free name the same way.
  const QVPath kept = QVFileUtil::CreateUniqueFile(P(DocumentsDir()), "Record", ".pptx");
  EXPECT_EQ(kept.GetUTF8Path(), (DocumentsDir() / "Record2.pptx").string());
  EXPECT_TRUE(fs::exists(kept.GetFSPath()));
}

TEST_F(QVFileUtilTest, FreeSpaceIsPositiveUnlessMadeToFail) {
  // The result is signed, with -1 for failure, so that a full disk with 0 bytes free remains
  // distinguishable from a lookup that did not work.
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
  // Two files written in quick succession can carry the same time stamp, so the older one is set a
  // full hour behind the newer one instead of relying on the order of writing.
  fs::last_write_time(older, fs::last_write_time(newer) - std::chrono::hours(1));
  EXPECT_LT(QVFileUtil::GetFileModificationDate(P(older)),
            QVFileUtil::GetFileModificationDate(P(newer)));
  EXPECT_EQ(QVFileUtil::GetFileModificationDate(P(TempDir() / "missing")).GetTime(), 0u);
}

TEST_F(QVFileUtilTest, CallLogShowsWhatWasTried) {
  // Recording has to be on before the delete, or the list read below would be empty.
  QVFaultInjection::RecordCallsForTesting(true);
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileDelete, 1);
  // The result is ignored; what matters is the record, which must hold the attempt even though it
  // failed: one entry with the operation, the path and the failed flag.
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
  // A function instead of a fixed string, because the table is built before a test runs, while the
  // folders are known only inside the test. The lambdas capture nothing, which is what lets them
  // convert to this pointer type.
  std::string (*expect)(const qvtest::TestFolders&);
  const char* relativeVariable = nullptr;  // set to a relative folder first, or null
};

// Most folders appear twice, once with their variable set and once with it removed, to test both
// the variable and the default. The last rows set a relative value, which must give the same
// result as no value at all.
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
    // A relative XDG value would put the user's key below the working folder: ignored.
    {"relative_config_is_ignored", QVKnownFolder::kUserAppData, nullptr,
     [](const qvtest::TestFolders& f) { return (f.home / ".config").string(); },
     "XDG_CONFIG_HOME"},
    {"relative_state_is_ignored", QVKnownFolder::kSystemRoot, "TENAREC_SYSTEM_ROOT",
     [](const qvtest::TestFolders& f) {
       // Two steps of fallback: the system root's own variable is removed, so the state folder is
       // used, and as XDG_STATE_HOME is relative, that in turn becomes .local/state below the
       // home.
       return (f.home / ".local" / "state" / "tenarec" / "system-root").string();
     },
     "XDG_STATE_HOME"},
    {"relative_documents_are_ignored", QVKnownFolder::kUserDocuments, nullptr,
     [](const qvtest::TestFolders& f) { return (f.home / "Documents").string(); },
     "XDG_DOCUMENTS_DIR"},
};

QV_PRINT_CASE_NAME(FolderCase)

class QVKnownFolderTest : public qvtest::TestHome,
                          public ::testing::WithParamInterface<FolderCase> {};

TEST_P(QVKnownFolderTest, MapsToPlatformFolder) {
  if (GetParam().unsetVariable) {
    unsetenv(GetParam().unsetVariable);
  }
  if (GetParam().relativeVariable) {
    // The last argument allows replacing an existing value; with 0 the call would keep a value
    // that is already set, and the relative one would never be tried.
    setenv(GetParam().relativeVariable, "relative/folder", 1);
  }
  EXPECT_EQ(QVGetKnownFolderPath(GetParam().folder).GetUTF8Path(), GetParam().expect(Folders()));
}

INSTANTIATE_TEST_SUITE_P(Cases, QVKnownFolderTest, ::testing::ValuesIn(kFolderCases),
                         qvtest::CaseName());

// Without HOME the home comes from the password entry, never from a folder every user
// shares such as /tmp.
TEST_F(QVFileUtilTest, MissingHomeFallsBackToThePasswordEntry) {
  unsetenv("HOME");
  // This variable must go too, since it takes precedence and the lookup would answer without ever
  // needing the home folder.
  unsetenv("XDG_CONFIG_HOME");
  const struct passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(QVGetKnownFolderPath(QVKnownFolder::kUserAppData).GetUTF8Path(),
            std::string(entry->pw_dir) + "/.config");
}

TEST_F(QVFileUtilTest, DocumentsFollowUserDirsFile) {
  // The variable wins over the file, so it is removed to let the lookup reach user-dirs.dirs. The
  // file's value must come back without its quotes and with $HOME replaced by the home folder.
  unsetenv("XDG_DOCUMENTS_DIR");
  qvtest::WriteFileBytes(ConfigDir() / "user-dirs.dirs",
                         "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(QVFileUtil::GetUserDocumentsFolder().GetUTF8Path(), (Home() / "Dokumente").string());
}

TEST_F(QVFileUtilTest, PreferenceFolderIsCreatedPrivate) {
  const QVPath folder = QVFileUtil::GetUserPreferenceFolder("Dolvera Reelmaker 9.0");
  EXPECT_EQ(folder.GetUTF8Path(), (ConfigDir() / "Dolvera Reelmaker 9.0").string());
  ASSERT_TRUE(fs::is_directory(folder.GetFSPath()));
  // Exactly 0700: read, write and enter for the owner and nothing for others. A folder made with
  // default permissions would usually be open to reading by other users.
  EXPECT_EQ(fs::status(folder.GetFSPath()).permissions(), fs::perms::owner_all);
}

TEST_F(QVFileUtilTest, SessionTempFolderIsRemovedWithItsFiles) {
  const QVPath session = QVFileUtil::GetSessionTempFolder();
  EXPECT_EQ(session.GetParentQVPath().GetUTF8Path(), TempDir().string());
  EXPECT_EQ(QVFileUtil::GetSessionTempFolder(), session) << "one folder per process";
  // Puts a file inside, so the clean-up has to delete a folder that is not empty.
  qvtest::WriteFileBytes(session.GetFSPath() / "DiagLogs.zip", "z");
  QVFileUtil::DeleteAllTempFilesCreated();
  EXPECT_FALSE(fs::exists(session.GetFSPath()));
}

}  // namespace
