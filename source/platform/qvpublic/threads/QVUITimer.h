// Repeating timers whose callbacks run on the user-interface thread, inside whatever
// message loop runs there, after the messages already posted. They may be created and
// killed from any thread while the timer service runs (QVTimerService.h).
#pragma once

#include "QVPublicExport.h"

#include <cstdint>

using QVUITimerCallback = void (*)(uint64_t timerID, void* userData);

// Writes the timer's non-zero id to *timerID before the timer can tick and before the
// call returns; writes 0 and returns false when there is no service, no callback, or the
// window system refuses the timer. Periods below 10 ms are taken as 10 ms. At most one tick
// of a timer is ever pending, so a loop that was busy for several periods gets one tick.
QVPUBLIC_EXPORT bool QVCreateUITimer(uint32_t periodMS, uint64_t* timerID,
                                     QVUITimerCallback callback, void* userData);

// Stops the timer and drops a tick that was due but not yet delivered. Killing a timer from
// inside its own callback, an unknown id, or after the service stopped does nothing harmful.
QVPUBLIC_EXPORT void QVKillUITimer(uint64_t timerID);

// The id the next UI timer gets (ids then go on from it), so tests can reach ids that do
// not fit a 32-bit window timer id.
QVPUBLIC_EXPORT void QVSetNextUITimerIDForTesting(uint64_t id);
