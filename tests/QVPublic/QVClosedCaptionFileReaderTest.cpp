/*
 * Feeds caption text to the reader through a real temporary file and compares the resulting lines
 * and fields with a table of cases. ReadLines writes the bytes, calls the reader and turns its
 * strings into UTF-8, so the expected values can be written as plain byte literals. A separate
 * fixture covers files that are missing or fail while being read, where the result is an empty
 * list and not an exception.
 */
#include "QVClosedCaptionFileReader.h"
#include "QVFaultInjection.h"

#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::vector<std::string>>;

Lines ReadLines(const std::string& bytes, int fieldCount) {
  const auto path = qvtest::TempPath("captions.txt");
  qvtest::WriteFileBytes(path, bytes);
  Lines lines;
  for (const auto& fields : QVClosedCaptionFileReader::GetLinesFromFile(QVPath(path), fieldCount)) {
    lines.emplace_back();
    for (const auto& field : fields) lines.back().push_back(field.GetUTF8String());
  }
  return lines;
}

// The last field asked for takes the rest of its line: with a count of 3, a tab after "Hello"
// stays inside the third field, while a count of 4 splits there. Shorter lines are not padded, and
// a blank line yields no entry, so "1000", a blank line and "7", tab, "8" give two lines of one
// and two fields.
struct ReaderCase {
  const char* name;
  std::string bytes;
  int fieldCount;
  Lines expect;
};
QV_PRINT_CASE_NAME(ReaderCase)

const ReaderCase kReaderCases[] = {
    {"project_file_text_keeps_spaces", "1000\t4000\tHello there\t1\n2\t3\t\t2\n", 4,
     {{"1000", "4000", "Hello there", "1"}, {"2", "3", "", "2"}}},
    {"space_before_tab_in_first_field", "0 2500\tfirst words \n2600 5000\tnext\n", 3,
     {{"0", "2500", "first words "}, {"2600", "5000", "next"}}},
    {"tabs_only_per_recording_file", "0\t2500\tfirst words\n", 3, {{"0", "2500", "first words"}}},
    {"space_separated_tokens", "0 120 <s> 0\n120  300 hello 1\n420 80\n", 4,
     {{"0", "120", "<s>", "0"}, {"120", "300", "hello", "1"}, {"420", "80"}}},
    {"last_field_keeps_rest_of_line", "1000\t4000\tHello\t1\n", 3, {{"1000", "4000", "Hello\t1"}}},
    {"fewer_fields_than_asked", "1000\n\n7\t8\n", 4, {{"1000"}, {"7", "8"}}},
    {"carriage_return_and_no_final_feed", "1\t2\tcr\r\n3\t4\tlast", 3,
     {{"1", "2", "cr"}, {"3", "4", "last"}}},
    {"utf8_text", "1\t2\tGr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\t1\n", 4,
     {{"1", "2", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "1"}}},
    {"field_count_below_one_is_one", "1\t2 3\n", 0, {{"1\t2 3"}}},
    // What some editors put before UTF-8 text; the first start used to hold it.
    {"utf8_byte_order_mark", "\xEF\xBB\xBF" "1000\t4000\tHello\t1\n", 4,
     {{"1000", "4000", "Hello", "1"}}},
};

class QVClosedCaptionFileReaderTest : public qvtest::TestHome,
                                      public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(QVClosedCaptionFileReaderTest, SplitsLinesIntoFields) {
  const ReaderCase& row = GetParam();
  EXPECT_EQ(ReadLines(row.bytes, row.fieldCount), row.expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, QVClosedCaptionFileReaderTest, ::testing::ValuesIn(kReaderCases),
                         qvtest::CaseName());

class QVClosedCaptionFileReaderFileTest : public qvtest::TestHome {};

TEST_F(QVClosedCaptionFileReaderFileTest, MissingOrUnreadableFileGivesNoLines) {
  EXPECT_TRUE(QVClosedCaptionFileReader::GetLinesFromFile(QVPath(TempDir() / "none.txt"), 4).empty());
  const auto path = qvtest::TempPath("ClosedCaption.txt");
  qvtest::WriteFileBytes(path, "1\t2\tx\t1\n");
  // The count of 1 fails a single read, so the second call on the same file succeeds and proves
  // that its content was readable.
  QVFaultInjection::FailForTesting(QVFaultOperation::kStreamRead, 1);
  EXPECT_TRUE(QVClosedCaptionFileReader::GetLinesFromFile(QVPath(path), 4).empty());
  EXPECT_EQ(QVClosedCaptionFileReader::GetLinesFromFile(QVPath(path), 4).size(), 1u);
}

}  // namespace
