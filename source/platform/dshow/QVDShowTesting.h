// Seams of the DirectShow layer for tests: failure switches for object creation and graph
// calls, state transitions that never complete, unpaced streaming, waits that do not
// sleep, the Windows Media runtime switched off, and a log of the notable calls.
#pragma once

#include "QVDShowTypes.h"
#include "QVDirectShowExport.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class QVDIRECTSHOW_EXPORT QVDShowTesting {
 public:
  // CoCreateInstance of this class answers `result`.
  static void FailCreateForTesting(const GUID& clsid, HRESULT result);
  // Graph calls by name ("Run", "Pause", "Stop", "GetState", "GetEventHandle",
  // "ConnectDirect", "SetFileName", "ConfigureFilterUsingProfile", ...) answer `result`,
  // the next `count` times (every time when count < 0).
  static void FailCallForTesting(const std::string& call, HRESULT result, int count = -1);
  // State changes are accepted but never complete: GetState keeps answering the old state.
  static void HoldStateTransitionsForTesting(bool hold);
  // Capture sources deliver their frames without waiting for their times; a source with a
  // frame limit delivers all of them, even when it is stopped before it got to them.
  static void SetUnpacedStreamingForTesting(bool unpaced);
  // Waits with a finite time-out that find the event unset return at once, after calling
  // `onTimeout` with the time-out, instead of sleeping.
  static void SetVirtualWaitsForTesting(std::function<void(DWORD timeoutMS)> onTimeout);
  // The Windows Media runtime cannot be loaded: its entry points raise QVDelayLoadException.
  static void SetRuntimeAvailableForTesting(bool available);
  // The running object table is not available.
  static void SetRotAvailableForTesting(bool available);
  // Opening the machine's device at `devicePath` fails with the errno `error` (EBUSY: a
  // device another program holds), until ResetForTesting.
  static void FailDeviceOpenForTesting(const std::string& devicePath, int error);
  // The reading thread of the machine's device at `devicePath` waits before each read while
  // held, as one that a busy machine does not run; the capture's stop lets it go on.
  static void HoldDeviceReadingForTesting(const std::string& devicePath, bool hold);

  // Notable calls, "Run", "Pause", "Stop", "OleCreatePropertyFrame <caption>", ...
  static std::vector<std::string> CallsForTesting();
  static void ResetForTesting();

  // For the layer itself.
  static HRESULT InjectedFailure(const std::string& call);
  static HRESULT InjectedCreateFailure(const GUID& clsid);
  static int InjectedDeviceOpenError(const std::string& devicePath);  // 0: none
  static void WaitWhileDeviceReadingHeld(const std::string& devicePath, const std::atomic<bool>& stop);
  static bool HoldsStateTransitions();
  static bool IsUnpaced();
  static bool RuntimeAvailable();
  static bool RotAvailable();
  static bool VirtualWait(DWORD timeoutMS);  // true when the wait was virtual
  static void RecordCall(const std::string& call);
};
