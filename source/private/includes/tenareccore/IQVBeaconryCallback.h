// The usage-analytics sink. The implementation drops events while analytics are off and
// never raises; callers rely on nothing it returns.
#pragma once

#include <utility>
#include <vector>

class IQVBeaconryCallback {
 public:
  // Name/value pairs of an event group; a pair with a null value is skipped, a null name
  // ends the group.
  using EventPairs = std::vector<std::pair<const char*, const char*>>;

  virtual void ShowOptIn(void* window) = 0;
  // Three UTF-8 texts.
  virtual void LogEvent(const char* category, const char* name, const char* value) = 0;
  virtual void LogEventGroup(const char* groupName, const char* category, const char* name,
                             const EventPairs& pairs) = 0;

 protected:
  ~IQVBeaconryCallback() = default;
};
