// Results of the media, publishing and outside-library operations: 0 is success, every
// other value says why an operation refused or failed.
#pragma once

#include <cstdint>

enum QVErrorCodeEnum : int32_t {
  kQVErrSuccess = 0,
  kQVErrFailed = 1,          // refused or failed, no more specific code
  kQVErrCancelled = 2,       // cancelled by a progress callback
  kQVErrNoRoom = 37,         // a queue is full, or memory could not be allocated
  kQVErrAlreadySet = 38,     // already connected, or a set-once value is already set
  kQVErrNotSet = 39,         // not connected, not set up, or no publish meta information
  kQVErrNoData = 41,         // empty queue, no chapter
  kQVErrBadArgument = 42,    // null or unusable argument, or a sample of the wrong kind
  kQVErrEndOfStream = 43,    // a queue's stream has ended
  kQVErrSampleDropped = 60,  // the sample was dropped; pull the next one at once
  kQVErrEndOfMedia = 61,     // normal end of a decoded media stream
  kQVErrNoAudio = 62,        // a media file without audio
  kQVErrFrameSkipped = 64,   // a frame fetch that the decoder base counts as success
};

// Whether a frame fetch handed over a picture: past the end of its media a decoder hands its
// last frame again, with kQVErrEndOfMedia.
inline bool QVIsFrameDelivered(QVErrorCodeEnum result) {
  return result == kQVErrSuccess || result == kQVErrEndOfMedia || result == kQVErrFrameSkipped;
}
