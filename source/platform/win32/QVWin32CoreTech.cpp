// The core-technology libraries: the binding library's lookup function knows no entry, and
// the start and stop entries only record their calls.
#include "coretech.h"

#include "detail/QVWin32State.h"

#include <string>

namespace {

// BindleStartup hands this function out as the lookup. It answers null for every name, so a caller
// has to cope with finding no entry at all.
void* LookUpNothing(const char*, const char*, const char*) { return nullptr; }

// The log tells only whether a lookup was passed, which keeps its text free of addresses that
// change between runs.
std::string LookupText(BindleLookupProc lookup) { return lookup ? "lookup" : "null"; }

// Every start and stop that goes through here returns 0, whatever its arguments were.
int Logged(const std::string& call) {
  qvwin32::LogCall(call);
  return 0;
}

}  // namespace

BindleLookupProc BindleStartup(BindleAllocProc alloc, BindleFreeProc release,
                               BindleNotifyProc notify) {
  const bool missing = qvwin32::GetState().bindleMissing;
  const bool complete = alloc && release && notify;
  qvwin32::LogCall(std::string("BindleStartup(") + (complete ? "alloc, free, notify" : "incomplete") +
                   ") -> " + (missing || !complete ? "null" : "lookup"));
  // The caller gets null when the state marks the library as missing or when any of the three
  // callbacks is null. The callbacks are only tested for presence, never stored or called.
  return missing || !complete ? nullptr : LookUpNothing;
}

void BindleShutdown() { qvwin32::LogCall("BindleShutdown"); }

int HuekitStart(BindleLookupProc lookup, int flags) {
  return Logged("HuekitStart(" + LookupText(lookup) + ", " + std::to_string(flags) + ")");
}
int HuekitStop() { return Logged("HuekitStop"); }

int VexgrafStart(BindleLookupProc lookup, int version, int reserved1, int reserved2) {
  return Logged("VexgrafStart(" + LookupText(lookup) + ", " + std::to_string(version) + ", " +
                std::to_string(reserved1) + ", " + std::to_string(reserved2) + ")");
}
int VexgrafStop() { return Logged("VexgrafStop"); }

int BindleUtilsStart(BindleLookupProc lookup) {
  return Logged("BindleUtilsStart(" + LookupText(lookup) + ")");
}
int BindleUtilsStop() { return Logged("BindleUtilsStop"); }
