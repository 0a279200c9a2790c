// QVTNUtils helpers over the string dictionary, the XML layer and the file system.
#include "tenareccore/base/QVTNCoreStrings.h"
#include "tenareccore/compositing/QVTNTransformManager.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVFileUtil.h"
#include "QVStringDictionary.h"
#include "QVTNException.h"
#include "QVXMLDOMCreator.h"
#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMParser.h"
#include "QVXMLDocumentNode.h"
#include "QVXMLElementNode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// GetDictErr returns this text for an unknown key and also when there is no dictionary at all, so
// in the second case it cannot come from a look-up. The tests compare it in full, which means any
// change of wording has to be made here too.
const char kFallback[] =
    "Application encountered an internal error. \n\nIf the problem persists, please report on "
    "product support forums or contact the support team.";

// ---- Dictionary look-ups ----------------------------------------------------------------

class DictionaryLookupTest : public qvtest::TestHome {
 protected:
  // Registration runs before each test of the fixture, because one of them destroys the dictionary
  // and another adds keys of its own.
  void SetUp() override {
    QVTNCoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
  }
};

TEST_F(DictionaryLookupTest, KnownKeyGivesItsTextWithoutAssertion) {
  qvtest::AssertRecorder asserts;
  EXPECT_EQ(QVTNUtils::GetDictErr("kQVTNEndRecording"), QVString("End Recording"));
  EXPECT_EQ(QVTNUtils::GetStringDictionaryValue("kQVTNPauseRecording"),
            QVString("Pause Recording"));
  EXPECT_EQ(asserts.Count(), 0u);
}

TEST_F(DictionaryLookupTest, UnknownKeyGivesInternalErrorTextAndAssertion) {
  qvtest::AssertRecorder asserts;
  EXPECT_EQ(QVTNUtils::GetDictErr("kNoSuchKey").GetUTF8String(), kFallback);
  // The recorded text is the asserted expression itself, so renaming the variable or the call
  // inside GetDictErr breaks this check.
  EXPECT_TRUE(asserts.Saw("pStrDict->GetKeyValue(key)"));
  // Unlike GetDictErr, this look-up answers an unknown key with an empty string and no fallback
  // text.
  EXPECT_TRUE(QVTNUtils::GetStringDictionaryValue("kNoSuchKey").IsEmpty());
}

TEST_F(DictionaryLookupTest, WithoutDictionaryLookupsReportAndGetStringDictionaryThrows) {
  // The dictionary is destroyed before the recorder is created, so the count of 2 below covers
  // just the two look-ups: one report from GetDictErr, which still returns a text, and one from
  // GetStringDictionary, which has no object to return a reference to and throws.
  QVTNUtils::DestroyStringDictionary();
  qvtest::AssertRecorder asserts;
  EXPECT_EQ(QVTNUtils::GetDictErr("kQVTNEndRecording").GetUTF8String(), kFallback);
  EXPECT_TRUE(asserts.Saw("QVStringDictionary::GetStringDictionary()"));
  QV_EXPECT_KEY(QVTNUtils::GetStringDictionary(), "kQVErrorInternal");
  EXPECT_EQ(asserts.Count(), 2u);
}

