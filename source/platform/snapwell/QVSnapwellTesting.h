// Seams of the screen recorder for tests. The system never calls them.
#pragma once

#include "QVSnapwellExport.h"

#include <cstdint>

// The free space below which a recording stops (64 MiB until the reset).
QVSNAPWELL_EXPORT void QVSnapwellSetLowDiskMarginForTesting(uint64_t bytes);
// The next recordings' filming thread starts this late after the sound, as on a busy machine
// (0 until the reset).
QVSNAPWELL_EXPORT void QVSnapwellSetLateStartForTesting(int64_t milliseconds);
// While held, the running recording's filming thread films nothing, as a thread that a busy
// machine does not run, even once the recording is ending (not held after the reset).
QVSNAPWELL_EXPORT void QVSnapwellHoldFilmingForTesting(bool hold);
// Whether the running recording's filming thread waits at the hold now, between two frames:
// every frame it took before is written.
QVSNAPWELL_EXPORT bool QVSnapwellFilmingHeldForTesting();
// The frames the running recording has written so far (0 without one), so a test that steps
// its clock can wait for the recorder to catch up before the next step.
QVSNAPWELL_EXPORT uint64_t QVSnapwellFramesWrittenForTesting();
// Aborts a running recording (its files stay as written, no event is sent), and forgets the
// input script, the margin, the late start and the low-disk flag.
QVSNAPWELL_EXPORT void QVSnapwellResetForTesting();
