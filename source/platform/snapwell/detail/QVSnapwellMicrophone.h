// The sound of a recording from an audio capture device, into "SubAudioData.wav" beside
// the video (44,100 Hz, 16-bit, stereo). Only the device check exists yet: nothing is
// recorded, which the log says.
#pragma once

#include "QVPath.h"

namespace snapwell {

// True when `deviceId` names a device of the audio capture device map.
bool IsKnownAudioCaptureDevice(int deviceId);
// Starts recording the device into `wavPath`; true when it runs (for now: logs that the
// sound is not recorded and returns true).
bool StartMicrophoneRecording(int deviceId, const QVPath& wavPath);
// Ends what StartMicrophoneRecording began and completes the WAV file.
bool EndMicrophoneRecording();

}  // namespace snapwell
