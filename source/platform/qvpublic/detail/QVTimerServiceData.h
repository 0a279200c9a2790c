// Private to the foundation: the state of the UI timer service, shared by the service
// (QVTimerService.cpp) and the timers on it (QVUITimer.cpp).
#pragma once

#include "QVUITimer.h"

#include "windows.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

struct QVUITimerEntry {
  QVUITimerCallback callback;
  void* userData;
};

struct QVTimerServiceData {
  // Guards everything below. Taken before any lock of the Windows layer; never held
  // while a callback runs.
  std::mutex mutex;
  int starts = 0;
  HWND window = nullptr;
  DWORD uiThread = 0;
  uint64_t lastID = 0;  // ids are never reused, so a stale id can never kill a new timer
  std::unordered_map<uint64_t, QVUITimerEntry> timers;
};

// The one service of the process; never destroyed, so timers may be killed at exit.
QVTimerServiceData& QVTimerServiceState();
