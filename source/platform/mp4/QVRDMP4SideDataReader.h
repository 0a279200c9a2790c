// Reads the side-data file of a recorded MP4 (format in QVRDMP4SideData.h) into maps by
// time, as the decoders hand them out.
#pragma once

#include "QVMP4EncoderExport.h"
#include "QVRDMP4CtrlKeyData.h"
#include "QVRDMP4MouseData.h"
#include "QVRDMP4SideData.h"

#include "QVPath.h"

#include <cstdint>
#include <map>

class QVMP4ENCODER_EXPORT QVRDMP4SideDataReader {
 public:
  // Reads the whole file. False, with nothing read, when it is missing or is not a
  // side-data file of a known version. A file cut short keeps the records before the cut
  // (IsComplete then says false). Of two states with the same time the later one counts.
  bool Read(const QVPath& file);
  bool IsComplete() const { return m_complete; }

  const std::map<int32_t, QVRDMP4CursorImage>& GetCursorImages() const { return m_cursors; }
  const std::map<uint64_t, QVRDMP4MouseData>& GetMouseData() const { return m_mouse; }
  const std::map<uint64_t, QVRDMP4CtrlKeyData>& GetCtrlKeyData() const { return m_keys; }

 private:
  bool m_complete = false;
  std::map<int32_t, QVRDMP4CursorImage> m_cursors;
  std::map<uint64_t, QVRDMP4MouseData> m_mouse;
  std::map<uint64_t, QVRDMP4CtrlKeyData> m_keys;
};
