// Start-up and shut-down of the recording core library: the UI core calls Initialize first
// of its own start-up and Terminate last of its shut-down, on the user-interface thread.
#pragma once

#include "TenarecCoreExport.h"

class TENARECCORE_EXPORT QVTNInitTerminate {
 public:
  QVTNInitTerminate() = delete;

  // Starts the foundation's timer service, which the UI timers need.
  static void Initialize();
  // Stops the timer service.
  static void Terminate();
};
