/*
 * Checks how the string class turns numbers into text, reads numbers back out of text, converts
 * between UTF-8 and UTF-16, and compares. Number writing and reading are table-driven: one
 * parameterized test runs over the rows of a case table, and a row's name becomes part of the test
 * name. Writing must give the full digits however long the text is, and reading takes the leading
 * number and ignores what follows. The later tests cover the locale, characters that need
 * surrogate pairs, malformed input and a null pointer.
 */
#include "QVString.h"
#include "QVUnicode.h"

#include "DecimalCommaLocale.h"
#include "NamedCases.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

// The exact value of the double nearest 1e300, with 100 decimals.
const std::string kHugeText = std::string(
    "100000000000000005250476025520442024870446858110815915491585411551180245798890819578637137"
    "508044786404370444383288387817694252323536043057564479218478670698284838720092657580373783"
    "023379478809005936895323497079994508111903896764088007465274278014249457925878882005684283"
    "8115669472196386865459400540160") + "." + std::string(100, '0');
// The 5 is the first decimal and the 399 zeros follow it, which makes the 400 decimals the table
// asks for.
const std::string kManyDecimalsText = "1.5" + std::string(399, '0');

// The lambdas convert to plain function pointers because they capture nothing, so a string is
// built when its test runs and not while the table is initialized.
struct AppendCase {
  const char* name;
  QVString (*make)();
  const char* expected;
};

// The last two rows keep pointers into the two strings above. Those must stay defined before this
// table, since objects in one file are initialized in order, and must not change afterwards. Both
// long texts have 402 characters: 1e300 has 301 digits, a point and 100 decimals.
const AppendCase kAppendCases[] = {
    {"real_1500_two_decimals", [] { return QVString().AppendRealNumber(1500, 2); }, "1500.00"},
    {"real_quarter_four_decimals", [] { return QVString().AppendRealNumber(0.25, 4); }, "0.2500"},
    {"real_rounds_half_up_digit", [] { return QVString().AppendRealNumber(2.71828, 3); }, "2.718"},
    {"real_negative", [] { return QVString().AppendRealNumber(-1.5, 1); }, "-1.5"},
    {"real_zero_decimals", [] { return QVString().AppendRealNumber(29.97, 0); }, "30"},
    {"number_minus_one", [] { return QVString().AppendNumber(-1); }, "-1"},
    {"number_int_min",
     [] { return QVString().AppendNumber(std::numeric_limits<int32_t>::min()); }, "-2147483648"},
    {"uint64_fifty_million", [] { return QVString().AppendUInt64(50000000); }, "50000000"},
    {"uint64_max",
     [] { return QVString().AppendUInt64(std::numeric_limits<uint64_t>::max()); },
     "18446744073709551615"},
    {"appends_after_existing_text", [] { return QVString("w=").AppendNumber(640) += "px"; },
     "w=640px"},
    // Texts longer than any fixed buffer: all the digits, never a stand-in.
    {"real_huge_with_many_decimals", [] { return QVString().AppendRealNumber(1e300, 100); },
     kHugeText.c_str()},
    {"real_four_hundred_decimals", [] { return QVString().AppendRealNumber(1.5, 400); },
     kManyDecimalsText.c_str()},
};

QV_PRINT_CASE_NAME(AppendCase)

class QVStringAppendTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(QVStringAppendTest, WritesExpectedText) {
  EXPECT_EQ(GetParam().make().GetUTF8String(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, QVStringAppendTest, ::testing::ValuesIn(kAppendCases),
                         qvtest::CaseName());

struct ParseCase {
  const char* name;
  const char* text;
  int32_t intValue;
  uint64_t uint64Value;
  double doubleValue;
};

// One text is read three ways and the readers differ at the edges. "-42" gives 0 when read as
// unsigned, "50000000000" is limited to the largest int32_t, and "0.25" gives 0 for both integer
// readers.
const ParseCase kParseCases[] = {
    {"real_text_gives_leading_integer", "1500.00", 1500, 1500, 1500.0},
    {"negative", "-42", -42, 0, -42.0},
    {"trailing_text_ignored", "12px", 12, 12, 12.0},
    {"leading_space", "  7", 7, 7, 7.0},
    {"not_a_number", "abc", 0, 0, 0.0},
    {"empty", "", 0, 0, 0.0},
    {"large_uint64", "50000000000", std::numeric_limits<int32_t>::max(), 50000000000ULL, 5e10},
    {"fraction", "0.25", 0, 0, 0.25},
};

QV_PRINT_CASE_NAME(ParseCase)

class QVStringParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(QVStringParseTest, ReadsLeadingNumber) {
  const QVString text(GetParam().text);
  EXPECT_EQ(text.GetIntValue(), GetParam().intValue);
  EXPECT_EQ(text.GetUInt64Value(), GetParam().uint64Value);
  EXPECT_DOUBLE_EQ(text.GetDoubleValue(), GetParam().doubleValue);
}

INSTANTIATE_TEST_SUITE_P(Cases, QVStringParseTest, ::testing::ValuesIn(kParseCases),
                         qvtest::CaseName());

// Number texts in files use "." whatever the user's locale: a decimal-comma locale must
// change neither reading nor writing.
TEST(QVStringLocaleTest, NumbersIgnoreADecimalCommaLocale) {
  qvtest::DecimalCommaLocale comma;
  // If the locale could not be switched, the checks below would pass without testing anything.
  ASSERT_TRUE(comma.IsActive());
  EXPECT_EQ(QVString("1.5").GetDoubleValue(), 1.5);
  EXPECT_EQ(QVString().AppendRealNumber(1.5, 2).GetUTF8String(), "1.50");
}

TEST(QVStringUnicodeTest, RoundTripsTextOutsideTheBasicPlane) {
  // Latin, CJK, an emoji (U+1F600) and a musical symbol (U+1D11E), all through UTF-16.
  const std::string utf8 = "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xF0\x9D\x84\x9E";
  const QVString text(utf8.c_str());
  // Counted in UTF-16 units: four for the first word, two for the CJK characters, three spaces and
  // two for each character outside the basic plane, so 4 + 2 + 3 + 4 = 13.
  EXPECT_EQ(text.GetLength(), 13u);  // two surrogate pairs
  // U+1F600 less 0x10000 is 0xF600. Its upper ten bits are 0x3D, giving 0xD83D, and its lower ten
  // are 0x200, giving 0xDE00.
  EXPECT_EQ(text[8], 0xD83D);
  EXPECT_EQ(text[9], 0xDE00);
  EXPECT_EQ(text.GetUTF8String(), utf8);
  // Where wchar_t has 32 bits the literal holds the emoji as a single unit, so this constructor
  // has to split it into the same pair.
  EXPECT_EQ(QVString(L"caf\u00e9 \u65e5\u672c \U0001F600 \U0001D11E"), text);
}

// The first literal is written in two pieces because "a" is a hex digit and would otherwise be
// read as part of the \x97 escape. The two bytes of the overlong form give one replacement
// character, not two.
TEST(QVStringUnicodeTest, MalformedInputBecomesReplacementCharacters) {
  // A truncated 3-byte sequence followed by a valid letter: the letter survives.
  EXPECT_EQ(QVUTF8ToUTF16("\xE6\x97" "a"), std::u16string(u"\uFFFDa"));
  // An overlong encoding of '/' must not turn into a slash.
  EXPECT_EQ(QVUTF8ToUTF16("\xC0\xAF"), std::u16string(u"\uFFFD"));
  // An unpaired surrogate cannot be written as UTF-8.
  EXPECT_EQ(QVUTF16ToUTF8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
}

TEST(QVStringTest, ComparesWithTextsAndOrders) {
  EXPECT_TRUE(QVString("abc") == "abc");
  EXPECT_TRUE(QVString("abc") != "abd");
  EXPECT_TRUE(QVString("abc") < QVString("abd"));
  EXPECT_EQ(QVString("ab") + QVString("cd"), QVString("abcd"));
  // The cast picks the char pointer constructor, which has to accept null and give an empty
  // string.
  EXPECT_TRUE(QVString(static_cast<const char*>(nullptr)).IsEmpty());
}

}  // namespace
