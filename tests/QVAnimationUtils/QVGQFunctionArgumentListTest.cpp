/*
 * Checks the two directions of the call text: QVGQFunctionArgumentList reads an invoke message
 * into a name and values, and QVGQWriteInvoke and QVGQWriteValue write them. Parsed values are
 * flattened by Describe into short strings, so a table row can state a whole nested result. Other
 * tests write a text and read it back, or compare it byte for byte. The limits are covered too:
 * malformed text, numbers beyond int and nesting beyond kQVGQMaxValueNesting. Some tests use the
 * shared call log and failure injection, which must be set before the parse they observe.
 */
#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"
#include "QVAnimationTesting.h"

#include "AssertRecorder.h"
#include "NamedCases.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <thread>

namespace {



// A readable, order-stable picture of a value: n:<number>, s:"<text>", b:<0|1>, e,
// {id=value,...} with the members in name order.
std::string Describe(const QVVariant& value) {
  // Calls itself for the members of an array, so the result nests as the value does. Lists and
  // objects look alike here, since both are AssocArray: a list shows its indexes as names, as in
  // {0=s:"Local"}.
  switch (value.Type()) {
    case QVVariant::kQVVT_Number:
    {
      char text[32];
      // Ten significant digits print 29.97 as written instead of its nearest binary fraction, and
      // whole numbers such as 12345 without a decimal point.
      std::snprintf(text, sizeof(text), "%.10g", value.GetDouble());
      return std::string("n:") + text;
    }
    case QVVariant::kQVVT_String:
      // The text goes in unescaped, so a quote within it appears bare: a"b gives s:"a"b".
      return "s:\"" + value.GetString().GetUTF8String() + "\"";
    case QVVariant::kQVVT_Bool:
      return value.GetBool() ? "b:1" : "b:0";
    case QVVariant::kQVVT_AssocArray: {
      std::string text = "{";
      for (const auto& [name, member] : value.GetAssocArray()) {
        // A length above 1 means that a member already follows the opening brace, so only later
        // members get a comma.
        text += (text.size() > 1 ? "," : "") + name.GetUTF8String() + "=" + Describe(member);
      }
      return text + "}";
    }
    default:
      // Null and undefined both end here, so a row cannot tell them apart: <null/><undefined/>
      // gives "e e".
      return "e";
  }
}

std::string DescribeArguments(const QVGQFunctionArgumentList& list) {
  std::string text;
  for (int i = 0; i < list.GetNumArguments(); ++i) {
    QVVariant value;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
    // cannot stand in a function that returns a string.
    EXPECT_TRUE(list.GetNthArgument(i, value));
    text += (i ? " " : "") + Describe(value);
  }
  return text;
}

// One message with the name and values it must give. `function` is compared after character
// references are restored: x&#65; in the message is expected as xA.
struct ParseCase {
  const char* name;
  const char* text;
  const char* function;
  const char* arguments;  // DescribeArguments of the parsed list
};
QV_PRINT_CASE_NAME(ParseCase)

const ParseCase kParseCases[] = {
    {"number", R"(<invoke name="setPlayhead" returntype="void"><arguments><number>12345</number></arguments></invoke>)",
     "setPlayhead", "n:12345"},
    {"two_numbers_negative_kept",
     R"(<invoke name="showInfoDialog" returntype="void"><arguments><number>1280</number><number>-1</number></arguments></invoke>)",
     "showInfoDialog", "n:1280 n:-1"},
    {"no_arguments_element", R"(<invoke name="setPlaybackFinished" returntype="void"></invoke>)",
     "setPlaybackFinished", ""},
    {"nested_trim_entry",
     R"(<invoke name="setProjectTrimEntries" returntype="void"><arguments><array><property id="0"><object><property id="startTimeMS"><number>5000</number></property><property id="durationMS"><number>2000</number></property></object></property></array></arguments></invoke>)",
     "setProjectTrimEntries", "{0={durationMS=n:2000,startTimeMS=n:5000}}"},
    {"console_form_one_array",
     R"(<invoke name="OnSetPublishMode" returntype="void"><arguments><array><property id="0"><string>Local</string></property></array></arguments></invoke>)",
     "OnSetPublishMode", "{0=s:\"Local\"}"},
    {"empty_list_and_empty_string",
     R"(<invoke name="x" returntype="void"><arguments><array></array><string></string></arguments></invoke>)",
     "x", "{} s:\"\""},
    {"truth_null_undefined",
     R"(<invoke name="x" returntype="xml"><arguments><true/><false/><null/><undefined/></arguments></invoke>)",
     "x", "b:1 b:0 e e"},
    {"four_levels_deep",
     R"(<invoke name="setCameraDevices" returntype="void"><arguments><array><property id="0"><object><property id="caps"><array><property id="0"><object><property id="fps"><number>29.97</number></property></object></property></array></property></object></property></array></arguments></invoke>)",
     "setCameraDevices", "{0={caps={0={fps=n:29.97}}}}"},
    {"string_keeps_white_space_and_line_ends",
     "<invoke name=\"x\" returntype=\"void\"><arguments><string> </string><string>a\r\nb\t</string></arguments></invoke>",
     "x", "s:\" \" s:\"a\r\nb\t\""},
    {"entities_restored",
     R"(<invoke name="x" returntype="void"><arguments><string>a&amp;b&lt;c&gt;&quot;d</string></arguments></invoke>)",
     "x", "s:\"a&b<c>\"d\""},
    {"character_references_restored",
     R"(<invoke name="x&#65;" returntype="void"><arguments><string>&#65;&#x42;&#x20AC;&#128512;&apos;</string></arguments></invoke>)",
     "xA", "s:\"AB\xE2\x82\xAC\xF0\x9F\x98\x80'\""},
    {"what_is_no_reference_stays_as_written",
     R"(<invoke name="x" returntype="void"><arguments><string>&amp;#x0; &foo; &#; &#xZZ; &#x110000; &#X41; a &amp b</string></arguments></invoke>)",
     "x", "s:\"&#x0; &foo; &#; &#xZZ; &#x110000; &#X41; a &amp b\""},
    {"cdata_taken_as_written",
     R"(<invoke name="x" returntype="void"><arguments><string><![CDATA[&lt;]]>&lt;</string></arguments></invoke>)",
     "x", "s:\"&lt;<\""},
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, GivesNameAndValues) {
  const ParseCase& row = GetParam();
  const QVGQFunctionArgumentList list{QVString(row.text)};
  // Stops here on a refused message: it would have an empty name and no arguments, and the
  // comparisons below would only hide the cause.
  ASSERT_TRUE(list.IsValid());
  EXPECT_EQ(list.GetFunctionName(), row.function);
  EXPECT_EQ(DescribeArguments(list), row.arguments);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseTest, ::testing::ValuesIn(kParseCases), qvtest::CaseName());

// A NUL stays in the text, where the caller can refuse it in words: the text used to end
// there, so "t&#x0;ext" came through as "t".
TEST(QVGQFunctionArgumentListTest, AReferenceToNulKeepsTheWholeText) {
  // The message holds the references as plain characters, not NUL bytes, so it can pass through a
  // C string whole. The NULs arise only while it is parsed.
  const QVGQFunctionArgumentList list{QVString(
      R"(<invoke name="x"><arguments><string>t&#x0;ext</string><array><property id="a&#0;b">)"
      R"(<string>&#00;</string></property></array></arguments></invoke>)")};
  ASSERT_TRUE(list.IsValid());
  QVVariant value;
  ASSERT_TRUE(list.GetNthArgument(0, value));
  // The explicit length is needed: built from the literal alone, the expected string would end
  // after "t".
  EXPECT_EQ(value.GetString().GetUTF8String(), std::string("t\0ext", 5));
  ASSERT_TRUE(list.GetNthArgument(1, value));
  const QVString id(std::string("a\0b", 3));
  // Checked first because at() throws when the name is absent, as it would be if the id were cut
  // at its NUL.
  ASSERT_EQ(value.GetAssocArray().count(id), 1u);
  EXPECT_EQ(value.GetAssocArray().at(id).GetString().GetUTF8String(), std::string(1, '\0'));
}

TEST(QVGQFunctionArgumentListTest, MalformedTextsGiveNoCall) {
  for (const char* text : {"", "<string>success</string>", "<invoke returntype=\"void\"></invoke>",
                           "<invoke name=\"x\"><arguments>", "not xml at all",
                           // a raw "<" breaks the message: the reason why writers escape
                           "<invoke name=\"x\"><arguments><string>x<y</string></arguments></invoke>"}) {
    // Braces are needed: with parentheses, C++ would read this line as the declaration of a
    // function that takes a QVString named text.
    const QVGQFunctionArgumentList list{QVString(text)};
    EXPECT_FALSE(list.IsValid()) << text;
    // A refused message leaves nothing half-read behind, even where the name came before the
    // damage, as in the message that ends inside its arguments.
    EXPECT_TRUE(list.GetFunctionName().IsEmpty()) << text;
    EXPECT_EQ(list.GetNumArguments(), 0) << text;
  }
}

TEST(QVGQFunctionArgumentListTest, NumberArgumentsTruncateTowardZeroAndSaturate) {
  const QVGQFunctionArgumentList list{QVString(
      "<invoke name=\"x\"><arguments><number>-1.7</number><number>2.9</number>"
      "<number>1e12</number><number>-1e12</number><string>12</string></arguments></invoke>")};
  // Truncation drops the fraction: -1.7 gives -1, where rounding down would give -2, and 2.9 gives
  // 2.
  EXPECT_EQ(list.GetNumberArg(0), -1);
  EXPECT_EQ(list.GetNumberArg(1), 2);
  // 1e12 does not fit an int, and converting it directly would be undefined in C++; the result
  // stops at the largest int, and for -1e12 at the smallest.
  EXPECT_EQ(list.GetNumberArg(2), 2147483647);
  // Written as a subtraction because 2147483648 is no int literal, so its negation would have a
  // wider type.
  EXPECT_EQ(list.GetNumberArg(3), -2147483647 - 1);
  // A string of digits is accepted as a number.
  EXPECT_EQ(list.GetNumberArg(4), 12);
  // Index 5 is past the five arguments and gives 0, just as a real 0 would. A caller that must
  // tell them apart uses GetNthArgument, which returns false.
  EXPECT_EQ(list.GetNumberArg(5), 0);
  QVVariant value;
  EXPECT_FALSE(list.GetNthArgument(-1, value));
  EXPECT_FALSE(list.GetNthArgument(5, value));
}

// Any text a user types comes back exactly, in a call name and a property id as well:
// markup characters, and CR, LF and TAB, which an XML reader turns into spaces inside an
// attribute unless they travel as character references.
TEST(QVGQInvokeTextTest, MarkupAndControlCharactersSurviveAWriteAndParse) {
  const QVString tricky("a&b<c>\"d\r\n\te\r");
  // This text already contains a reference. Its &amp; has to travel as &amp;amp; and come back as
  // &amp;, so the reader may restore references only once.
  const QVString resourceXML(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<strings>\n  <s id=\"k&amp;\">A &amp; B</s>\n</strings>\n");
  QVVariant::AssocArray members;
  members[tricky] = QVVariant(tricky);
  const QVString text = QVGQWriteInvoke(tricky, {QVVariant(tricky), QVVariant(resourceXML),
                                                 QVVariant(members)});
  // Fixes the exact form of the line ends as well: CR, LF and TAB go out as decimal references
  // within element text too, where an XML reader may otherwise turn CR LF into a single LF.
  EXPECT_EQ(QVGQWriteValue(QVVariant(tricky)),
            "<string>a&amp;b&lt;c&gt;&quot;d&#13;&#10;&#9;e&#13;</string>");

  const QVGQFunctionArgumentList list(text);
  ASSERT_TRUE(list.IsValid());
  EXPECT_EQ(list.GetFunctionName(), tricky);
  QVVariant value;
  ASSERT_TRUE(list.GetNthArgument(0, value));
  EXPECT_EQ(value.GetString(), tricky);
  ASSERT_TRUE(list.GetNthArgument(1, value));
  EXPECT_EQ(value.GetString(), resourceXML);
  ASSERT_TRUE(list.GetNthArgument(2, value));
  ASSERT_EQ(value.GetAssocArray().count(tricky), 1u);
  EXPECT_EQ(value.GetAssocArray().at(tricky).GetString(), tricky);
}

TEST(QVGQInvokeTextTest, WritesTheGrammarByteForByte) {
  QVVariant::AssocArray trim;
  trim["startTimeMS"] = QVVariant(5000);
  QVVariant::AssocArray list;
  // Both levels are AssocArray, and the member names decide the element: "0" makes an <array>,
  // "startTimeMS" an <object>. An empty one is written as <array>, as the second call below shows.
  list["0"] = QVVariant(trim);
  // Without values the <arguments> element is left out, not written empty.
  EXPECT_EQ(QVGQWriteInvoke("setPlaybackFinished", {}),
            "<invoke name=\"setPlaybackFinished\" returntype=\"void\"></invoke>");
  // 3e9 is beyond int and must still appear as plain digits, not in exponent form.
  EXPECT_EQ(QVGQWriteInvoke("f", {QVVariant(-1), QVVariant(0.5), QVVariant(3e9), QVVariant(list),
                                  QVVariant(QVVariant::AssocArray()), QVVariant(true), QVVariant()}),
            "<invoke name=\"f\" returntype=\"void\"><arguments><number>-1</number>"
            "<number>0.5</number><number>3000000000</number><array><property id=\"0\"><object>"
            "<property id=\"startTimeMS\"><number>5000</number></property></object></property>"
            "</array><array></array><true/><undefined/></arguments></invoke>");
}

// Member names sort as text ("10" before "2"), but a list goes out in index order.
TEST(QVGQInvokeTextTest, ListsOfTenOrMoreKeepIndexOrder) {
  QVVariant::AssocArray members;
  // Twelve members are enough to tell the orders apart: as text, the names would run 0, 1, 10, 11,
  // 2.
  for (int i = 0; i < 12; ++i) {
    QVString id;
    id.AppendNumber(i);
    members[id] = QVVariant(i);
  }
  const std::string text = QVGQWriteValue(QVVariant(members)).GetUTF8String();
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // members 0, 1 and 2.
  EXPECT_EQ(text.rfind("<array><property id=\"0\"><number>0</number></property>"
                       "<property id=\"1\"><number>1</number></property>"
                       "<property id=\"2\">", 0),
            0u)
      << text;
  // The step from one digit to two: 10 directly follows 9.
  EXPECT_NE(text.find("<property id=\"9\"><number>9</number></property><property id=\"10\">"),
            std::string::npos);
}

// A call whose values nest `levels` deep: arrays in arrays around one number.
std::string NestedCall(int levels) {
  // Built with loops, so that even 20000 levels use no stack here. Only arrays count as levels;
  // NestedCall(2) puts the 7 inside two of them.
  std::string text = "<invoke name=\"x\"><arguments>";
  for (int i = 0; i < levels; ++i) text += "<array><property id=\"0\">";
  text += "<number>7</number>";
  for (int i = 0; i < levels; ++i) text += "</property></array>";
  return text + "</arguments></invoke>";
}

// The reader recurses once per level: deeper messages are refused before it runs (a
// message of twenty thousand levels overflowed the stack).
TEST(QVGQFunctionArgumentListTest, ValuesNestedBeyondTheLimitAreRefused) {
  // On before the first parse, because the log compared at the end must hold every parse of this
  // test.
  QVAnimationRecordCallsForTesting(true);
  // The limit itself is still allowed; the first refused depth is one more.
  const std::string atLimit = NestedCall(kQVGQMaxValueNesting);
  EXPECT_FALSE(QVGQInvokeNestsTooDeeply(atLimit));
  const QVGQFunctionArgumentList deepest{QVString(atLimit)};
  ASSERT_TRUE(deepest.IsValid());
  QVVariant value;
  ASSERT_TRUE(deepest.GetNthArgument(0, value));
  for (int level = 0; level < kQVGQMaxValueNesting; ++level) {
    ASSERT_EQ(value.Type(), QVVariant::kQVVT_AssocArray) << level;
    // Copied before the assignment, because the member belongs to `value`, which the next line
    // overwrites.
    const QVVariant inner = value.GetAssocArray().at("0");
    value = inner;
  }
  EXPECT_EQ(value.GetDouble(), 7.0);

  // One level too many catches a limit that is off by one; 20000 shows that the refusal comes
  // without deep recursion.
  for (const int levels : {kQVGQMaxValueNesting + 1, 20000}) {
    const std::string text = NestedCall(levels);
    EXPECT_TRUE(QVGQInvokeNestsTooDeeply(text)) << levels;
    const QVGQFunctionArgumentList list{QVString(text)};
    EXPECT_FALSE(list.IsValid()) << levels;
    EXPECT_EQ(list.GetNumArguments(), 0) << levels;
  }
  // Text that is no XML is not called too deep; refusing it is left to the parse.
  EXPECT_FALSE(QVGQInvokeNestsTooDeeply("not xml"));
  // Three entries for three parsed lists: the accepted call is logged by name, the refused ones by
  // reason. The direct nesting checks add no entry.
  const std::vector<std::string> expected = {"ParseInvoke(x)", "ParseInvoke -> nested too deeply",
                                             "ParseInvoke -> nested too deeply"};
  EXPECT_EQ(QVAnimationCallLogForTesting(), expected);
  QVAnimationRecordCallsForTesting(false);
}

TEST(QVGQFunctionArgumentListTest, LogNamesTheCallNeverItsValuesAndFailsOnRequest) {
  QVAnimationRecordCallsForTesting(true);
  // Only the next parse fails. The same text is parsed twice below, so the first refusal can come
  // only from the injection.
  QVAnimationFailNextCallsForTesting("ParseInvoke", 1);
  const QVString text = QVGQWriteInvoke("setApplicationPreferences", {QVVariant("hunter2")});
  EXPECT_FALSE(QVGQFunctionArgumentList(text).IsValid());
  EXPECT_TRUE(QVGQFunctionArgumentList(text).IsValid());
  // Comparing the whole log also proves that the argument's text is nowhere in it.
  const std::vector<std::string> expected = {"ParseInvoke -> injected failure",
                                             "ParseInvoke(setApplicationPreferences)"};
  EXPECT_EQ(QVAnimationCallLogForTesting(), expected);
}

TEST(QVGQFunctionArgumentListTest, UseOffTheUserInterfaceThreadIsReported) {
  qvtest::AssertRecorder asserts;
  // The recorder exists before the thread starts, and join() makes sure that the list has been
  // built and any report made before the check.
  std::thread([] { QVGQFunctionArgumentList list{QVString("<invoke name=\"x\"></invoke>")}; }).join();
  EXPECT_TRUE(asserts.Saw("QVIsUIThread() in QVGQFunctionArgumentList"));
}

}  // namespace
