// One kind of timed texts of the project (lower thirds, title texts or closed captions),
// ordered by start time, at most one per start.
#pragma once

#include "QVTNEntrySetOwner.h"
#include "QVTNGenericTextEntry.h"
#include "TenarecCoreExport.h"

class TENARECCORE_EXPORT QVTNGenericTextEntriesManager
    : public QVTNEntrySetOwner<QVTNGenericTextEntrySet> {
 public:
  QVTNGenericTextEntriesManager();
  virtual ~QVTNGenericTextEntriesManager();
  QVTNGenericTextEntriesManager(const QVTNGenericTextEntriesManager&) = delete;
  QVTNGenericTextEntriesManager& operator=(const QVTNGenericTextEntriesManager&) = delete;

  // Lower thirds, title texts (with their placement) and closed captions (with their
  // recording). An empty text list adds nothing; a duration of 0 or less is reported
  // (assertion) and adds nothing; an entry at a start that is taken is
  // not added, and when the duration is the same too that is a fault: "kQVErrorInternal".
  void Add(int startTimeMS, int durationMS, const std::vector<QVString>& texts);
  void Add(int startTimeMS, int durationMS, const std::vector<QVString>& texts,
           QVTNTextPosition position);
  void Add(int startTimeMS, int durationMS, const std::vector<QVString>& texts,
           int recordingNumber);
  // Removes the entry at `index` in start order; out of range: "kQVErrorInternal".
  void Delete(int index);

 private:
  void Insert(const QVTNGenericTextEntry& entry);
};
