// The default project and publish folders that building the preferences makes.
#include "tenareccore/model/preferences/QVTNApplicationPreferences.h"
#include "tenareccore/base/QVTNCoreStrings.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "TestHome.h"

#include "QVFaultInjection.h"
#include "QVStringDictionary.h"
#include "QVTNException.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Builds the preferences in a test home and looks at the two folders this makes under Documents.
// The core strings are registered before each test, and the two expected paths are kept for the
// checks. The publish folder's name begins with the whole name of the project folder, which
// matters when a fault is aimed at one of them by text.
class ApplicationPreferencesFoldersTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    QVTNCoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
    m_projects = DocumentsDir() / "My Orvane Dolvera Video Projects";
    m_published = DocumentsDir() / "My Orvane Dolvera Video Projects Published";
  }

  int FolderCreations() const {
    int count = 0;
    for (const QVFaultCall& call : QVFaultInjection::CallsForTesting()) {
      count += call.operation == QVFaultOperation::kCreateDirectory;
    }
    return count;
  }

  fs::path m_projects;
  fs::path m_published;
};

TEST_F(ApplicationPreferencesFoldersTest, CreatesBothFoldersWithMissingParents) {
  // With Documents itself gone, the constructor has to make the parent as well as the two folders.
  fs::remove_all(DocumentsDir());
  const QVTNApplicationPreferences preferences;
  EXPECT_TRUE(fs::is_directory(m_projects));
  EXPECT_TRUE(fs::is_directory(m_published));
  EXPECT_EQ(preferences.m_projectBasePath.GetUTF8String(), m_projects.string());
  EXPECT_EQ(preferences.m_publishBasePath.GetUTF8String(), m_published.string());
}

TEST_F(ApplicationPreferencesFoldersTest, ExistingFoldersAreUsedUnchanged) {
  fs::create_directories(m_projects / "talk");
  fs::create_directories(m_published);
  // Recording starts after the folders are in place, so the count below is about the constructor's
  // own calls.
  QVFaultInjection::RecordCallsForTesting(true);
  const QVTNApplicationPreferences preferences;
  EXPECT_EQ(FolderCreations(), 0);
  EXPECT_TRUE(fs::is_directory(m_projects / "talk"));
}

TEST_F(ApplicationPreferencesFoldersTest, ProjectFolderThatCannotBeMadeRaisesItsKey) {
  qvtest::AssertRecorder asserts;
  QVFaultInjection::FailForTesting(QVFaultOperation::kCreateDirectory, -1,
                                   "My Orvane Dolvera Video Projects");
  QV_EXPECT_KEY(QVTNApplicationPreferences preferences, "kQVTNMyProjectsFolderCreateError");
  EXPECT_TRUE(asserts.Saw("QVFileUtil::CreateDirectory( m_projectBasePath, true )"));
}

TEST_F(ApplicationPreferencesFoldersTest, PublishFolderThatCannotBeMadeRaisesItsKey) {
  qvtest::AssertRecorder asserts;
  // This word occurs in the publish folder's name but not in the project folder's, so the project
  // folder is still made and stays after the error.
  QVFaultInjection::FailForTesting(QVFaultOperation::kCreateDirectory, -1, "Published");
  QV_EXPECT_KEY(QVTNApplicationPreferences preferences, "kQVTNMyPublishFolderCreateError");
  EXPECT_TRUE(fs::is_directory(m_projects));
  EXPECT_EQ(asserts.Count(), 1u);
}

TEST_F(ApplicationPreferencesFoldersTest, AFileInThePlaceOfTheFolderIsAnError) {
  // An output stream makes no folders, so Documents must exist before a plain file can take the
  // project folder's name.
  fs::create_directories(DocumentsDir());
  { std::ofstream(m_projects) << "not a folder"; }
  qvtest::AssertRecorder asserts;
  QV_EXPECT_KEY(QVTNApplicationPreferences preferences, "kQVTNMyProjectsFolderCreateError");
}

}  // namespace
