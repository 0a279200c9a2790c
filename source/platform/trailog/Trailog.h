// The usage-event library: single events and data groups of name-value pairs, written under
// the log handle the usage-statistics client hands out. Texts are UTF-8. Every call is kept
// (for tests) and written to the process log as one line.
#pragma once

#include "TrailogExport.h"

#include <cstdint>
#include <string>
#include <vector>

// Results of the three calls.
constexpr int UT_OK = 0;
constexpr int UT_ERROR_INVALID_ARGUMENT = 1;
constexpr int UT_ERROR_UNKNOWN_GROUP = 2;

// One event: category, name and value; `extra` (`extraSize` bytes) is attached data, which
// nothing of the system sends. No handle or no category: UT_ERROR_INVALID_ARGUMENT.
TRAILOG_EXPORT int UTLogEvent(void* handle, const char* category, const char* name,
                              const char* value, const void* extra, int extraSize);
// A new, empty data group; its id (from 1 on) goes to `groupID`. The two flags are reserved.
// No handle or no id: UT_ERROR_INVALID_ARGUMENT, and `groupID` keeps its value.
TRAILOG_EXPORT int UTNewDataGroup(void* handle, const char* name, const char* kind,
                                  const char* title, int32_t* groupID, int flags, int reserved);
// Adds one pair to a group of the handle: UT_ERROR_UNKNOWN_GROUP for an id it never gave,
// UT_ERROR_INVALID_ARGUMENT without a name or a value.
TRAILOG_EXPORT int UTAddToGroup(void* handle, int32_t groupID, const char* name,
                                const char* value);

// Every call so far, one line each, null texts as "(null)":
//   "UTLogEvent(App||Application Initialized)"
//   "UTNewDataGroup(Project Information|Project Information|Project Information) -> 1"
//   "UTAddToGroup(1|ProjectID=...)"
TRAILOG_EXPORT std::vector<std::string> TrailogCallsForTesting();
// Forgets the calls and the groups.
TRAILOG_EXPORT void TrailogResetForTesting();
