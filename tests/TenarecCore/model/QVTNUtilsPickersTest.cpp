#include "tenareccore/model/QVTNUtils.h"

#include "AssertRecorder.h"
#include "TestEnvironment.h"
#include "TestHome.h"

#include "QVStringDictionary.h"

#include "QVWin32Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

[[maybe_unused]] const bool kPickerResetRegistered =
    (qvtest::AddStateReset([] { QVTNUtils::ResetPickersForTesting(); }), true);

class PickerTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    IQVStringDictionary& dictionary = *QVStringDictionary::GetStringDictionary();
    dictionary.RegisterKeyValue("kQVTNWrongProject", "Not a project folder");
    dictionary.RegisterKeyValue("kQVTNErrorTitle", "Error");
  }

  std::filesystem::path MakeFolder(const std::string& name, bool project) {
    const std::filesystem::path folder = DocumentsDir() / name;
    std::filesystem::create_directories(folder);
    if (project) {
      std::ofstream(folder / "tnmanifest.xml") << "<project/>";
    }
    return folder;
  }

  static bool MessageBoxShown() {
    const std::vector<std::string> log = QVWin32CallLogForTesting();
    return std::any_of(log.begin(), log.end(), [](const std::string& line) {
      return line.rfind("MessageBoxW(Error, Not a project folder, 0x00000010)", 0) == 0;
    });
  }
};

TEST_F(PickerTest, WithoutAnAnswerThePickersAreCancelled) {
  EXPECT_EQ(QVTNUtils::BrowseForFolder(nullptr, "/home/ada", "Open", "{x}"), QVString());
  EXPECT_EQ(QVTNUtils::BrowseForFile(nullptr, "/home/ada", "Logo", QVTNResourceTypeImage),
            QVString());
  EXPECT_EQ(QVTNUtils::PickerCallsForTesting(),
            (std::vector<std::string>{
                "BrowseForFolder(/home/ada|Open|{x})",
                "BrowseForFile(/home/ada|Logo|Images (*.bmp;*.gif;*.jpeg;*.jpg;*.png))"}));
}

TEST_F(PickerTest, AnAnswerIsGivenOnceAndEachTypeListsItsFiles) {
  QVTNUtils::SetPickerAnswerForTesting(QVString("/media/intro.mp4"));
  EXPECT_EQ(QVTNUtils::BrowseForFile(nullptr, "", "Intro", QVTNResourceTypeVideo),
            QVString("/media/intro.mp4"));
  EXPECT_EQ(QVTNUtils::BrowseForFile(nullptr, "", "Intro", QVTNResourceTypeVideo), QVString());

  qvtest::AssertRecorder asserts;
  QVTNUtils::SetPickerAnswerForTesting(QVString("/media/notes.txt"));
  EXPECT_EQ(QVTNUtils::BrowseForFile(nullptr, "", "Any", static_cast<QVTNResourceType>(2)),
            QVString("/media/notes.txt"));
  EXPECT_TRUE(asserts.Saw("Unknown resource type"));
  EXPECT_EQ(QVTNUtils::PickerCallsForTesting().back(), "BrowseForFile(|Any|)");
}

TEST_F(PickerTest, OpenProjectPickerTakesOnlyAProjectFolder) {
  const std::filesystem::path project = MakeFolder("Talk", true);
  const std::filesystem::path plain = MakeFolder("Holiday", false);

  QVTNUtils::SetPickerAnswerForTesting(QVString(project.string()));
  EXPECT_EQ(QVTNUtils::BrowseForFolder(nullptr, "", "Open", QVTNUtils::kOpenProjectDialogGuid),
            QVString(project.string()));
  EXPECT_FALSE(MessageBoxShown());

  QVTNUtils::SetPickerAnswerForTesting(QVString(plain.string()));
  EXPECT_EQ(QVTNUtils::BrowseForFolder(nullptr, "", "Open", QVTNUtils::kOpenProjectDialogGuid),
            QVString());
  EXPECT_TRUE(MessageBoxShown());

  // Any other picker of folders takes any folder.
  QVTNUtils::SetPickerAnswerForTesting(QVString(plain.string()));
  EXPECT_EQ(QVTNUtils::BrowseForFolder(nullptr, "", "Save to",
                                       "{0b3c0d7e-0000-0000-0000-000000000001}"),
            QVString(plain.string()));
}

}  // namespace
