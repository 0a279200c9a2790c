// A small rule of frame composition that depends on times alone: which pan-zoom key is in
// force between two keys. (When a fade mode acts is the core's `QVTNFadeApplies`.)
#pragma once

#include "TenarecUICoreExport.h"

#include "tenareccore/model/timeline/QVTNPanZoomEntry.h"

// A key's move length: 2000 ms at speed 1, 500 ms less for each speed step, 0 at speed 5.
TENARECUICORE_EXPORT int QVTNPanZoomDurationMS(const QVTNPanZoomEntry& key);

// The key in force at `timeMS` between the last key before it and the first after it
// (null keys, time -1, when there is none): unzoomed before any move, part of the way
// toward the next key during its move (from the unzoomed view when there is no previous
// key), else the previous key's view; the result carries `timeMS`.
TENARECUICORE_EXPORT QVTNPanZoomEntry QVTNCurrentPanZoomKey(const QVTNPanZoomEntry& previous,
                                                             const QVTNPanZoomEntry& next,
                                                             int timeMS);
