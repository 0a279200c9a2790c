/*
 * Loads a side-data file into memory whole, checks its magic and version, then walks the records
 * one after another. Each payload goes to the parser for its kind, and the result is filed in a
 * map by id or by time. The parsers read through QVGetLE, which returns false when a value does
 * not fit, and that ends the walk.
 */
#include "QVRDMP4SideDataReader.h"

#include "detail/QVLittleEndian.h"

#include "IQVStream.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Must stay equal to the writer's copy, byte for byte.
const char kMagic[8] = {'Q', 'V', 'R', 'D', 'S', 'I', 'D', 'E'};

bool ReadCursorImage(const std::string& payload, QVRDMP4CursorImage& image) {
  size_t pos = 0;
  if (!QVGetLE(payload, pos, image.m_id) || !QVGetLE(payload, pos, image.m_width) ||
      !QVGetLE(payload, pos, image.m_height) || !QVGetLE(payload, pos, image.m_bitsPerPixel) ||
      !QVGetLE(payload, pos, image.m_hotSpot.x) || !QVGetLE(payload, pos, image.m_hotSpot.y)) {
    return false;
  }
  // The fixed fields take 32 bytes (four int32 and two float64) and the image is all that follows.
  // A payload of 4128 bytes thus holds 4096 bytes of image.
  image.m_bits.assign(payload.begin() + static_cast<ptrdiff_t>(pos), payload.end());
  return true;
}

bool ReadMouseState(const std::string& payload, QVRDMP4MouseData& state) {
  size_t pos = 0;
  // Read as an int32 first because the file gives the button four bytes, whatever size the enum
  // has.
  int32_t button = 0;
  if (!QVGetLE(payload, pos, state.m_time) || !QVGetLE(payload, pos, state.m_x) ||
      !QVGetLE(payload, pos, state.m_y) || !QVGetLE(payload, pos, state.m_cursorId) ||
      !QVGetLE(payload, pos, state.m_show) || !QVGetLE(payload, pos, button) ||
      !QVGetLE(payload, pos, state.m_clickCount)) {
    return false;
  }
  state.m_button = static_cast<QVMouseButtonEnum>(button);
  return true;
}

bool ReadCtrlKey(const std::string& payload, QVRDMP4CtrlKeyData& key) {
  size_t pos = 0;
  return QVGetLE(payload, pos, key.m_time) && QVGetLE(payload, pos, key.m_pressed);
}

}  // namespace

bool QVRDMP4SideDataReader::Read(const QVPath& file) {
  // Cleared before anything can fail, so a failed Read does not leave the states of an earlier
  // file.
  m_complete = false;
  m_cursors.clear();
  m_mouse.clear();
  m_keys.clear();
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamRead(file));
  if (!stream) {
    return false;
  }
  std::string bytes(stream->GetSize(), '\0');
  if (stream->Read(bytes.data(), bytes.size()) != bytes.size()) {
    return false;
  }
  size_t pos = sizeof(kMagic);
  uint32_t version = 0;
  if (bytes.size() < pos || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0 ||
      !QVGetLE(bytes, pos, version) || version != QVRDMP4SideData::kVersion) {
    QV_LOG("QVRDMP4SideDataReader::Read, '%s' is not mouse data of version %u",
           file.GetUTF8Path().c_str(), QVRDMP4SideData::kVersion);
    return false;
  }
  bool ok = true;
  while (ok && pos < bytes.size()) {
    uint8_t kind = 0;
    uint32_t length = 0;
    // QVGetLE moves pos only over bytes that exist, so the subtraction cannot wrap, while pos +
    // length could where size_t has 32 bits.
    if (!QVGetLE(bytes, pos, kind) || !QVGetLE(bytes, pos, length) || bytes.size() - pos < length) {
      ok = false;
      break;
    }
    const std::string payload = bytes.substr(pos, length);
    // Moves on by the stored length, not by what a parser used. This is what skips unknown kinds,
    // and extra bytes at the end of a state record do no harm.
    pos += length;
    if (kind == QVRDMP4SideData::kCursorImage) {
      QVRDMP4CursorImage image;
      ok = ReadCursorImage(payload, image);
      if (ok) {
        m_cursors[image.m_id] = std::move(image);
      }
    } else if (kind == QVRDMP4SideData::kMouseState) {
      QVRDMP4MouseData state;
      ok = ReadMouseState(payload, state);
      if (ok) {
        m_mouse[state.m_time] = state;
      }
    } else if (kind == QVRDMP4SideData::kCtrlKey) {
      QVRDMP4CtrlKeyData key;
      ok = ReadCtrlKey(payload, key);
      if (ok) {
        m_keys[key.m_time] = key;
      }
    }
  }
  // A bad record ends the walk but not the result: the records before it stay in the maps and Read
  // still returns true.
  m_complete = ok;
  if (!m_complete) {
    QV_LOG("QVRDMP4SideDataReader::Read, '%s' is cut short at byte %zu", file.GetUTF8Path().c_str(),
           pos);
  }
  return true;
}
