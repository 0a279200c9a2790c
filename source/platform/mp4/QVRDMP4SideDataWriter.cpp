/*
 * Turns pointer and control-key states into records and appends them to one stream as they arrive.
 * Open and OpenLive differ in the stream they create and share OpenStream, which resets the state
 * and writes the header. A mouse state first gets its cursor id from CursorIdFor, which may write
 * an image record ahead of it. The first failed write marks the whole file as failed: from then on
 * each write reports false, and so does Close.
 */
#include "QVRDMP4SideDataWriter.h"

#include "detail/QVLittleEndian.h"

#include "IQVStream.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"

#include <algorithm>
#include <cmath>

namespace {

const char kMagic[8] = {'Q', 'V', 'R', 'D', 'S', 'I', 'D', 'E'};

// Converting a double that is not finite or does not fit an int32 is undefined in C++, hence the
// check and the clamp. Halves go away from zero: 10.5 gives 11 and -2.5 gives -3.
int32_t RoundToPixel(double value) {
  if (!std::isfinite(value)) {
    return 0;
  }
  return static_cast<int32_t>(std::clamp(std::round(value), -2147483648.0, 2147483647.0));
}

}  // namespace

// Constructor and destructor are defined here, where IQVStream is a complete type; the header only
// declares it, and unique_ptr needs the full type to delete it.
QVRDMP4SideDataWriter::QVRDMP4SideDataWriter() = default;
QVRDMP4SideDataWriter::~QVRDMP4SideDataWriter() = default;

bool QVRDMP4SideDataWriter::Open(const QVPath& file) {
  // Refused while a file is open, since a new stream would replace the running one.
  if (m_stream) {
    return false;
  }
  m_live = false;
  return OpenStream(file, QVStreamUtil::CreateFileStreamReplace(file));
}

bool QVRDMP4SideDataWriter::OpenLive(const QVPath& file) {
  if (m_stream) {
    return false;
  }
  m_live = true;
  return OpenStream(file, QVStreamUtil::CreateFileStreamWrite(file));
}

bool QVRDMP4SideDataWriter::OpenStream(const QVPath& file, IQVStream* stream) {
  // Takes ownership of the stream; null means it could not be created.
  m_stream.reset(stream);
  if (!m_stream) {
    QV_LOG("QVRDMP4SideDataWriter::Open, cannot create '%s'", file.GetUTF8Path().c_str());
    return false;
  }
  m_file = file;
  m_failed = false;
  m_cursors.clear();
  // Ids start again with each file, because an id means something only beside the image records of
  // the same file.
  m_lastCursor = -1;
  // kMagic has no terminating zero, so its length must be given. With the version the header is 12
  // bytes.
  std::string header(kMagic, sizeof(kMagic));
  QVPutLE(header, QVRDMP4SideData::kVersion);
  // A failed header write does not fail the opening; it is remembered and comes out at the next
  // record or at Close.
  m_failed = m_stream->Write(header.data(), header.size()) != header.size();
  return true;
}

