// A project save is one save: a process that ends at any moment of QVTNProjectSaver::Save
// leaves a folder that loads as the last completed save or the one being written, never
// the clips of one with the duration of the other; opening it removes what the save left.
#include "tenareccore/project/QVTNProjectLoader.h"
#include "tenareccore/project/QVTNProjectMediaLoader.h"
#include "tenareccore/project/QVTNProjectSaver.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "../QVTNProjectFixture.h"
#include "TempFiles.h"

#include "QVFaultInjection.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kBaseMS = 1000;
constexpr int kDiedExit = 3;
constexpr int kFailedExit = 4;

class QVTNProjectSaveCrashTest : public qvtest::ProjectTest {
 protected:
  // Save number `k` has the duration kBaseMS + k and one clip ending there, in both media
  // manifests, so a mix of two saves shows as unequal numbers.
  void SetSave(int k) {
    m_context->SetProjectDuration(static_cast<unsigned>(kBaseMS + k));
    m_context->GetClipsManager().GetEntries().clear();
    AddClip(0, kBaseMS + k, kClipTypeRecording, 1);
  }

  // Opens the project as a new context does and returns the save it holds; a test
  // failure when its files come from different saves.
  int LoadedSave() {
    std::unique_ptr<QVTNContext> context = MakeProjectContext();
    context->SetHasPresentation(true);
    context->SetHasPresenter(true);
    QVTNProjectLoader loader(*context);
    loader.Load();
    int duration = -1;
    QVTNUtils::ReadXMLNamedAttribute(loader.GetAttributes(), "duration", duration);
    std::vector<int> saves = {duration - kBaseMS};
    for (const QVFile* file : {&context->GetPresentationFile(), &context->GetPresenterFile()}) {
      QVTNClipEntryList clips;
      QVTNProjectMediaLoader media(*context);
      media.Load(*file);
      media.ReadClips(clips);
      saves.push_back(clips.size() == 1 ? clips.front().videoTimeToMS - kBaseMS : -1);
    }
    EXPECT_EQ(saves, std::vector<int>(3, saves[0])) << "manifest, presentation, presenter";
    return saves[0];
  }

  const std::vector<std::string> kProjectFiles = {"presentation_video.xml",
                                                  "presenter_video.xml", "tnmanifest.xml"};
};

// Every moment of a save: a child process ends just before its n-th file operation in the
// project folder, for n = 1, 2, ... until one completes the save.
TEST_F(QVTNProjectSaveCrashTest, SaveEndedBeforeAnyFileOperationLoadsAsOneSave) {
  SetSave(0);
  QVTNProjectSaver(*m_context).Save();
  bool sawOld = false;
  bool sawNew = false;
  for (int call = 1; call < 200; ++call) {
    SCOPED_TRACE("process ended at file operation " + std::to_string(call));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetSave(1);
      QVFaultInjection::ExitAtCallForTesting(call, kDiedExit, ProjectDir().string());
      try {
        QVTNProjectSaver(*m_context).Save();
      } catch (...) {
        ::_exit(kFailedExit);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    ASSERT_TRUE(code == 0 || code == kDiedExit) << "exit code " << code;
    const int loaded = LoadedSave();
    EXPECT_TRUE(loaded == 0 || loaded == 1) << loaded;
    EXPECT_FALSE(sawNew && loaded == 0) << "a committed save came undone";
    (loaded == 0 ? sawOld : sawNew) = true;
    EXPECT_EQ(ProjectFiles(), kProjectFiles) << "opening removes what the save left";
    if (code == 0) {
      EXPECT_EQ(loaded, 1);
      break;
    }
    if (loaded == 1) QVTNProjectSaver(*m_context).Save();  // back to save 0
  }
  EXPECT_TRUE(sawOld && sawNew);
}

// The same with real kills: a child saves in a loop, reporting each completed save, and
// is killed at whatever point of a later save it has reached.
TEST_F(QVTNProjectSaveCrashTest, SaveKilledAtARandomMomentLoadsAsOneSave) {
  SetSave(0);
  QVTNProjectSaver(*m_context).Save();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int reports[2];
    ASSERT_EQ(::pipe(reports), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(reports[0]);
      for (int k = 1; k < 100000; ++k) {
        SetSave(k);
        try {
          QVTNProjectSaver(*m_context).Save();
        } catch (...) {
          ::_exit(kFailedExit);
        }
        const char done = 1;
        if (::write(reports[1], &done, 1) != 1) ::_exit(kFailedExit);
      }
      ::_exit(0);
    }
    ::close(reports[1]);
    const int completed = 1 + round % 3;
    for (int i = 0; i < completed; ++i) {
      char done = 0;
      ASSERT_EQ(::read(reports[0], &done, 1), 1);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(reports[0]);
    EXPECT_GE(LoadedSave(), completed);
    EXPECT_EQ(ProjectFiles(), kProjectFiles);
  }
}

// What a save ended before its commit leaves is removed at the next open, and nothing
// else: a user's file with a similar name stays.
TEST_F(QVTNProjectSaveCrashTest, OpeningRemovesOnlyTheSavesOwnTemporaryFiles) {
  SetSave(0);
  QVTNProjectSaver(*m_context).Save();
  for (const char* name : {".tnmanifest.xml.tmp123", ".presentation_video.xml.tmp4",
                           ".presenter_video.xml.tmp99", "..tnmanifest.commit.tmp5",
                           ".tnmanifest.xml.tmpbackup", "notes.tmp1", "tnmanifest0.xml"}) {
    qvtest::WriteFileBytes(InProject(name), "x");
  }
  EXPECT_EQ(LoadedSave(), 0);
  EXPECT_EQ(ProjectFiles(),
            (std::vector<std::string>{".tnmanifest.xml.tmpbackup", "notes.tmp1",
                                      "presentation_video.xml", "presenter_video.xml",
                                      "tnmanifest.xml", "tnmanifest0.xml"}));
}

}  // namespace
