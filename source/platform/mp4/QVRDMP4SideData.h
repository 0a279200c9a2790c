// The mouse and control-key data of a recorded MP4 live in a file of their own beside the
// video: "SubRecordingVideo.mousedata" for "SubRecordingVideo.mp4". QVRDMP4Encoder writes
// it through QVRDMP4SideDataWriter; the decoders and the screen recorder read and write the
// same format through QVRDMP4SideDataReader and QVRDMP4SideDataWriter.
//
// Format (all values little-endian): "QVRDSIDE", uint32 version 1, then records, each a
// uint8 kind, a uint32 payload length and the payload:
//   1 cursor image: int32 id, width, height, bits per pixel; float64 hot spot x, y; bytes
//   2 mouse state:  uint64 time; int32 x, y, cursor id; int16 show; int32 button;
//                   uint32 click count
//   3 control key:  uint64 time; int16 pressed
// Readers skip kinds they do not know; a cursor image is written before the first state
// that names it.
#pragma once

#include "QVMP4EncoderExport.h"

#include "QVPath.h"
#include "QVPoint.h"

#include <cstdint>
#include <vector>

// One cursor image of the side data.
struct QVRDMP4CursorImage {
  int32_t m_id = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_bitsPerPixel = 0;
  QVPoint m_hotSpot;
  std::vector<uint8_t> m_bits;
};

class QVMP4ENCODER_EXPORT QVRDMP4SideData {
 public:
  static constexpr uint32_t kVersion = 1;
  enum RecordKind : uint8_t { kCursorImage = 1, kMouseState = 2, kCtrlKey = 3 };

  // The side-data file of a recording's video: the video's name with the extension
  // "mousedata" in place of its own.
  static QVPath GetSideDataPath(const QVPath& videoFile);
};
