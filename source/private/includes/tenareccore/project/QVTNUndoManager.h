// One level of undo and redo for the editing commands, kept as a copy of the project
// manifest beside it ("tnmanifest0.xml"). Owned by the controller; never reads the
// manifest's content, only copies and deletes files.
#pragma once

#include "TenarecCoreExport.h"

#include "QVPath.h"
#include "QVString.h"

#include <deque>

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