TEST_F(DictionaryLookupTest, ResolutionNamesAreKeysAndModesComeBackFromDisplayNames) {
  // The two directions are not inverses. GetResolutionName gives back the key, not the text
  // registered for it, while GetResolutionMode takes the registered text: "HD screen, SD camera"
  // leads to kQVTNScreenHDCamSD. The display texts must therefore be registered before a mode can
  // be found.
  IQVStringDictionary& dictionary = QVTNUtils::GetStringDictionary();
  dictionary.RegisterKeyValue("kQVTNScreenSDCamSD", "SD screen, SD camera");
  dictionary.RegisterKeyValue("kQVTNScreenHDCamSD", "HD screen, SD camera");
  dictionary.RegisterKeyValue("kQVTNScreenHDCamHD", "HD screen, HD camera");

  EXPECT_EQ(QVTNUtils::GetResolutionName(kQVTNScreenSDCamSD), QVString("kQVTNScreenSDCamSD"));
  EXPECT_EQ(QVTNUtils::GetResolutionName(kQVTNScreenHDCamHD), QVString("kQVTNScreenHDCamHD"));
  EXPECT_EQ(QVTNUtils::GetResolutionMode("HD screen, SD camera"), kQVTNScreenHDCamSD);
  EXPECT_EQ(QVTNUtils::GetResolutionMode("HD screen, HD camera"), kQVTNScreenHDCamHD);

  qvtest::AssertRecorder asserts;
  // The cast makes a value that matches no supported mode. This call and the unknown display name
  // below each throw and record one assertion, which gives the count of 2.
  EXPECT_THROW(QVTNUtils::GetResolutionName(static_cast<QVTNCaptureResolutionMode>(3)),
               QVTNException);
  EXPECT_THROW(QVTNUtils::GetResolutionMode("4K screen"), QVTNException);
  EXPECT_EQ(asserts.Count(), 2u);
  EXPECT_TRUE(asserts.Saw("Unsupported QVTNCaptureResolutionMode"));
}

// ---- XML attributes: written through the creator, read back through the parser ----------

class Collector : public IQVDOMSerializer {
 public:
  // Pieces are appended in the order they arrive, so the document is complete once Serialize has
  // returned, however many calls it was split into.
  void SerializeCallback(const QVString& piece) override { text += piece.GetUTF8String(); }
  std::string text;
};

// Writes one element with the attribute through CreateXMLAttributeNode (with `path`,
// CreateXMLPathAttributeNode), saves and parses the document, and returns the attribute map
// of the parsed element.
QVXMLDOMNamedNodeMap RoundTrip(const QVString& name, const QVString& value, bool path = false) {
  QVXMLDOMCreator creator;
  const QVXMLCreatorNode root = creator.CreateRootNode("lecture_data");
  EXPECT_TRUE(path ? QVTNUtils::CreateXMLPathAttributeNode(creator, root, name, value)
                   : QVTNUtils::CreateXMLAttributeNode(creator, root, name, value));
  Collector collector;
  EXPECT_TRUE(creator.Serialize(&collector, 1, 1));
  // The parser is given a path, not a string, so the serialized text has to pass through a file.
  const std::filesystem::path file = qvtest::TempPath("roundtrip.xml");
  qvtest::WriteFileBytes(file, collector.text);

  QVXMLDOMParser parser(QVPath(file), 1);
  QVXMLDocumentNode document;
  EXPECT_TRUE(parser.parse(document)) << parser.GetErrorText().GetUTF8String();
  QVXMLElementNode element;
  QVXMLDOMNamedNodeMap attributes;
  EXPECT_TRUE(document.getDocumentElement(element));
  EXPECT_TRUE(element.getAttributes(attributes));
  return attributes;
}

// One row of either table below. The strings are UTF-16 so that a row can hold a lone surrogate,
// which valid UTF-8 cannot express. In the path table an empty stored value means that the path is
// refused, so no row there can expect an empty text to be read back.
struct AttributeCase {
  const char* name;
  std::u16string value;
  std::u16string stored;
};
QV_PRINT_CASE_NAME(AttributeCase)

