// The audio capture devices the audio library records from, by id (0, 1, ... in listing
// order) with their short names.
#pragma once

#include "QVAudioCoreExport.h"

#include "QVString.h"

#include <map>

// Replaces the contents of `devices`.
QVAUDIOCORE_EXPORT void GetAudioCaptureDeviceMap(std::map<int, QVString>& devices);
