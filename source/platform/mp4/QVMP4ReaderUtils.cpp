/*
 * Answers questions about media files by opening them afresh on each call, so no state is kept
 * between calls. The format and duration questions use the reader's static probes, while the
 * others open a full reader that closes when the method returns. Just the playability check
 * decodes a picture.
 */
#include "QVMP4ReaderUtils.h"

#include "detail/QVMP4FileReader.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

bool QVMP4ReaderUtils::IsGlintSupportedVideo(const QVFile& file, QVString* reason) {
  // Fills in the reason when the caller wants one and returns false, so each refusal is a single
  // return statement.
  const auto refuse = [reason](const char* why) {
    if (reason) {
      *reason = QVString(why);
    }
    return false;
  };
  QVMP4FileFormat format;
  std::string error;
  if (!QVMP4FileReader::ProbeFormat(file.GetPathString().GetUTF8String(), format, error)) {
    return refuse(error.empty() ? "not a media file" : error.c_str());
  }
  if (!format.isMP4OrMOV) {
    return refuse("not an MP4 or MOV file");
  }
  if (format.videoCodecs.size() != 1 || format.videoCodecs.front() != "h264") {
    return refuse("the video is not one H.264 stream");
  }
  // An empty codec list satisfies this test, which is how a file without sound passes.
  if (!std::all_of(format.audioCodecs.begin(), format.audioCodecs.end(),
                   [](const std::string& codec) { return codec == "aac"; })) {
    return refuse("the sound is not AAC");
  }
  return true;
}

bool QVMP4ReaderUtils::CanDecodeVideo(const QVFile& file, QVString* reason) {
  std::string error;
  const std::unique_ptr<QVMP4FileReader> reader =
      QVMP4FileReader::Open(file.GetPathString().GetUTF8String(), 24, error);
  if (reader) {
    const QVMP4FileInfo& info = reader->GetInfo();
    // The 3 bytes per pixel match the 24 bits asked of Open; both must change together. The cast
    // comes first so that the product is computed in size_t rather than int.
    std::vector<uint8_t> picture(static_cast<size_t>(info.width) * info.height * 3);
    if (reader->DecodeNextFrame(picture.data()) != 1) return true;
    error = "no picture of '" + file.GetPathString().GetUTF8String() + "' decodes";
  }
  if (reason) *reason = QVString(error.c_str());
  return false;
}

bool QVMP4ReaderUtils::GetKeyFramePositions(const QVFile& file,
                                            std::vector<unsigned>* positions) {
  if (!positions) {
    return false;
  }
  // Emptied before the file is opened, so a failure leaves no positions from an earlier call.
  positions->clear();
  std::string error;
  const std::unique_ptr<QVMP4FileReader> reader =
      QVMP4FileReader::Open(file.GetPathString().GetUTF8String(), 32, error);
  std::vector<QVMP4VideoPacket> packets;
  // The null test must come first, as a failed Open leaves no reader to scan with.
  if (!reader || !reader->ScanVideoPackets(packets)) {
    return false;
  }
  for (const QVMP4KeyFrame& key : QVMP4KeyFramesOf(packets)) {
    positions->push_back(static_cast<unsigned>(key.frame));
  }
  return true;
}

bool QVMP4ReaderUtils::GetMediaDurationMS(const QVFile& file, int64_t* durationMS) {
  if (!durationMS) {
    return false;
  }
  *durationMS = 0;
  double seconds = 0.0;
  if (!QVMP4FileReader::ProbeDuration(file.GetPathString().GetUTF8String(), seconds)) {
    return false;
  }
  // A header may state any length: the conversion of a larger value would be undefined.
  const double ms = seconds * 1000.0;
  *durationMS = ms >= 9.0e15 ? int64_t{9000000000000000} : static_cast<int64_t>(ms);
  // The fraction is cut off, not rounded: 12.3456 s is 12345.6 ms and gives 12345.
  return true;
}

bool QVMP4ReaderUtils::GetStreamLengths(const QVFile& file, QVMP4StreamLengths* lengths,
                                        QVString* reason) {
  if (!lengths) {
    return false;
  }
  *lengths = QVMP4StreamLengths();
  std::string error;
  const std::unique_ptr<QVMP4FileReader> reader =
      QVMP4FileReader::Open(file.GetPathString().GetUTF8String(), 32, error);
  if (!reader) {
    if (reason) {
      *reason = QVString(error.c_str());
    }
    return false;
  }
  // The figures are copied out because the reader, which holds this record, is destroyed on
  // return. On the failure path above, the caller's record has already been reset to zeros.
  const QVMP4FileInfo& info = reader->GetInfo();
  lengths->videoFrames = info.frameCount;
  lengths->videoSeconds = info.durationSec;
  lengths->hasAudio = info.hasAudio;
  lengths->audioSeconds = info.audioDurationSec;
  return true;
}
