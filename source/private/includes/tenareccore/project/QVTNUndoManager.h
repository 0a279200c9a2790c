// One level of undo and redo for the editing commands, kept as a copy of the project
// manifest beside it ("tnmanifest0.xml"). Owned by the controller; never reads the
// manifest's content, only copies and deletes files.
#pragma once

#include "TenarecCoreExport.h"

#include "QVPath.h"
#include "QVString.h"

#include <deque>
#include <string>

class IQVTNContext;

class TENARECCORE_EXPORT QVTNUndoManager {
 public:
  explicit QVTNUndoManager(const IQVTNContext& context);
  // Leaves any snapshot file on disk.
  virtual ~QVTNUndoManager();
  QVTNUndoManager(const QVTNUndoManager&) = delete;
  QVTNUndoManager& operator=(const QVTNUndoManager&) = delete;

  // Replaces any snapshot with a fresh copy of the manifest.
  void PushState();
  // Restores the manifest from the snapshot; unless `withoutRedo`, the replaced manifest
  // becomes the new snapshot, so undo and redo alternate. Without a snapshot: nothing.
  void PopState(bool withoutRedo);
  // Deletes every snapshot file.
  void ClearState();
  // For a project just opened, which has nothing to undo: forgets any snapshot and removes
  // the snapshot and swap files that a run ended while the project was open (killed, or a
  // power cut) left beside its manifest.
  void RemoveLeftOvers();
  // The manifest the snapshot holds, for the same project opened again to take back
  // (TakeBackSnapshot): an open removes a snapshot it finds as one a killed run left. Empty
  // without a snapshot, or where it no longer reads.
  std::string SnapshotBytes() const;
  // After the open of the project `bytes` came from: they become its snapshot again, as a
  // push would have left them. Nothing for empty bytes; on a failure undo is lost, never
  // the manifest.
  void TakeBackSnapshot(const std::string& bytes);

  // Full paths of the snapshots held, oldest first.
  const std::deque<QVString>& GetSnapshots() const { return m_snapshots; }

 private:
  // Drops snapshots whose files are gone, writes the manifest anew from the project in
  // memory when it is missing, and deletes a left-over swap file.
  void CheckConsistency();
  QVPath SnapshotPath(size_t number) const;
  QVPath TempManifestPath() const;

  const IQVTNContext& m_context;
  std::deque<QVString> m_snapshots;
};
