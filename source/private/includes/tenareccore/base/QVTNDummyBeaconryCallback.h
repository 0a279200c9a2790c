// The usage-analytics sink of a context built without a controller: every event is dropped.
#pragma once

#include "tenareccore/IQVBeaconryCallback.h"
#include "TenarecCoreExport.h"

class TENARECCORE_EXPORT QVTNDummyBeaconryCallback : public IQVBeaconryCallback {
 public:
  QVTNDummyBeaconryCallback() = default;
  virtual ~QVTNDummyBeaconryCallback() = default;

  void ShowOptIn(void* window) override;
  void LogEvent(const char* category, const char* name, const char* value) override;
  void LogEventGroup(const char* groupName, const char* category, const char* name,
                     const EventPairs& pairs) override;
};
