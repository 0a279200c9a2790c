// Replaces several files of one folder as one change, for file sets whose readers need
// them to come from the same save. Each new content goes to a temporary file beside its
// target (the replacing stream's naming); Commit makes them durable, records their names
// in the set's commit file (itself replaced in one rename: the moment of commit), renames
// each over its target and removes the commit file. A process that ends before the commit
// file is in place leaves every old file; one that ends after it leaves a commit that
// CompletePending finishes, so the folder always reads as one set.
#pragma once

#include "IQVStream.h"
#include "QVPath.h"
#include "QVPublicExport.h"
#include "QVString.h"

#include <memory>
#include <vector>

class QVFileStream;

class QVPUBLIC_EXPORT QVFileSetReplace {
 public:
  // `commitFile` lies in the targets' folder; `targetNames` are the names (without
  // folder) of every file a set of this kind may hold. A commit an earlier set left is
  // finished first (CompletePending).
  QVFileSetReplace(const QVPath& commitFile, const std::vector<QVString>& targetNames);
  // Without a commit, every temporary file is removed and every target keeps its content.
  ~QVFileSetReplace();
  QVFileSetReplace(const QVFileSetReplace&) = delete;
  QVFileSetReplace& operator=(const QVFileSetReplace&) = delete;

  // The stream that writes the new content of `target`, one of the target names in the
  // commit file's folder; null when it is not one or cannot be opened. The set owns the
  // stream: write to it, never close it.
  IQVStream* Add(const QVPath& target);

  static constexpr int kAllInPlace = -1;
  // Puts the files in place in the order they were added. kAllInPlace on success, else the
  // index of the file that failed (a commit file that cannot be written counts as the
  // last file). A failure before the commit changes no target; one after it (a rename)
  // leaves the commit for CompletePending, and IsCommitted tells which.
  int Commit();
  bool IsCommitted() const { return m_committed; }

  // Finishes a commit that a set of `targetNames` recorded in `commitFile` and did not
  // finish: each recorded temporary file still present replaces its target, then the
  // commit file is removed. Names in the commit file that are not temporary names of
  // `targetNames` are ignored. True when no commit was pending or it was finished.
  static bool CompletePending(const QVPath& commitFile, const std::vector<QVString>& targetNames);

 private:
  struct Pending {
    std::unique_ptr<QVFileStream> stream;
    QVPath target;
    QVPath temporary;  // set once the stream handed it over
  };

  bool WriteCommitFile();
  void RemoveTemporaries();

  QVPath m_commitFile;
  QVPath m_folder;
  std::vector<QVString> m_targetNames;
  std::vector<Pending> m_pending;
  bool m_committed = false;
};
