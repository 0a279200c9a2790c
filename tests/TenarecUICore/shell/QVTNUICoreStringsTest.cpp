// The UI core's string table and the registration of every table of English texts.
#include "shell/QVTNUICoreStrings.h"

#include "TestHome.h"

#include "IQVStringDictionary.h"
#include "QVStringDictionary.h"
#include "QVStringResourceXML.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

class UICoreStringsTest : public qvtest::TestHome {
 protected:
  // Needs a living dictionary: once QVTNDestroyApplicationStrings has run, the pointer is null and
  // neither helper may be used.
  static IQVStringDictionary& Dictionary() { return *QVStringDictionary::GetStringDictionary(); }
  static std::string Text(const char* key) { return Dictionary().GetKeyValue(key).GetUTF8String(); }
};

// The table has 272 rows but 271 different keys, because kQVTNMedium stands in it twice. Both rows
// carry the same text, so it makes no difference which one is registered. A new row changes the
// counts here and in the next test.
TEST_F(UICoreStringsTest, TheTableHoldsItsRowsInOrderEachWithAText) {
  size_t count = 0;
  const QVTNUICoreString* table = QVTNUICoreStringTable(&count);
  ASSERT_EQ(count, 272u);
  EXPECT_STREQ(table[0].key, "kQVTNOrvane");
  // Counted from the end: with 272 rows this is index 263.
  EXPECT_STREQ(table[count - 9].key, "kAnnotationTrigger");
  std::set<std::string> keys;
  int mediums = 0;
  for (size_t i = 0; i < count; ++i) {
    keys.insert(table[i].key);
    EXPECT_EQ(table[i].key[0], 'k') << i;
    EXPECT_STRNE(table[i].text, "") << table[i].key;
    if (std::string(table[i].key) == "kQVTNMedium") {
      ++mediums;
      EXPECT_STREQ(table[i].text, "Medium");
    }
  }
  EXPECT_EQ(keys.size(), 271u);
  EXPECT_EQ(mediums, 2);
}

TEST_F(UICoreStringsTest, RegisteredTextsAreTheEnglishOnesAndASecondRegistrationChangesNone) {
  QVStringResourceXML builder(Dictionary());
  QVTNUICoreRegisterStrings(Dictionary(), &builder);
  // One fewer than the rows, as the repeated key counts once.
  EXPECT_EQ(builder.GetItemCount(), 271u);
  EXPECT_EQ(Text("kQVTNSaveFileError"), "Unable to save the file");
  EXPECT_EQ(Text("kQVTNDiagModePrompt"),
            "The application is now in Diagnostic Mode. This will make the application slower "
            "and is not recommended for regular use. \t\t\n\nUse this mode only for reporting "
            "any bugs to Orvane. \n\nDo you want to continue ?");
  EXPECT_EQ(Text("kQVTNMedium"), "Medium");

  // An explicit RegisterKeyValue replaces the English text, while the table's registration only
  // fills in missing keys. That lets texts set beforehand win. The null builder shows that the XML
  // part can be left out.
  Dictionary().RegisterKeyValue("kQVTNDvAppName", "Reelmaker");
  QVTNUICoreRegisterStrings(Dictionary(), nullptr);
  EXPECT_EQ(Text("kQVTNDvAppName"), "Reelmaker") << "a text already there stays";
  EXPECT_EQ(Text("kQVTNWyTitle"), "Orvane Dolvera Reelmaker");
}

// Lives outside the test because the lambda that counts captures nothing.
int gShareDialogCalls = 0;

TEST_F(UICoreStringsTest, AllTablesAreRegisteredWithTheShareDialogsLast) {
  gShareDialogCalls = 0;
  const QVTNRegisterStringsFunction previous = QVTNSetShareDialogRegisterStrings([] {
    ++gShareDialogCalls;
    // The two other tables are in already.
    EXPECT_TRUE(QVStringDictionary::GetStringDictionary()->HasKey("kAnnotationTrigger"));
    EXPECT_TRUE(QVStringDictionary::GetStringDictionary()->HasKey("kQVTNEndRecording"));
  });
  QVTNRegisterAllApplicationStrings();
  QVTNSetShareDialogRegisterStrings(previous);
  EXPECT_EQ(gShareDialogCalls, 1);
  EXPECT_EQ(Text("kQVTNPauseRecording"), "Pause Recording");
  EXPECT_FALSE(QVStringDictionary::GetStringDictionary()->HasKey("kQVSSErrorLogin"));
  QVTNRegisterAllApplicationStrings();
  EXPECT_TRUE(QVStringDictionary::GetStringDictionary()->HasKey("kQVSSErrorLogin"))
      << "by default the share dialog's own table is registered";

  QVTNDestroyApplicationStrings();
  EXPECT_EQ(QVStringDictionary::GetStringDictionary(), nullptr);
  QVTNDestroyApplicationStrings();  // none left: nothing happens
}

}  // namespace
