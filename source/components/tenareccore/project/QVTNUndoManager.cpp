/*
 * Keeps a copy of the project manifest beside it, so that one step can be undone and redone.
 * Pushing replaces any earlier snapshot, so at most one is held. Popping swaps snapshot and
 * manifest, which makes a second pop the redo, unless the caller asks for none. The snapshot's
 * bytes can be read out and later taken back to carry the step through a reopen. When a step fails
 * the snapshot is given up, and the consistency check saves a new manifest if none is left.
 */
#include "tenareccore/project/QVTNUndoManager.h"

#include "CopyFileWithRetries.h"
#include "model/utils/detail/QVTNManifestWriting.h"
#include "tenareccore/IQVTNContext.h"
#include "tenareccore/project/QVTNProjectSaver.h"

#include "QVFile.h"
#include "QVFileUtil.h"

#include <fstream>

namespace {

const char kInternal[] = "kQVErrorInternal";
// Far above any manifest a talk makes; a snapshot past it is not carried through a reopen.
constexpr uint64_t kLargestSnapshotBytes = 256ull << 20;

void Copy(const QVFile& source, const QVFile& target, const char* condition) {
  if (!CopyFileWithRetries(source, target)) QVTN_ASSERT_THROW(condition, kInternal);
}

void DeleteIfPresent(const QVPath& path) {
  if (QVFileUtil::Exists(path)) QVFileUtil::DeleteFile(path);
}

}  // namespace

QVTNUndoManager::QVTNUndoManager(const IQVTNContext& context) : m_context(context) {}

QVTNUndoManager::~QVTNUndoManager() = default;

void QVTNUndoManager::PushState() {
  try {
    ClearState();
    // The list was just emptied, so the number is 0, the same name that RemoveLeftOvers and
    // TakeBackSnapshot use.
    const QVPath snapshot = SnapshotPath(m_snapshots.size());
    // A snapshot an earlier run left behind would make every copy below fail.
    DeleteIfPresent(snapshot);
    Copy(m_context.GetProjectManifestFile(), snapshot, "QVTNUndoManager::PushState, FileCopy");
    m_snapshots.push_back(QVFileUtil::GetFullPath(snapshot));
    CheckConsistency();
  } catch (...) {
    // Undo is lost, never the manifest.
    ClearState();
  }
}

void QVTNUndoManager::PopState(bool withoutRedo) {
  if (m_snapshots.empty()) return;
  try {
    const QVFile& manifest = m_context.GetProjectManifestFile();
    const QVFile temp(TempManifestPath());
    if (!withoutRedo) {
      if (m_snapshots.size() != 1) QVTN_ASSERT_THROW("m_snapshots.size() == 1", kInternal);
      // The current manifest is set aside first, because the next step deletes it.
      Copy(manifest, temp, "QVTNUndoManager::PopState, FileCopy(manifest, temp)");
    }
    // From here to the copy below there is no manifest. If that copy fails, ClearState runs
    // CheckConsistency, which saves one from the context.
    QVFileUtil::DeleteFile(manifest);
    const QVFile snapshot(m_snapshots.back());
    Copy(snapshot, manifest, "QVTNUndoManager::PopState, FileCopy(snapshot, manifest)");
    QVFileUtil::DeleteFile(snapshot);
    m_snapshots.pop_back();
    if (!withoutRedo) {
      // The replaced manifest takes over the snapshot's path, freed by the delete above, so the
      // next pop brings it back.
      Copy(temp, snapshot, "QVTNUndoManager::PopState, FileCopy(temp, snapshot)");
      QVFileUtil::DeleteFile(temp);
      m_snapshots.push_back(snapshot.GetPathString());
    }
    CheckConsistency();
  } catch (...) {
    ClearState();
  }
}

void QVTNUndoManager::ClearState() {
  while (!m_snapshots.empty()) {
    QVFileUtil::DeleteFile(QVPath(m_snapshots.back()));
    m_snapshots.pop_back();
  }
  CheckConsistency();
}

void QVTNUndoManager::RemoveLeftOvers() {
  // The files are deleted by name because the list knows nothing of those from an earlier run.
  // Unlike ClearState, this does not save a missing manifest.
  m_snapshots.clear();
  DeleteIfPresent(SnapshotPath(0));
  DeleteIfPresent(TempManifestPath());
}

std::string QVTNUndoManager::SnapshotBytes() const {
  std::string bytes;
  if (m_snapshots.empty()) return bytes;
  if (QVFileUtil::ReadWholeFile(QVPath(m_snapshots.back()), kLargestSnapshotBytes, bytes) !=
      QVFileUtil::WholeFile::kRead) {
    // An empty result means no snapshot, and TakeBackSnapshot ignores it.
    bytes.clear();
  }
  return bytes;
}

void QVTNUndoManager::TakeBackSnapshot(const std::string& bytes) {
  // Returning before ClearState leaves a snapshot already held in place.
  if (bytes.empty()) return;
  try {
    ClearState();
    const QVPath snapshot = SnapshotPath(0);
    DeleteIfPresent(snapshot);
    std::ofstream file(snapshot.GetFSPath(), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the last bytes, so the check below also catches a write that fails only
    // then, as well as a failed open.
    file.close();
    if (!file) {
      // A part written is no step to go back to.
      DeleteIfPresent(snapshot);
      return;
    }
    m_snapshots.push_back(QVFileUtil::GetFullPath(snapshot));
    CheckConsistency();
  } catch (...) {
    ClearState();
  }
}

void QVTNUndoManager::CheckConsistency() {
  while (!m_snapshots.empty() && !QVFileUtil::Exists(QVPath(m_snapshots.back()))) {
    m_snapshots.pop_back();
  }
  // Whatever failed above, the project must keep a manifest.
  if (!m_context.GetProjectManifestFile().Exists()) QVTNProjectSaver(m_context).Save();
  // Clearing this on each check keeps the name free for the next pop's copy.
  DeleteIfPresent(TempManifestPath());
}

QVPath QVTNUndoManager::SnapshotPath(size_t number) const {
  const QVFile& manifest = m_context.GetProjectManifestFile();
  QVString name = manifest.GetBaseFileName();
  // The number goes between base name and extension: "talk" and "xml" with 0 give "talk0.xml".
  name.AppendNumber(static_cast<int32_t>(number));
  name += ".";
  name += manifest.GetExtension();
  return QVFile(manifest.GetParent(), name).GetPath();
}

QVPath QVTNUndoManager::TempManifestPath() const {
  return QVFile(m_context.GetProjectManifestFile().GetParent(), "tempmanifest.xml").GetPath();
}
