// The trims of the project, ordered by start, and the trim the user has begun with the
// start marker and not yet ended.
#pragma once

#include "QVTNEntrySetOwner.h"
#include "QVTNTrimEntry.h"
#include "TenarecCoreExport.h"

#include <memory>
#include <vector>

class QVTNContext;

class TENARECCORE_EXPORT QVTNTrimsManager : public QVTNEntrySetOwner<QVTNTrimEntrySet> {
 public:
  explicit QVTNTrimsManager(QVTNContext& context);
  virtual ~QVTNTrimsManager();
  QVTNTrimsManager(const QVTNTrimsManager&) = delete;
  QVTNTrimsManager& operator=(const QVTNTrimsManager&) = delete;

  // Adds a trim, at least 500 ms long and confined to the recorded region (between the
  // branding clips), merged with a present trim less than 2000 ms away and with the trims
  // that range then overlaps. A negative start, or a range that confining leaves negative,
  // adds nothing.
  void Add(int startTimeMS, int durationMS);
  // Takes the trims as a project file stored them through the editor's rules: one shorter
  // than 500 ms that no end of the recorded region cut short is added again as Add adds it
  // (lengthened, and merged with a trim less than 2000 ms before it); the others stay as
  // they are, overlapping ones joined. The editor's own trims come out unchanged. Gives the
  // stored trims it lengthened, as they were stored.
  std::vector<QVTNTrimEntry> ApplyRulesToStored();
  // The shortest trim the editor makes, in ms.
  static int MinimumTrimMS();
  // Removes the trim starting at the time, if there is one.
  void Delete(int startTimeMS);
  // Which trim markers the editor enables at the playhead, and the trim they act on
  // (copied to `selected`, left alone when no trim is near).
  void GetStartEndMarkerEnabledAndSelectedEntry(int timeMS, bool& startMarkerEnabled,
                                                bool& endMarkerEnabled,
                                                QVTNTrimEntry* selected) const;

  // {start, -1} between the controller's trim start and end markers; null otherwise.
  std::unique_ptr<QVTNTrimEntry> pendingTrim;

 private:
  // Add's placing and merging, for a trim already confined to the recorded region.
  void AddWithinProject(int start, int duration);

  QVTNContext& m_context;
};
