// Writes the side-data file of a recorded MP4 (format in QVRDMP4SideData.h) as the states
// arrive. The file is written under a temporary name and takes its own name at Close;
// until then an existing file of that name stays as it was. A live recording's file
// (OpenLive) is written at its name, each record handed to the system as it is written,
// and kept whatever happens.
#pragma once

#include "QVMP4EncoderExport.h"
#include "QVMouseButtonEnum.h"
#include "QVRDMP4SideData.h"

#include "QVIntRect.h"
#include "QVPath.h"
#include "QVPoint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IQVStream;

class QVMP4ENCODER_EXPORT QVRDMP4SideDataWriter {
 public:
  QVRDMP4SideDataWriter();
  ~QVRDMP4SideDataWriter();  // an open file that was not closed is discarded
  QVRDMP4SideDataWriter(const QVRDMP4SideDataWriter&) = delete;
  QVRDMP4SideDataWriter& operator=(const QVRDMP4SideDataWriter&) = delete;

  // False when the file cannot be made (missing folder) or a file is already open.
  bool Open(const QVPath& file);
  bool OpenLive(const QVPath& file);
  // One mouse state. The pointer position is the cursor image's top-left corner on the
  // screen (`bounds`) plus its hot spot, rounded to whole pixels (0 for a hot spot that is
  // not a number); the image itself (`size` bytes of bounds' width × height pixels) is
  // stored once and named by id.
  bool WriteMouseState(const uint8_t* cursorBits, uint32_t size, int32_t bitsPerPixel,
                       uint64_t time, const QVIntRect& bounds, const QVPoint& hotSpot,
                       QVMouseButtonEnum button, uint32_t clickCount, int16_t show);
  bool WriteCtrlKeyState(int16_t pressed, uint64_t time);
  // Gives the file its name. False when any write failed or the rename fails; the file then
  // does not appear (a live file stays with the records written before the failure).
  bool Close();
  // Drops the file; a live file is closed and kept.
  void Discard();
  bool IsOpen() const { return m_stream != nullptr; }

 private:
  int32_t CursorIdFor(const uint8_t* bits, uint32_t size, int32_t width, int32_t height,
                      int32_t bitsPerPixel, const QVPoint& hotSpot);
  bool WriteRecord(QVRDMP4SideData::RecordKind kind, const std::string& payload);
  bool OpenStream(const QVPath& file, IQVStream* stream);

  std::unique_ptr<IQVStream> m_stream;
  QVPath m_file;
  bool m_failed = false;
  bool m_live = false;
  std::vector<QVRDMP4CursorImage> m_cursors;
  int32_t m_lastCursor = -1;
};
