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
  UINT_PTR windowTimerID;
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
  // UI timer ids stay 64-bit where window timer ids are pointer-sized (32-bit on x86), so
  // each timer gets a window timer id of its own, mapped back to the UI id on a tick. Window
  // timer ids advance too: a late tick of a killed timer finds no entry and is dropped.
  UINT_PTR lastWindowTimerID = 0;
  std::unordered_map<UINT_PTR, uint64_t> idsByWindowTimer;
};

// The one service of the process; never destroyed, so timers may be killed at exit.
QVTimerServiceData& QVTimerServiceState();
