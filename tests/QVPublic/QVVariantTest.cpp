/*
 * Checks a value that can be empty, a number, a string, a truth value or an array of named
 * members, and how each kind reads as the others. The table builds one value per row and reads it
 * as a double, a string and a bool, where a kind that does not convert gives 0, an empty text or
 * false. Other tests check that number texts read back exactly under a decimal-comma locale, and
 * that copies of nested arrays are independent.
 */
#include "QVVariant.h"

#include "DecimalCommaLocale.h"
#include "NamedCases.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The value is built by a function when the test runs. The other columns are what the same value
// must give through each reader.
struct ReadCase {
  const char* name;
  QVVariant (*make)();
  QVVariant::QVVariantType type;
  double asDouble;
  const char* asString;
  bool asBool;
};

// Readers do not go through one another: the text "12.5px" is 12.5 as a double but false as a
// bool, and "true" is 0 as a double but true as a bool. A number is true unless it is zero. Its
// text is short, so 0.1 gives "0.1" and not the longer exact value of the double.
const ReadCase kReadCases[] = {
    {"empty", [] { return QVVariant(); }, QVVariant::kQVVT_Empty, 0.0, "", false},
    {"integer_number", [] { return QVVariant(42); }, QVVariant::kQVVT_Number, 42.0, "42", true},
    {"fraction", [] { return QVVariant(0.1); }, QVVariant::kQVVT_Number, 0.1, "0.1", true},
    {"negative_number", [] { return QVVariant(-2.5); }, QVVariant::kQVVT_Number, -2.5, "-2.5",
     true},
    {"zero", [] { return QVVariant(0.0); }, QVVariant::kQVVT_Number, 0.0, "0", false},
    {"whole_hundreds_stay_plain", [] { return QVVariant(1280); }, QVVariant::kQVVT_Number,
     1280.0, "1280", true},
    {"large_number_in_exponent_form", [] { return QVVariant(1e21); }, QVVariant::kQVVT_Number,
     1e21, "1e+21", true},
    {"subnormal", [] { return QVVariant(1e-310); }, QVVariant::kQVVT_Number, 1e-310, "1e-310",
     true},
    {"string_true", [] { return QVVariant("true"); }, QVVariant::kQVVT_String, 0.0, "true", true},
    {"string_number", [] { return QVVariant(QVString("12.5px")); }, QVVariant::kQVVT_String,
     12.5, "12.5px", false},
    {"truth_true", [] { return QVVariant(true); }, QVVariant::kQVVT_Bool, 1.0, "true", true},
    {"truth_false", [] { return QVVariant(false); }, QVVariant::kQVVT_Bool, 0.0, "false", false},
    {"array", [] { return QVVariant(QVVariant::AssocArray{{"0", QVVariant(1)}}); },
     QVVariant::kQVVT_AssocArray, 0.0, "", false},
};

QV_PRINT_CASE_NAME(ReadCase)

class QVVariantReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(QVVariantReadTest, ReadsAsEachKind) {
  const QVVariant value = GetParam().make();
  EXPECT_EQ(value.Type(), GetParam().type);
  EXPECT_DOUBLE_EQ(value.GetDouble(), GetParam().asDouble);
  EXPECT_EQ(value.GetString().GetUTF8String(), GetParam().asString);
  EXPECT_EQ(value.GetBool(), GetParam().asBool);
}

INSTANTIATE_TEST_SUITE_P(Cases, QVVariantReadTest, ::testing::ValuesIn(kReadCases),
                         qvtest::CaseName());

// A number's text reads back as the same number, whatever the locale.
TEST(QVVariantTest, NumberTextRoundTripsUnderADecimalCommaLocale) {
  qvtest::DecimalCommaLocale comma;
  ASSERT_TRUE(comma.IsActive());
  // The values include a negative one and 1e-310, which lies below the normal range of a double
  // and so has fewer bits of precision.
  for (double number : {1.5, -0.1, 1e-310, 123456.789}) {
    const QVString text = QVVariant(number).GetString();
    EXPECT_EQ(text.GetUTF8String().find(','), std::string::npos) << text.GetUTF8String();
    // Exact equality is meant here: the text must hold enough digits to give back the very same
    // double, not a close one.
    EXPECT_EQ(QVVariant(text).GetDouble(), number) << text.GetUTF8String();
  }
}

TEST(QVVariantTest, ArgumentArrayIsCopiedDeeplyAndMissingMemberReadsEmpty) {
  QVVariant::AssocArray inner{{"x", QVVariant(1.5)}};
  QVVariant::AssocArray members{{"0", QVVariant(7)}, {"1", QVVariant(inner)}};
  const QVVariant argument(members);
  QVVariant copy = argument;
  // Emptying the source map shows that the variants hold their own members and do not refer to it.
  members.clear();

  // This is a local copy of the members, so the lookups below may change it freely.
  QVVariant::AssocArray args = copy.GetAssocArray();
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(static_cast<int>(args["0"].GetDouble()), 7);
  EXPECT_DOUBLE_EQ(args["1"].GetAssocArray().at("x").GetDouble(), 1.5);
  // Looking up a missing name with [] adds an empty value to the local map, which then has three
  // entries. That is why the original is checked for still having two.
  EXPECT_EQ(args["2"].Type(), QVVariant::kQVVT_Empty);
  EXPECT_FALSE(args["2"].GetBool());
  EXPECT_EQ(argument.GetAssocArray().size(), 2u) << "reading the copy left the original alone";
  // A value that is not an array gives an empty map, so callers need not test the type first.
  EXPECT_TRUE(QVVariant(3).GetAssocArray().empty());

  copy = copy;  // NOLINT: self-assignment keeps the value
  EXPECT_EQ(copy.GetAssocArray().size(), 2u);
}

}  // namespace
