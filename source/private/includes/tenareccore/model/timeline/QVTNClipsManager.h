// The clips of the project timeline: begin branding, the recordings in timeline order,
// end branding. Adding, resizing and removing a clip moves the other timeline entries
// through the context.
#pragma once

#include "QVTNClipEntry.h"
#include "TenarecCoreExport.h"

class QVTNContext;

class TENARECCORE_EXPORT QVTNClipsManager {
 public:
  explicit QVTNClipsManager(QVTNContext& context);
  virtual ~QVTNClipsManager();
  QVTNClipsManager(const QVTNClipsManager&) = delete;
  QVTNClipsManager& operator=(const QVTNClipsManager&) = delete;

  const QVTNClipEntryList& GetEntries() const { return m_entries; }
  QVTNClipEntryList& GetEntries() { return m_entries; }

  // Adds a clip of `lengthMS`: a begin-branding clip first, an end-branding clip last
  // (recording number and time are not used for them), any other at timeline time
  // `timeMS`, splitting the recording clip it falls into. The timeline entries behind the
  // new clip move by its length. Splitting a branding clip raises "kQVErrorInternal" and
  // changes nothing.
  void Add(int lengthMS, QVTNClipType type, int recordingNumber, int timeMS);
  // Resizes or removes a branding clip and moves the entries behind it; another clip
  // raises "kQVErrorInternal".
  void Update(QVTNClipEntryList::iterator clip, int newLengthMS);
  void Remove(QVTNClipEntryList::iterator clip);

 private:
  QVTNContext& m_context;
  QVTNClipEntryList m_entries;
};
