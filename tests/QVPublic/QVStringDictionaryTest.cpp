/*
 * Covers the table of user-visible texts by key, its two file forms and the XML that
 * QVStringResourceXML builds from it. FetchOrRegString ties them together: it registers a default
 * only for a key with no text yet, then adds the key to the builder if one is given. Order
 * therefore matters, since a language pack loaded before the defaults keeps its translations. The
 * builder takes its texts from the dictionary it was constructed with, so that dictionary has to
 * outlive it.
 */
#include "QVStringDictionary.h"
#include "QVStringResourceXML.h"

#include "TempFiles.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class QVStringDictionaryTest : public qvtest::TestHome {
 protected:
  QVStringDictionary dictionary;
};

TEST_F(QVStringDictionaryTest, UnknownKeyGivesEmptyText) {
  EXPECT_TRUE(dictionary.GetKeyValue("kNoSuchKey").IsEmpty());
  // Tells a key that is absent from one whose text is empty, which GetKeyValue alone cannot do.
  EXPECT_FALSE(dictionary.HasKey("kNoSuchKey"));
}

TEST_F(QVStringDictionaryTest, FetchOrRegStringKeepsExistingTextAndRecordsItInBuilder) {
  dictionary.RegisterKeyValue("kQVTNExceptionProjectNotFound", "Projekt nicht gefunden");
  QVStringResourceXML builder(dictionary);

  // The key already has a German text, so the default is ignored and the builder records the
  // German one.
  QVStringResourceXML::FetchOrRegString(dictionary, &builder, "kQVTNExceptionProjectNotFound",
                                        "Project not found");
  QVStringResourceXML::FetchOrRegString(dictionary, &builder, "kQVTNErrorTitle", "Error");
  // With no builder the text is only registered, which is why this key is absent from the XML
  // below.
  QVStringResourceXML::FetchOrRegString(dictionary, nullptr, "kQVTNOpPrjBtn", "Open\nProject");

  EXPECT_EQ(dictionary.GetKeyValue("kQVTNExceptionProjectNotFound").GetUTF8String(),
            "Projekt nicht gefunden");
  EXPECT_EQ(dictionary.GetKeyValue("kQVTNErrorTitle").GetUTF8String(), "Error");
  EXPECT_EQ(dictionary.GetKeyValue("kQVTNOpPrjBtn").GetUTF8String(), "Open\nProject");
  // Items stand in the order they were added. Sorted by key, kQVTNErrorTitle would come first.
  EXPECT_EQ(builder.GetResourceXMLString().GetUTF8String(),
            "<resources><string key=\"kQVTNExceptionProjectNotFound\">Projekt nicht gefunden"
            "</string><string key=\"kQVTNErrorTitle\">Error</string></resources>");
}

TEST_F(QVStringDictionaryTest, BuilderTakesCurrentTextAndEscapesMarkup) {
  dictionary.RegisterKeyValue("kTip", "a < b & \"c\"");
  QVStringResourceXML builder(dictionary);
  builder.AddKeyValueItemToResourceXML("kTip");
  dictionary.RegisterKeyValue("kTip", "second");
  // Adding a key again updates its one item instead of appending a second, so the count stays 1
  // and the XML shows the newer text.
  builder.AddKeyValueItemToResourceXML("kTip");
  EXPECT_EQ(builder.GetItemCount(), 1u);
  EXPECT_EQ(builder.GetResourceXMLString().GetUTF8String(),
            "<resources><string key=\"kTip\">second</string></resources>");
  dictionary.RegisterKeyValue("kTip", "a < b & \"c\"");
  builder.AddKeyValueItemToResourceXML("kTip");
  EXPECT_EQ(builder.GetResourceXMLString().GetUTF8String(),
            "<resources><string key=\"kTip\">a &lt; b &amp; &quot;c&quot;</string></resources>");
}

// No raw control character reaches the reader; tab and line feed survive as references.
TEST_F(QVStringDictionaryTest, BuilderEscapesControlCharacters) {
  // The escape \x01 ends at the "!", which is no hex digit. A raw line feed or tab could be
  // normalised by an XML reader, so they go out as &#xA; and &#x9;.
  dictionary.RegisterKeyValue("kQVTNOpPrjBtn", "Open\nProject\t\x01!");
  QVStringResourceXML builder(dictionary);
  builder.AddKeyValueItemToResourceXML("kQVTNOpPrjBtn");
  EXPECT_EQ(builder.GetResourceXMLString().GetUTF8String(),
            "<resources><string key=\"kQVTNOpPrjBtn\">Open&#xA;Project&#x9;&#x1;!</string>"
            "</resources>");
}

