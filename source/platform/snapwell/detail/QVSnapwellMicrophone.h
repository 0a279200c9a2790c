// The sound of a recording from an audio capture device, into "SubAudioData.wav" beside
// the video (44,100 Hz, 16-bit, stereo): a DirectShow graph of the device's capture filter,
// WavDest and the file writer, whose sizes are patched when it stops. The device's samples
// are paced by the foundation's tick clock, as the video's frames are.
#pragma once

#include "QVPath.h"

namespace snapwell {

// True when `deviceId` names a device of the audio capture device map.
bool IsKnownAudioCaptureDevice(int deviceId);
// Starts recording the device into `wavPath`; false, with the reason logged, when the
// device cannot be captured at 44,100 Hz, 16-bit stereo or the graph does not run.
bool StartMicrophoneRecording(int deviceId, const QVPath& wavPath);
// Stops the capture (what the device captured up to now is written) and completes the WAV
// file; false, with the file named in the log, when it could not be written. True, doing
// nothing, when no capture runs (it ended already).
bool EndMicrophoneRecording();

}  // namespace snapwell