const AttributeCase kAttributeCases[] = {
    {"double_quote_becomes_apostrophe", u"say \"hi\"", u"say 'hi'"},
    {"control_character_dropped", u"a\u0001b", u"ab"},
    {"tab_and_line_feed_kept", u"a\tb\nc", u"a\tb\nc"},
    {"character_above_bmp_kept", u"smile \U0001F600!", u"smile \U0001F600!"},
    {"lone_high_surrogate_dropped", u"a" + std::u16string(1, char16_t(0xD83D)) + u"b", u"ab"},
    {"lone_low_surrogate_dropped", u"a" + std::u16string(1, char16_t(0xDE00)) + u"b", u"ab"},
    {"reversed_pair_dropped", u"a" + std::u16string{char16_t(0xDE00), char16_t(0xD83D)} + u"b",
     u"ab"},
    {"high_surrogate_at_end_dropped", u"ab" + std::u16string(1, char16_t(0xD83D)), u"ab"},
    {"fffe_dropped", u"a\uFFFEb", u"ab"},
    {"markup_characters_survive", u"<a & b>", u"<a & b>"},
};

// The parameter comes from WithParamInterface and not TestWithParam, because TestHome already
// brings in the ::testing::Test base and a second one would make it ambiguous.
class CreateXMLAttributeNodeTest : public qvtest::TestHome,
                                   public ::testing::WithParamInterface<AttributeCase> {};

