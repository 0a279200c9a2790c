// The lexical forms of the settings reader: what counts as a boolean, an integer and a
// text, comments, sections and repeated keys.
#include "tenareccore/base/QVSimpleIniFileReader.h"

#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Selects which getter of the reader a row calls, and which variable type receives the value.
enum class Kind { kBool, kInt, kUInt, kText };

// One file text with the outcome of looking up the key "K" outside any section.
struct ReadCase {
  const char* name;
  const char* file;  // the file's text
  Kind kind;
  // The getter's expected return value; when false, the expected value of the row is not used as a
  // result.
  bool found;
  // A long long holds both the smallest int, -2147483648, and the largest unsigned, 4294967295.
  long long expected;        // bool, int and unsigned values
  const char* expectedText;  // text values
};
QV_PRINT_CASE_NAME(ReadCase)

const ReadCase kReadCases[] = {
    {"bool_true_any_case", "K=TrUe\n", Kind::kBool, true, 1, ""},
    {"bool_false", "K=false\n", Kind::kBool, true, 0, ""},
    {"bool_one", "K=1\n", Kind::kBool, true, 1, ""},
    {"bool_zero", "K=0\n", Kind::kBool, true, 0, ""},
    {"bool_yes_is_not_a_bool", "K=yes\n", Kind::kBool, false, 0, ""},
    {"bool_two_is_not_a_bool", "K=2\n", Kind::kBool, false, 0, ""},
    {"int_negative", "K=-25\n", Kind::kInt, true, -25, ""},
    {"int_plus_sign", "K=+7\n", Kind::kInt, true, 7, ""},
    {"int_blanks_around", "  K  =   42  \r\n", Kind::kInt, true, 42, ""},
    {"int_trailing_text_is_refused", "K=42ms\n", Kind::kInt, false, 0, ""},
    {"int_empty_is_refused", "K=\n", Kind::kInt, false, 0, ""},
    {"int_too_large_is_refused", "K=2147483648\n", Kind::kInt, false, 0, ""},
    {"int_smallest", "K=-2147483648\n", Kind::kInt, true, -2147483648LL, ""},
    {"uint_largest", "K=4294967295\n", Kind::kUInt, true, 4294967295LL, ""},
    {"uint_too_large_is_refused", "K=4294967296\n", Kind::kUInt, false, 0, ""},
    {"uint_negative_wraps", "K=-1\n", Kind::kUInt, true, 4294967295LL, ""},
    {"uint_hex_is_refused", "K=0x10\n", Kind::kUInt, false, 0, ""},
    {"text_trimmed", "K =  Calibri Light \n", Kind::kText, true, 0, "Calibri Light"},
    {"text_may_be_empty", "K=\n", Kind::kText, true, 0, ""},
    {"text_keeps_inner_equals", "K=a=b\n", Kind::kText, true, 0, "a=b"},
    {"key_case_is_ignored", "k=5\n", Kind::kInt, true, 5, ""},
    {"first_occurrence_wins", "K=1\nK=2\n", Kind::kInt, true, 1, ""},
    {"semicolon_comment", "; K=1\n", Kind::kInt, false, 0, ""},
    {"hash_comment", "   # K=1\n", Kind::kInt, false, 0, ""},
    {"byte_order_mark_skipped", "\xEF\xBB\xBFK=3\n", Kind::kInt, true, 3, ""},
    {"line_without_equals_ignored", "K\nK=4\n", Kind::kInt, true, 4, ""},
    {"key_in_a_section_is_not_global", "[video]\nK=4\n", Kind::kInt, false, 0, ""},
    {"keys_before_a_section_are_global", "K=4\n[video]\nK=5\n", Kind::kInt, true, 4, ""},
};

class IniReadTest : public qvtest::TestHome, public ::testing::WithParamInterface<ReadCase> {};

// Writes the row's text to a file, opens a reader on it and calls the one getter that belongs to
// the row's kind.
TEST_P(IniReadTest, ReadsTheValueOfItsForm) {
  const ReadCase& c = GetParam();
  const auto path = qvtest::TempPath("settings.ini");
  qvtest::WriteFileBytes(path, c.file);
  const QVSimpleIniFileReader reader(QVPath(path.string()));
  // A reader that did not open would let the rows that expect "not found" pass for the wrong
  // reason, so the test stops here.
  ASSERT_TRUE(reader.IsOpen());
  switch (c.kind) {
    case Kind::kBool: {
      // Starts as the opposite of the expected value: for "K=1" it is false and has to become
      // true, so a getter that returns true without storing anything is noticed.
      bool value = !c.expected;
      EXPECT_EQ(reader.GetBoolValForVariable("", "K", value), c.found);
      if (c.found) {
        EXPECT_EQ(value, c.expected != 0);
      }
      break;
    }
    case Kind::kInt: {
      // No integer row expects 99, so a value that was stored can be told from one left alone.
      int value = 99;
      EXPECT_EQ(reader.GetIntValForVariable("", "K", value), c.found);
      EXPECT_EQ(value, c.found ? c.expected : 99);  // untouched when not found
      break;
    }
    case Kind::kUInt: {
      unsigned value = 99;
      EXPECT_EQ(reader.GetUIntValForVariable("", "K", value), c.found);
      // The comparison is made in long long, so the result for "K=-1" is compared as 4294967295
      // and not as -1. A refused value must leave the 99 in place.
      EXPECT_EQ(value, c.found ? c.expected : 99);
      break;
    }
    case Kind::kText: {
      // The non-empty start value shows that "K=" really stores an empty text.
      QVString value = "unchanged";
      EXPECT_EQ(reader.GetStringValForVariable("", "K", value), c.found);
      if (c.found) {
        EXPECT_EQ(value.GetUTF8String(), c.expectedText);
      }
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, IniReadTest, ::testing::ValuesIn(kReadCases), qvtest::CaseName());

// The file says "[Video]" and "FPS" while the lookup says "video" and "fps", so the match must
// ignore case in both the section and the key.
TEST(QVSimpleIniFileReaderTest, SectionKeysAreFoundInTheirSection) {
  const auto path = qvtest::TempPath("settings.ini");
  qvtest::WriteFileBytes(path, "[Video]\nFPS=30\n");
  const QVSimpleIniFileReader reader(QVPath(path.string()));
  unsigned fps = 0;
  EXPECT_TRUE(reader.GetUIntValForVariable("video", "fps", fps));
  EXPECT_EQ(fps, 30u);
}

// A reader for a missing file can still be asked for values; it reports that it is not open and
// finds nothing.
TEST(QVSimpleIniFileReaderTest, MissingFileFindsNothing) {
  const QVSimpleIniFileReader reader(QVPath(qvtest::TempPath("none.ini").string()));
  EXPECT_FALSE(reader.IsOpen());
  QVString value;
  EXPECT_FALSE(reader.GetStringValForVariable("", "K", value));
}

}  // namespace
