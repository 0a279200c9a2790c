// Questions about MP4 files that need no decoder: whether the animation player can play a
// file, and where its key frames are.
#pragma once

#include "QVMP4EncoderExport.h"

#include "QVFile.h"
#include "QVString.h"

#include <cstdint>
#include <vector>

// What a video file's streams hold, from its index: nothing is decoded.
struct QVMP4StreamLengths {
  int64_t videoFrames = 0;
  double videoSeconds = 0.0;
  bool hasAudio = false;
  double audioSeconds = 0.0;
};

class QVMP4ENCODER_EXPORT QVMP4ReaderUtils {
 public:
  // True for an MP4 or MOV file with one H.264 video stream and AAC sound or none. When it
  // is false and `reason` is not null, `reason` says why.
  static bool IsGlintSupportedVideo(const QVFile& file, QVString* reason);
  // Whether the file's video plays: a decoder reads its stream and gives its first picture.
  // A file whose headers read well may still hold a video no decoder reads (an unknown
  // codec tag). When it is false and `reason` is not null, `reason` says why.
  static bool CanDecodeVideo(const QVFile& file, QVString* reason);
  // The frame numbers (0 first, in presentation order) of the key frames of the file's
  // video, ascending. False, with the vector emptied, when the file cannot be read.
  static bool GetKeyFramePositions(const QVFile& file, std::vector<unsigned>* positions);
  // The length in ms (truncated) of the longest stream of a media file (MP4, WMV, WAV and
  // the other containers the demuxer knows), as its headers give it: nothing is decoded.
  // False, with 0, when the file cannot be opened as media or states no length.
  static bool GetMediaDurationMS(const QVFile& file, int64_t* durationMS);
  // The frames and length of the file's video and the length of its sound (a stream whose
  // sound no decoder reads counts as none). False, with `reason` saying why, when the file
  // has no video that can be read.
  static bool GetStreamLengths(const QVFile& file, QVMP4StreamLengths* lengths,
                               QVString* reason);
};
