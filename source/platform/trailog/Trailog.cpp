/*
 * Keeps usage events and data groups in memory and writes each call to the log as one line. A call
 * builds its line first, then checks its arguments, and records the line with the outcome, so
 * refused calls are kept too. A group has to be made before pairs can be added to it, and under
 * the same handle. One mutex guards the lines, the group table and the id counter.
 */
#include "Trailog.h"

#include "QVLogger.h"

#include <map>
#include <mutex>

namespace {

// Usage events come from the user-interface thread and from workers alike.
std::mutex gMutex;
std::vector<std::string> gCalls;
std::map<int32_t, void*> gGroupHandles;  // group id -> the handle it was made under
int32_t gLastGroupID = 0;

// Building a std::string from a null pointer is undefined, so texts that may be null pass through
// here.
std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }

// The caller holds gMutex, which is not recursive, so this must not lock it again.
void Record(const std::string& line) {
  gCalls.push_back(line);
  QV_LOG("Trailog: %s", line.c_str());
}

}  // namespace

int UTLogEvent(void* handle, const char* category, const char* name, const char* value,
               const void* extra, int extraSize) {
  std::lock_guard<std::mutex> lock(gMutex);
  std::string line = "UTLogEvent(" + Text(category) + "|" + Text(name) + "|" + Text(value);
  // Only the size of the attached data is kept, not its bytes.
  if (extra != nullptr && extraSize > 0) {
    line += "|" + std::to_string(extraSize) + " bytes";
  }
  line += ")";
  if (handle == nullptr || category == nullptr) {
    Record(line + " -> invalid");
    return UT_ERROR_INVALID_ARGUMENT;
  }
  Record(line);
  return UT_OK;
}

int UTNewDataGroup(void* handle, const char* name, const char* kind, const char* title,
                   int32_t* groupID, int, int) {
  std::lock_guard<std::mutex> lock(gMutex);
  const std::string line =
      "UTNewDataGroup(" + Text(name) + "|" + Text(kind) + "|" + Text(title) + ")";
  if (handle == nullptr || groupID == nullptr) {
    Record(line + " -> invalid");
    return UT_ERROR_INVALID_ARGUMENT;
  }
  *groupID = ++gLastGroupID;
  gGroupHandles[*groupID] = handle;
  Record(line + " -> " + std::to_string(*groupID));
  return UT_OK;
}

int UTAddToGroup(void* handle, int32_t groupID, const char* name, const char* value) {
  std::lock_guard<std::mutex> lock(gMutex);
  const std::string line =
      "UTAddToGroup(" + std::to_string(groupID) + "|" + Text(name) + "=" + Text(value) + ")";
  // An id made under another handle gets the same answer as an id never given out.
  const auto group = gGroupHandles.find(groupID);
  if (group == gGroupHandles.end() || group->second != handle) {
    Record(line + " -> unknown group");
    return UT_ERROR_UNKNOWN_GROUP;
  }
  if (name == nullptr || value == nullptr) {
    Record(line + " -> invalid");
    return UT_ERROR_INVALID_ARGUMENT;
  }
  Record(line);
  return UT_OK;
}

std::vector<std::string> TrailogCallsForTesting() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gCalls;
}

void TrailogResetForTesting() {
  std::lock_guard<std::mutex> lock(gMutex);
  gCalls.clear();
  gGroupHandles.clear();
  gLastGroupID = 0;
}