// An id is the image's index in m_cursors, which lets m_lastCursor be used as an index directly.
// Images shown in the order A, B, A get the ids 0, 1, 0, and only two image records are written.
int32_t QVRDMP4SideDataWriter::CursorIdFor(const uint8_t* bits, uint32_t size, int32_t width,
                                           int32_t height, int32_t bitsPerPixel,
                                           const QVPoint& hotSpot) {
  // The sizes are compared before the bytes, as std::equal would otherwise read past the end of a
  // shorter stored image.
  auto same = [&](const QVRDMP4CursorImage& image) {
    return image.m_width == width && image.m_height == height &&
           image.m_bitsPerPixel == bitsPerPixel && image.m_hotSpot == hotSpot &&
           image.m_bits.size() == size && std::equal(bits, bits + size, image.m_bits.begin());
  };
  // The pointer mostly keeps its image: look at the last one first.
  if (m_lastCursor >= 0 && same(m_cursors[static_cast<size_t>(m_lastCursor)])) {
    return m_lastCursor;
  }
  for (const QVRDMP4CursorImage& image : m_cursors) {
    if (same(image)) {
      m_lastCursor = image.m_id;
      return image.m_id;
    }
  }
  QVRDMP4CursorImage image;
  image.m_id = static_cast<int32_t>(m_cursors.size());
  image.m_width = width;
  image.m_height = height;
  image.m_bitsPerPixel = bitsPerPixel;
  image.m_hotSpot = hotSpot;
  image.m_bits.assign(bits, bits + size);

  std::string payload;
  QVPutLE(payload, image.m_id);
  QVPutLE(payload, width);
  QVPutLE(payload, height);
  QVPutLE(payload, bitsPerPixel);
  QVPutLE(payload, hotSpot.x);
  QVPutLE(payload, hotSpot.y);
  payload.append(reinterpret_cast<const char*>(bits), size);
  // The result can be ignored: m_failed stays set, so the state record that follows returns false
  // as well.
  WriteRecord(QVRDMP4SideData::kCursorImage, payload);
  m_cursors.push_back(std::move(image));
  m_lastCursor = m_cursors.back().m_id;
  return m_lastCursor;
}

bool QVRDMP4SideDataWriter::WriteMouseState(const uint8_t* cursorBits, uint32_t size,
                                            int32_t bitsPerPixel, uint64_t time,
                                            const QVIntRect& bounds, const QVPoint& hotSpot,
                                            QVMouseButtonEnum button, uint32_t clickCount,
                                            int16_t show) {
  if (!m_stream) {
    return false;
  }
  const int32_t cursorId =
      cursorBits && size > 0
          ? CursorIdFor(cursorBits, size, bounds.Width(), bounds.Height(), bitsPerPixel, hotSpot)
          : -1;
  std::string payload;
  QVPutLE(payload, time);
  // Rounded after adding: a left edge of 100 and a hot spot of 4.6 give 105.
  QVPutLE(payload, RoundToPixel(bounds.left + hotSpot.x));
  QVPutLE(payload, RoundToPixel(bounds.top + hotSpot.y));
  QVPutLE(payload, cursorId);
  QVPutLE(payload, show);
  // QVPutLE writes as many bytes as the type has, so the cast fixes the four bytes the reader
  // expects.
  QVPutLE(payload, static_cast<int32_t>(button));
  QVPutLE(payload, clickCount);
  return WriteRecord(QVRDMP4SideData::kMouseState, payload);
}

bool QVRDMP4SideDataWriter::WriteCtrlKeyState(int16_t pressed, uint64_t time) {
  if (!m_stream) {
    return false;
  }
  std::string payload;
  QVPutLE(payload, time);
  QVPutLE(payload, pressed);
  return WriteRecord(QVRDMP4SideData::kCtrlKey, payload);
}

bool QVRDMP4SideDataWriter::WriteRecord(QVRDMP4SideData::RecordKind kind,
                                        const std::string& payload) {
  std::string record;
  QVPutLE(record, static_cast<uint8_t>(kind));
  QVPutLE(record, static_cast<uint32_t>(payload.size()));
  record += payload;
  // A short write counts as a failure. A live file is also flushed after each record, so that the
  // records so far do not wait in the stream's buffer.
  if (m_stream->Write(record.data(), record.size()) != record.size() ||
      (m_live && !m_stream->Flush())) {
    m_failed = true;
  }
  return !m_failed;
}

bool QVRDMP4SideDataWriter::Close() {
  if (!m_stream) {
    return false;
  }
  const bool closed = m_stream->Close() && !m_failed;
  // Released whatever the result, so IsOpen turns false and the writer can be opened again.
  m_stream.reset();
  if (!closed) {
    QV_LOG("QVRDMP4SideDataWriter::Close, cannot write '%s'", m_file.GetUTF8Path().c_str());
  }
  return closed;
}

void QVRDMP4SideDataWriter::Discard() {
  // Only a live stream is closed here. The other kind is destroyed without Close, which is what
  // keeps the file from taking its name.
  if (m_live && m_stream) {
    m_stream->Close();
  }
  m_stream.reset();
}
