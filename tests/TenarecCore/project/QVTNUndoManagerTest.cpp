// The undo manager: one snapshot of the project manifest beside it, swapped with the
// manifest on undo, and a project that keeps its manifest whatever fails.
#include "tenareccore/project/QVTNProjectLoader.h"
#include "tenareccore/project/QVTNProjectSaver.h"
#include "tenareccore/project/QVTNUndoManager.h"

#include "AssertRecorder.h"
#include "../QVTNProjectFixture.h"
#include "TempFiles.h"

#include "QVFaultInjection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Edits a saved project and checks how the undo manager moves bytes between the manifest and its
// snapshot file. The order is push, edit and save, then pop: the push copies the manifest as it is
// on disk, so it has to come before the save it should undo. The tests compare whole file
// contents, and the last ones take away the snapshot or make the copy fail.
class QVTNUndoManagerTest : public qvtest::ProjectTest {
 protected:
  // The base class must run first, as the steps below use its context. The save then puts a
  // manifest without trims on disk for the first push to copy.
  void SetUp() override {
    ProjectTest::SetUp();
    AddClip(0, 10000, kClipTypeRecording, 1);
    m_context->SetProjectDuration(10000);  // the trims lie inside the talk
    SaveWithTrims({});
    m_undo = std::make_unique<QVTNUndoManager>(*m_context);
  }

  // Saves the project with these trims, as the controller does after an edit.
  std::string SaveWithTrims(QVTNTrimEntrySet trims) {
    // Replaces the whole set of trims rather than adding to it, and hands ownership of the new set
    // to the manager.
    m_context->GetTrimsManager().SetEntries(std::make_unique<QVTNTrimEntrySet>(std::move(trims)));
    QVTNProjectSaver(*m_context).Save();
    return Manifest();
  }

  std::string Manifest() const { return qvtest::ReadFileBytes(InProject("tnmanifest.xml")); }
  std::string Snapshot() const { return qvtest::ReadFileBytes(InProject("tnmanifest0.xml")); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(InProject(name)); }

  // Held by pointer so that it can be created after the first save and destroyed in the middle of
  // a test.
  std::unique_ptr<QVTNUndoManager> m_undo;
};

TEST_F(QVTNUndoManagerTest, UndoAndRedoAlternate) {
  const std::string before = Manifest();
  m_undo->PushState();
  EXPECT_EQ(Snapshot(), before);
  ASSERT_EQ(m_undo->GetSnapshots().size(), 1u);
  EXPECT_EQ(m_undo->GetSnapshots()[0], QVString(InProject("tnmanifest0.xml").string()));
  const std::string after = SaveWithTrims({{1000, 500}});
  // If the edit had not changed the manifest, the swaps below would pass without proving anything.
  ASSERT_NE(after, before);

  // With false the two files trade places, so the state just undone becomes the snapshot and the
  // next pop works as a redo.
  m_undo->PopState(false);
  EXPECT_EQ(Manifest(), before);
  EXPECT_EQ(Snapshot(), after);
  m_undo->PopState(false);
  EXPECT_EQ(Manifest(), after);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(Exists("tempmanifest.xml"));
}

TEST_F(QVTNUndoManagerTest, PopWithoutRedoLeavesNoSnapshot) {
  const std::string before = Manifest();
  m_undo->PushState();
  SaveWithTrims({{1000, 500}});
  // With true the undone state is dropped: the manifest goes back, and both the file and its entry
  // in the list are gone.
  m_undo->PopState(true);
  EXPECT_EQ(Manifest(), before);
  EXPECT_FALSE(Exists("tnmanifest0.xml"));
  EXPECT_TRUE(m_undo->GetSnapshots().empty());
}

TEST_F(QVTNUndoManagerTest, PopWithoutSnapshotChangesNothing) {
  const std::vector<std::string> files = ProjectFiles();
  const std::string manifest = Manifest();
  // Nothing was pushed, so the pop must neither touch the manifest nor create a file.
  m_undo->PopState(false);
  EXPECT_EQ(ProjectFiles(), files);
  EXPECT_EQ(Manifest(), manifest);
}

TEST_F(QVTNUndoManagerTest, ClearStateDeletesTheSnapshot) {
  m_undo->PushState();
  ASSERT_TRUE(Exists("tnmanifest0.xml"));
  m_undo->ClearState();
  EXPECT_FALSE(Exists("tnmanifest0.xml"));
  EXPECT_TRUE(m_undo->GetSnapshots().empty());
  // The destructor leaves a snapshot on disk.
  m_undo->PushState();
  // Destroying the manager differs from ClearState, which deletes the file.
  m_undo.reset();
  EXPECT_TRUE(Exists("tnmanifest0.xml"));
}

TEST_F(QVTNUndoManagerTest, StaleFilesOfAnEarlierRunDoNotStopUndo) {
  // Occupies both names the manager uses, so its copies have to cope with files that already
  // exist.
  qvtest::WriteFileBytes(InProject("tnmanifest0.xml"), "left by an earlier run");
  qvtest::WriteFileBytes(InProject("tempmanifest.xml"), "left by an earlier run");
  const std::string before = Manifest();
  m_undo->PushState();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_FALSE(Exists("tempmanifest.xml"));
  SaveWithTrims({{1000, 500}});
  m_undo->PopState(false);
  EXPECT_EQ(Manifest(), before);
}

TEST_F(QVTNUndoManagerTest, LostSnapshotUndoesNothingAndRewritesTheManifest) {
  m_undo->PushState();
  SaveWithTrims({{1000, 500}});
  // Removed behind the manager's back: it still lists the snapshot, and the pop finds out only
  // when it copies.
  std::filesystem::remove(InProject("tnmanifest0.xml"));

  qvtest::AssertRecorder asserts;
  m_undo->PopState(false);
  EXPECT_GT(asserts.Count(), 0u);
  EXPECT_TRUE(m_undo->GetSnapshots().empty());
  // The manifest was deleted before the copy failed; it is written anew from memory.
  QVTNProjectLoader loader(*m_context);
  loader.Load();
  QVTNTrimEntrySet trims;
  loader.ReadTrims(trims);
  // The trim saved after the push is still there, so the edit was kept and not undone.
  EXPECT_EQ(trims, QVTNTrimEntrySet({{1000, 500}}));
  EXPECT_FALSE(Exists("tempmanifest.xml"));
}

TEST_F(QVTNUndoManagerTest, FailedCopyLosesUndoButNotTheManifest) {
  const std::string manifest = Manifest();
  // Five failures use up every attempt of one push, so it gives up and lists no snapshot.
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileCopy, 5);
  qvtest::AssertRecorder asserts;
  m_undo->PushState();
  EXPECT_TRUE(asserts.Saw("QVTNUndoManager::PushState, FileCopy"));
  EXPECT_TRUE(m_undo->GetSnapshots().empty());
  EXPECT_FALSE(Exists("tnmanifest0.xml"));
  EXPECT_EQ(Manifest(), manifest);
  // Four failures are retried away.
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileCopy, 4);
  // The same manager works again after a failed push; here the fifth attempt succeeds.
  m_undo->PushState();
  EXPECT_EQ(Snapshot(), manifest);
}

}  // namespace
