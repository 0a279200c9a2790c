// What a running capture shows while it records, for a live view beside the recording: the
// newest picture of the camera and of the screen, and the microphone's level. The capture
// threads hand them over; any thread reads them. A picture is taken only a few times a
// second (QVLivePictureDue), so a capture pays for the view only then.
#pragma once

#include "QVPublicExport.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

enum class QVLiveSource { kCamera = 0, kScreen = 1 };

struct QVLivePicture {
  // Counts up with every picture of the source in this process; 0 for none.
  uint64_t number = 0;
  // Either a JPEG (as an MJPEG camera delivers it) or 4-byte blue-green-red pixels.
  std::string jpeg;
  int width = 0;
  int height = 0;
  bool bottomRowFirst = false;
  std::vector<unsigned char> bgra;
};

// True when the source's newest picture is older than the view's period (about a fifth of
// a second), or there is none.
QVPUBLIC_EXPORT bool QVLivePictureDue(QVLiveSource source);
// Keeps `picture` as the source's newest (its number is set here).
QVPUBLIC_EXPORT void QVLivePicturePublish(QVLiveSource source, QVLivePicture picture);
// The source's newest picture once there is one with a number above `after`; false when
// none came within `wait`.
QVPUBLIC_EXPORT bool QVLivePictureAfter(QVLiveSource source, uint64_t after,
                                        std::chrono::milliseconds wait, QVLivePicture* picture);

// The peak of a block of 16-bit samples, 0 to 1, as the microphone's level.
QVPUBLIC_EXPORT void QVLiveMicrophoneLevelPublish(const int16_t* samples, size_t count);
// The level of the newest block; 0 when no block came in the last half second.
QVPUBLIC_EXPORT float QVLiveMicrophoneLevel();