// Cleaning removes what XML cannot carry and keeps the rest. U+1F600 is the pair D83D DE00 and
// survives in that order; either half alone, or the two reversed, is dropped, so "a", DE00, D83D,
// "b" reads back as "ab".
TEST_P(CreateXMLAttributeNodeTest, StoresCleanedValue) {
  const QVXMLDOMNamedNodeMap attributes = RoundTrip("title", QVString(GetParam().value));
  QVString read;
  QVTNUtils::ReadXMLNamedAttribute(attributes, "title", read);
  EXPECT_EQ(read.GetUTF16String(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Values, CreateXMLAttributeNodeTest, ::testing::ValuesIn(kAttributeCases),
                         qvtest::CaseName());

// A path reads back byte for byte: a file name here may hold a double quote, and an
// apostrophe in its place would name another file. One holding what XML cannot carry is
// refused (stored shortened, it would name another file): the rows without a stored value.
const AttributeCase kPathAttributeCases[] = {
    {"double_quotes_kept", u"/home/u/Talk \"2024\"", u"/home/u/Talk \"2024\""},
    {"quotes_markup_and_accents_kept", u"/m/Publié \"ici\" & <'là'>/a.png",
     u"/m/Publié \"ici\" & <'là'>/a.png"},
    {"tab_line_feed_and_carriage_return_kept", u"/a\tb\nc\rd", u"/a\tb\nc\rd"},
    {"character_above_bmp_kept", u"/\U0001F600/x", u"/\U0001F600/x"},
    {"control_character_refused", u"/p/ctl\u0001x.png", u""},
    {"fffe_refused", u"/p/a\uFFFEb.png", u""},
    {"ffff_refused", u"/p/a\uFFFFb.png", u""},
    {"lone_surrogate_refused", u"/p/a" + std::u16string(1, char16_t(0xD83D)) + u"b.png", u""},
};

class CreateXMLPathAttributeNodeTest : public qvtest::TestHome,
                                       public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(CreateXMLPathAttributeNodeTest, ReadsBackAsWrittenOrIsRefused) {
  const AttributeCase& row = GetParam();
  const QVString path(row.value);
  // IsStorablePath, the creator and RequireStorablePath have to agree on every row: the first
  // returns false exactly where the second writes no attribute and the third throws.
  EXPECT_EQ(QVTNUtils::IsStorablePath(path), !row.stored.empty());
  if (row.stored.empty()) {
    QVXMLDOMCreator creator;
    const QVXMLCreatorNode root = creator.CreateRootNode("lecture_data");
    EXPECT_FALSE(QVTNUtils::CreateXMLPathAttributeNode(creator, root, "path", path));
    QV_EXPECT_KEY(QVTNUtils::RequireStorablePath(path), "kQVTNPathNotStorable");
    return;
  }
  const QVXMLDOMNamedNodeMap attributes = RoundTrip("path", path, true);
  QVString read;
  QVTNUtils::ReadXMLNamedAttribute(attributes, "path", read);
  EXPECT_EQ(read.GetUTF16String(), row.stored);
  // For a storable path this must return normally; an exception here would fail the test.
  QVTNUtils::RequireStorablePath(path);
}

INSTANTIATE_TEST_SUITE_P(Values, CreateXMLPathAttributeNodeTest,
                         ::testing::ValuesIn(kPathAttributeCases), qvtest::CaseName());

class ReadXMLNamedAttributeTest : public qvtest::TestHome {
 protected:
  // The element text goes to the parser as written, without passing through
  // CreateXMLAttributeNode, so a test can state exactly which attributes are empty or absent. The
  // argument must be a single root element, since the XML declaration is put in front of it.
  QVXMLDOMNamedNodeMap Parse(const std::string& element) {
    const std::filesystem::path file = qvtest::TempPath("attributes.xml");
    qvtest::WriteFileBytes(file, "<?xml version=\"1.0\"?>" + element);
    QVXMLDOMParser parser(QVPath(file), 1);
    QVXMLDocumentNode document;
    EXPECT_TRUE(parser.parse(document));
    QVXMLElementNode root;
    QVXMLDOMNamedNodeMap attributes;
    EXPECT_TRUE(document.getDocumentElement(root));
    EXPECT_TRUE(root.getAttributes(attributes));
    return attributes;
  }
};

TEST_F(ReadXMLNamedAttributeTest, TypedReadsAndAbsentOrEmptyKeepTheTarget) {
  const QVXMLDOMNamedNodeMap map = Parse(
      "<r on=\"true\" off=\"True\" empty=\"\" n=\"-42\" big=\"18446744073709551615\" "
      "text=\"x\"/>");
  // Each start value is the opposite of what a wrong result would leave: on begins false and off
  // begins true, so both must be written, while the last two begin true and would turn false if an
  // empty or missing attribute were read as a value.
  bool on = false, off = true, emptyBool = true, absentBool = true;
  QVTNUtils::ReadXMLNamedAttribute(map, "on", on);
  QVTNUtils::ReadXMLNamedAttribute(map, "off", off);  // only the exact text "true" is true
  QVTNUtils::ReadXMLNamedAttribute(map, "empty", emptyBool);
  QVTNUtils::ReadXMLNamedAttribute(map, "missing", absentBool);
  EXPECT_TRUE(on);
  EXPECT_FALSE(off);
  EXPECT_TRUE(emptyBool);
  EXPECT_TRUE(absentBool);

  // 7 appears nowhere in the element, so finding it afterwards proves that the target was not
  // written; a reset to 0 would show.
  int n = 7, emptyInt = 7, absentInt = 7;
  QVTNUtils::ReadXMLNamedAttribute(map, "n", n);
  QVTNUtils::ReadXMLNamedAttribute(map, "empty", emptyInt);
  QVTNUtils::ReadXMLNamedAttribute(map, "missing", absentInt);
  EXPECT_EQ(n, -42);
  EXPECT_EQ(emptyInt, 7);
  EXPECT_EQ(absentInt, 7);

  // 18446744073709551615 is 2^64 - 1, the largest uint64_t. Reading it through a signed 64-bit
  // type would not give this value.
  uint64_t big = 1, absentBig = 1;
  QVTNUtils::ReadXMLNamedAttribute(map, "big", big);
  QVTNUtils::ReadXMLNamedAttribute(map, "missing", absentBig);
  EXPECT_EQ(big, UINT64_MAX);
  EXPECT_EQ(absentBig, 1u);

  // A text attribute that is present but empty is read as empty; an absent one is kept.
  QVString text = "preset", emptyText = "preset", absentText = "preset";
  QVTNUtils::ReadXMLNamedAttribute(map, "text", text);
  QVTNUtils::ReadXMLNamedAttribute(map, "empty", emptyText);
  QVTNUtils::ReadXMLNamedAttribute(map, "missing", absentText);
  EXPECT_EQ(text, QVString("x"));
  EXPECT_TRUE(emptyText.IsEmpty());
  EXPECT_EQ(absentText, QVString("preset"));
}

// ---- Branding values, files and folders -------------------------------------------------

TEST(IsCustomPathTest, FolderPartMakesACustomFile) {
  // A bare name or an empty string is not custom. A slash or a backslash makes it so whatever the
  // platform, and the path need not be absolute: "videos/intro.mp4" counts.
  EXPECT_FALSE(QVTNUtils::IsCustomPath("inkdrop-white"));
  EXPECT_FALSE(QVTNUtils::IsCustomPath(""));
  EXPECT_TRUE(QVTNUtils::IsCustomPath("/home/u/intro.mp4"));
  EXPECT_TRUE(QVTNUtils::IsCustomPath("C:\\Users\\u\\intro.mp4"));
  EXPECT_TRUE(QVTNUtils::IsCustomPath("videos/intro.mp4"));
}

class CoreFilesTest : public qvtest::TestHome {};

TEST_F(CoreFilesTest, PptxPathIsANewFileInDocuments) {
  std::filesystem::create_directories(DocumentsDir());
  // The call creates the file as well as naming it, which is why the first path exists and the
  // second call, made in the same folder, has to come up with another name.
  const std::filesystem::path first(QVTNUtils::GetPPtxUniquePathInUserDocuments().GetUTF8String());
  const std::filesystem::path second(QVTNUtils::GetPPtxUniquePathInUserDocuments().GetUTF8String());
  EXPECT_EQ(first.parent_path(), DocumentsDir());
  EXPECT_EQ(first.extension(), ".pptx");
  // Searching backwards from position 0 can match at the very start alone, so a result of 0 means
  // that the name begins with "Record".
  EXPECT_EQ(first.filename().string().rfind("Record", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(first));
  EXPECT_NE(first, second);
}

TEST_F(CoreFilesTest, DiagnosticModeFileSitsBesideResourcesAndIsFixedForTheProcess) {
  // The first call in the process settles the path, so a call made earlier under another resources
  // folder would break the comparison below. The file sits in the parent of the resources folder,
  // beside it and not inside.
  const QVString path = QVTNUtils::GetAlternateDiagnosticModeFilePath();
  EXPECT_EQ(std::filesystem::path(path.GetUTF8String()),
            ResourcesDir().parent_path() / "DiagnosticMode.txt");
  // Moving the resources folder after the first call must have no effect; a path worked out afresh
  // would now lie under "elsewhere".
  setenv("TENAREC_RESOURCES_DIR", (TempDir() / "elsewhere" / "share").c_str(), 1);
  EXPECT_EQ(QVTNUtils::GetAlternateDiagnosticModeFilePath(), path);
}

TEST_F(CoreFilesTest, DiskFreeSpaceOfSystemRootOrProgramFolder) {
  // With SystemRoot unset the space is measured for the program folder, otherwise for the folder
  // the variable names. That folder is created before the second call so that there is something
  // to measure.
  unsetenv("SystemRoot");
  EXPECT_GT(QVTNUtils::CalculateDiskFreeSpace(), 0);
  setenv("SystemRoot", SystemRoot().c_str(), 1);
  std::filesystem::create_directories(SystemRoot());
  EXPECT_GT(QVTNUtils::CalculateDiskFreeSpace(), 0);
  // The environment belongs to the whole process, so the variable is removed again for the tests
  // that follow.
  unsetenv("SystemRoot");
}

// The member is static and read without creating a manager. The value 1000 holds as long as
// nothing earlier in the same process has initialized the layouts.
TEST(QVTNTransformManagerTest, TransitionTimeIs1000UntilLayoutsAreInitialized) {
  EXPECT_EQ(QVTNTransformManager::m_switchOverTransitionTimeMS, 1000);
}

}  // namespace
