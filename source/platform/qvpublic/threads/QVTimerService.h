// The service behind the UI timers. The thread that starts it becomes the user-interface
// thread: every timer callback runs there. Started and stopped by the recording core's
// library start-up and shut-down.
#pragma once

#include "QVPublicExport.h"

// Starts the service on the calling thread. Starts and stops pair up: a second start on
// the same thread only counts; a start on another thread while it runs is refused (false).
QVPUBLIC_EXPORT bool QVCreateTimerService();

// Undoes one start; the last one kills every timer. Call it on the user-interface thread.
QVPUBLIC_EXPORT void QVDestroyTimerService();

// Whether the calling thread is the user-interface thread: the thread that started the
// running service, or the process's main thread while no service runs.
QVPUBLIC_EXPORT bool QVIsUIThread();

// Stops the service whatever the number of starts, so tests begin without one.
QVPUBLIC_EXPORT void QVStopTimerServiceForTesting();
