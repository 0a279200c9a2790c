// The audio capture devices the audio library records from, by id (0, 1, ... in listing
// order) with their short names, and their capture volume.
#pragma once

#include "QVAudioCoreExport.h"

#include "QVString.h"

#include <map>

// Replaces the contents of `devices`.
QVAUDIOCORE_EXPORT void GetAudioCaptureDeviceMap(std::map<int, QVString>& devices);

// The capture volume of the device with this id, 0 to 1: the capture control of the ALSA
// mixer of a machine's device (its first channel), the volume the synthetic microphone
// keeps for its samples. False, `volume` untouched, for an unknown id or a mixer that
// cannot be read.
QVAUDIOCORE_EXPORT bool GetAudioDeviceVolume(int deviceId, float& volume);
// Sets it on every channel; false for an unknown id, a volume outside 0 to 1, or a mixer
// that refuses it.
QVAUDIOCORE_EXPORT bool SetAudioDeviceVolume(int deviceId, float volume);
