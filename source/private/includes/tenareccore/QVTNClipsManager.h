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

 private:
  QVTNContext& m_context;
  QVTNClipEntryList m_entries;
};
