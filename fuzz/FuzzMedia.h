// Tiny media files written by the project's own writers, for the seeds of the media fuzz
// targets and for the media a target needs besides its input: 64x36 pictures, a handful of
// frames, so that one run decodes in a few milliseconds.
#pragma once

#include <functional>
#include <string>

namespace qvfuzz {

constexpr int kMediaWidth = 64;
constexpr int kMediaHeight = 36;

// One process is one fuzzing thread: FFmpeg's decoders are told of one processor, so that
// each opening does not set up a thread and a decoding context for every core (which
// costs more than the decoding of a tiny file).
void UseOneDecodingThread();

// Runs `work` in a child process and says whether it succeeded. The targets write their
// media this way: the writers' threads and what FFmpeg keeps for the process (libswscale
// 5.1 leaks two frames of every threaded scaler) stay out of the fuzzing process, whose
// leak checks would otherwise report them.
bool InChildProcess(const std::function<bool()>& work);

// An MP4 of `frames` frames (8 by default) at 10 per second with a key frame every 4
// (QVMP4Writer). With `unevenTimes` the first 8 frames are not evenly spaced, so that the
// decoder keeps a table of frame times; with `audioSeconds` above 0 it has that much AAC sound.
bool WriteTinyMP4(const std::string& path, bool unevenTimes, double audioSeconds, int frames = 8);
// A recording folder as the screen recorder leaves it (QVRDMP4Encoder):
// "SubRecordingVideo.mp4" of `frames` frames (6 by default) at 10 per second and its side
// data with two cursor states and two control-key states.
bool WriteTinyRecording(const std::string& folder, int frames = 6);
// A WMV of 6 frames from the DirectShow layer's synthetic camera through the camera
// encoder (QVWMVCameraEncoder).
bool WriteTinyWMV(const std::string& path);

}  // namespace qvfuzz
