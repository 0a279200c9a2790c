/*
 * Checks how QVPath builds a path from text and takes it apart again, how Windows drive text is
 * placed below the test's system root, and which relative texts count as staying below their
 * folder. The splitting and below-folder checks are tables run through parameterized tests, so a
 * new case is one more row. The drive checks use the TestHome fixture because their expected paths
 * start at SystemRoot().
 */
#include "QVPath.h"

#include "NamedCases.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The five expectations are read from one path, after base went to the constructor and component
// to Append(). A null component and an empty one are different cases: null skips Append(), while
// "" calls it and must leave the path as it was.
struct PathCase {
  const char* name;
  const char* base;
  const char* component;  // appended when not null
  const char* expectPath;
  const char* expectParent;
  const char* expectFileName;
  const char* expectBaseName;
  const char* expectExtension;
};

// The parent of "/a" is "/", but "/" itself and a bare name have an empty parent, so climbing from
// "/p/a" gives "/p", "/" and then the empty path, where a loop over parents can stop.
const PathCase kPathCases[] = {
    {"backslash_component_splits", "/p", "swf_components\\MainUI", "/p/swf_components/MainUI",
     "/p/swf_components", "MainUI", "MainUI", ""},
    {"trailing_separator_dropped", "/p", "branding\\videos\\hd_ws\\", "/p/branding/videos/hd_ws",
     "/p/branding/videos", "hd_ws", "hd_ws", ""},
    {"absolute_component_stays_below", "/p", "/etc/passwd", "/p/etc/passwd", "/p/etc",
     "passwd", "passwd", ""},
    {"empty_component_changes_nothing", "/p/a.xml", "", "/p/a.xml", "/p", "a.xml", "a", "xml"},
    {"append_to_empty_is_relative", "", "mt\\a.wmv", "mt/a.wmv", "mt", "a.wmv", "a", "wmv"},
    {"windows_text_uses_slash", "mt\\presentation_video.rdmp4", nullptr,
     "mt/presentation_video.rdmp4", "mt", "presentation_video.rdmp4", "presentation_video",
     "rdmp4"},
    {"doubled_separators_collapse", "/p//q\\\\r", nullptr, "/p/q/r", "/p/q", "r", "r", ""},
    {"last_dot_starts_extension", "/p/a.tar.gz", nullptr, "/p/a.tar.gz", "/p", "a.tar.gz",
     "a.tar", "gz"},
    {"leading_dot_is_no_extension", "/p/.hidden", nullptr, "/p/.hidden", "/p", ".hidden",
     ".hidden", ""},
    {"bare_name_has_empty_parent", "inkdrop-white", nullptr, "inkdrop-white", "",
     "inkdrop-white", "inkdrop-white", ""},
    {"root_has_empty_parent", "/", nullptr, "/", "", "", "", ""},
    {"child_of_root", "/a", nullptr, "/a", "/", "a", "a", ""},
};

QV_PRINT_CASE_NAME(PathCase)

class QVPathCaseTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(QVPathCaseTest, BuildsAndSplits) {
  const PathCase& c = GetParam();
  QVPath path(c.base);
  if (c.component) {
    path.Append(QVString(c.component));
  }
  EXPECT_EQ(path.GetPathAsQVString().GetUTF8String(), c.expectPath);
  EXPECT_EQ(path.GetParentQVPath(0xFFFFFFFFu).GetUTF8Path(), c.expectParent);
  EXPECT_EQ(path.GetFileName().GetUTF8String(), c.expectFileName);
  EXPECT_EQ(path.GetBaseFileName().GetUTF8String(), c.expectBaseName);
  EXPECT_EQ(path.GetExtension().GetUTF8String(), c.expectExtension);
}

INSTANTIATE_TEST_SUITE_P(Cases, QVPathCaseTest, ::testing::ValuesIn(kPathCases),
                         qvtest::CaseName());

class QVPathDriveTest : public qvtest::TestHome {};

// The drive letter becomes an upper-case folder directly below the root, so "c:" and "C:" lead to
// the same place: "c:/tndebughacks.txt" gives root + "/C/tndebughacks.txt".
TEST_F(QVPathDriveTest, DrivePathsLandBelowTheSystemRoot) {
  const std::string root = SystemRoot().string();
  EXPECT_EQ(QVPath("C:\\TesseloLog.log").GetUTF8Path(), root + "/C/TesseloLog.log");
  EXPECT_EQ(QVPath(QVString("c:/tndebughacks.txt")).GetUTF8Path(), root + "/C/tndebughacks.txt");
  EXPECT_EQ(QVPath("D:\\a\\b").GetUTF8Path(), root + "/D/a/b");
  // Only a letter, a colon and a separator make a drive path.
  EXPECT_EQ(QVPath("ab:\\x").GetUTF8Path(), "ab:/x");
}

// The refused texts climb above their drive folder: "C:/Logs/../../x" goes down one level and up
// two. The path is then given up as a whole, not cut off at the drive. Dots inside a name, as in
// "a..b", are no climb.
TEST_F(QVPathDriveTest, DrivePathThatClimbsIsRefused) {
  EXPECT_TRUE(QVPath("C:\\..\\..\\..\\etc\\passwd").IsEmpty());
  EXPECT_TRUE(QVPath("C:/Logs/../../x").IsEmpty());
  EXPECT_FALSE(QVPath("C:\\..\\x").IsValid());
  EXPECT_EQ(QVPath("C:\\a..b\\.x").GetUTF8Path(), SystemRoot().string() + "/C/a..b/.x");
}

// Relative paths read from files (manifests, language packs, clip lists) must stay below
// the folder they are relative to.
struct BelowCase {
  const char* name;
  const char* text;
  bool below;
};

// A ".." component is refused wherever it stands, even in "mt\\..\\x", which would resolve to a
// place inside the folder: the text is judged, not the place it leads to. Absolute text is refused
// here although Append() would put it below its base.
const BelowCase kBelowCases[] = {
    {"plain_name", "talk.xml", true},
    {"sub_folder_windows_form", "mt\\presentation_video.rdmp4", true},
    {"dots_inside_names", "a..b/.hidden/x.", true},
    {"parent_component", "../../x", false},
    {"parent_in_the_middle", "mt/../../x", false},
    {"parent_with_backslash", "mt\\..\\x", false},
    {"only_parent", "..", false},
    {"absolute", "/etc/passwd", false},
    {"absolute_backslash", "\\etc\\passwd", false},
    {"drive", "C:\\x", false},
    {"empty", "", false},
};

QV_PRINT_CASE_NAME(BelowCase)

class QVPathBelowTest : public ::testing::TestWithParam<BelowCase> {};

TEST_P(QVPathBelowTest, TellsWhetherTheTextStaysBelowItsFolder) {
  EXPECT_EQ(QVPath::IsRelativePathBelowFolder(GetParam().text), GetParam().below);
}

INSTANTIATE_TEST_SUITE_P(Cases, QVPathBelowTest, ::testing::ValuesIn(kBelowCases),
                         qvtest::CaseName());

TEST(QVPathValidity, EmptyOrNulIsInvalid) {
  EXPECT_FALSE(QVPath().IsValid());
  EXPECT_TRUE(QVPath("/a").IsValid());
  // The length 4 is needed because the constructor would otherwise stop at the NUL and leave the
  // valid path "/a".
  EXPECT_FALSE(QVPath(QVString(std::u16string(u"/a\0b", 4))).IsValid());
}

}  // namespace
