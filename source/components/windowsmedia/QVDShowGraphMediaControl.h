// Drives a filter graph between the stopped (0), paused (1) and running (2) states. The
// camera encoder, the WMV decoder and the WMV audio extractor derive from it and hand it
// their graph's control and event interfaces.
#pragma once

#include "QVWindowsMediaExport.h"
#include "dshow.h"

class QVWINDOWSMEDIA_EXPORT QVDShowGraphMediaControl {
 public:
  // The longest WaitForState waits in all, so that a device that never reaches its state
  // cannot hold the user interface.
  static constexpr uint64_t kMaxStateWaitNS100 = 100000000;  // 10 s

  QVDShowGraphMediaControl() = default;
  virtual ~QVDShowGraphMediaControl() = default;

  // Stop, Pause or Run for 0, 1, 2 unless the graph is in that state already; then, with
  // wait, WaitForState. Failures throw QVTNException "kQVErrorInternal".
  void SetState(int state, bool wait);
  // The graph's state, once any transition has completed.
  int GetState();
  // Waits, in slices of 100 ms on the graph's event handle, until the graph reports
  // state; throws "kQVErrorInternal" after kMaxStateWaitNS100 in all.
  void WaitForState(int state);

 protected:
  QVComPtr<IMediaControl> m_mediaControl;
  QVComPtr<IMediaEventEx> m_mediaEvent;
  HANDLE m_eventHandle = nullptr;  // set only while WaitForState runs
};