// UTF-8 cannot carry an unpaired surrogate: the text form refuses rather than store another
// text, and the old file stays; the binary form keeps the text as it is.
TEST_F(QVStringDictionaryTest, TextFormRefusesAnUnpairedSurrogate) {
  const auto file = TempDir() / "pack.txt";
  dictionary.RegisterKeyValue("kTitle", "Title");
  ASSERT_TRUE(dictionary.WriteToFile(QVPath(file), false));
  const std::string written = qvtest::ReadFileBytes(file);
  // 0xD83D is the first half of a surrogate pair and nothing follows it, so it stands for no
  // character.
  const QVString broken(std::u16string(u"half \xD83D"));
  dictionary.RegisterKeyValue("kBroken", broken);
  EXPECT_FALSE(dictionary.WriteToFile(QVPath(file), false));
  EXPECT_EQ(qvtest::ReadFileBytes(file), written);

  ASSERT_TRUE(dictionary.WriteToFile(QVPath(TempDir() / "pack.bin"), true));
  // A fresh dictionary, so the broken text can only have come from the file.
  QVStringDictionary loaded;
  ASSERT_TRUE(loaded.LoadFromFile(QVPath(TempDir() / "pack.bin")));
  EXPECT_EQ(loaded.GetKeyValue("kBroken"), broken);
}

// Adds the parameter through WithParamInterface because the base fixture already is a gtest Test;
// TestWithParam would bring in a second Test base.
class QVStringDictionaryFileTest : public QVStringDictionaryTest,
                                   public ::testing::WithParamInterface<bool> {};

// A language pack written in either form replaces the defaults when it is loaded, and the
// defaults registered afterwards do not undo it.
TEST_P(QVStringDictionaryFileTest, LanguagePackSurvivesRegistration) {
  const bool binary = GetParam();
  QVStringDictionary pack;
  pack.RegisterKeyValue("kQVTNErrorTitle", u"エラー");
  // Line feed, tab and backslash are the characters a line-based text form has to escape; both
  // forms must return them unchanged.
  pack.RegisterKeyValue("kMultiLine", "line1\nline2\ttab\\slash");
  const auto file = TempDir() / "ja_JP" / "ambrel.zdct";
  // The language folder is made here, so the test does not rely on WriteToFile to create it.
  std::filesystem::create_directories(file.parent_path());
  ASSERT_TRUE(pack.WriteToFile(QVPath(file), binary));

  ASSERT_TRUE(dictionary.LoadFromFile(QVPath(file)));
  QVStringResourceXML::FetchOrRegString(dictionary, nullptr, "kQVTNErrorTitle", "Error");
  // The pack lacks this key, so the default fills the gap, while the Japanese error title above
  // stays.
  QVStringResourceXML::FetchOrRegString(dictionary, nullptr, "kOnlyDefault", "Default");
  EXPECT_EQ(dictionary.GetKeyValue("kQVTNErrorTitle"), QVString(u"エラー"));
  EXPECT_EQ(dictionary.GetKeyValue("kMultiLine").GetUTF8String(), "line1\nline2\ttab\\slash");
  EXPECT_EQ(dictionary.GetKeyValue("kOnlyDefault").GetUTF8String(), "Default");
}

INSTANTIATE_TEST_SUITE_P(Forms, QVStringDictionaryFileTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "binary" : "text");
                         });

TEST_F(QVStringDictionaryTest, MalformedOrMissingFileChangesNothing) {
  dictionary.RegisterKeyValue("kKey", "kept");
  const auto broken = TempDir() / "broken.zdct";
  QVStringDictionary source;
  source.RegisterKeyValue("kKey", "replaced");
  ASSERT_TRUE(source.WriteToFile(QVPath(broken), true));
  std::string bytes = qvtest::ReadFileBytes(broken);
  // The start of the file is intact and the damage shows only near its end. The load therefore has
  // to read everything before it changes an entry, or kKey would already be lost when it fails.
  bytes.resize(bytes.size() - 3);  // cut into the last text
  qvtest::WriteFileBytes(broken, bytes);

  EXPECT_FALSE(dictionary.LoadFromFile(QVPath(broken)));
  qvtest::WriteFileBytes(broken, "not a dictionary");
  EXPECT_FALSE(dictionary.LoadFromFile(QVPath(broken)));
  EXPECT_FALSE(dictionary.LoadFromFile(QVPath(TempDir() / "missing.zdct")));
  EXPECT_EQ(dictionary.GetKeyValue("kKey").GetUTF8String(), "kept");
}

TEST_F(QVStringDictionaryTest, ProcessWideDictionaryCanBeDeletedAndMadeAgain) {
  IQVStringDictionary* global = QVStringDictionary::GetStringDictionary();
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(QVStringDictionary::GetStringDictionary(), global);
  global->RegisterKeyValue("kKey", "v");
  // The caller may delete the shared dictionary. The getter must then give null, neither the
  // dangling pointer nor a new object.
  delete global;
  EXPECT_EQ(QVStringDictionary::GetStringDictionary(), nullptr);
  // Only this call makes a new one, and it starts empty: nothing registered before the deletion
  // carries over.
  IQVStringDictionary* again = QVStringDictionary::CreateStringDictionary();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->GetKeyValue("kKey").IsEmpty());
}

}  // namespace
