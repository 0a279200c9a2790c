// The system's camera list: every video input device with the capture modes of its
// capture pins, keyed 1, 2, 3, ... in enumeration order.
#pragma once

#include "QVWindowsMediaExport.h"

#include "QVCameraDevice.h"

#include <map>

// Fills `devices`; an entry whose key is written again is replaced. Failing calls are
// logged and skip the device, pin or mode they concern; nothing is thrown.
QVWINDOWSMEDIA_EXPORT void WQVGetCameraDeviceMap(std::map<int, QVCameraDevice>& devices);
