// The mouse and control-key side data of a recorded MP4 ("SubRecordingVideo.mousedata") as
// the recording's decoder reads it (QVRDMP4SideDataReader::Read), and the cursor table it
// builds from the images. A refused file reads as nothing, and the file is never changed.
#include "FuzzHome.h"

#include "QVRDMP4MousePointerData.h"
#include "QVRDMP4SideDataReader.h"

#include "QVPath.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qvfuzz::WorkFolder() + "/SubRecordingVideo.mousedata";
  qvfuzz::WriteBytes(path, data, size);

  QVRDMP4SideDataReader reader;
  const bool read = reader.Read(QVPath(path));
  // A file that fails partway must not leave the records read before the failure, so all three
  // lists have to be empty and the reader must not call itself complete.
  if (!read && (reader.IsComplete() || !reader.GetCursorImages().empty() ||
                !reader.GetMouseData().empty() || !reader.GetCtrlKeyData().empty())) {
    qvfuzz::Fail("a refused side-data file kept records");
  }
  size_t bytes = 0;
  for (const auto& [id, image] : reader.GetCursorImages()) {
    // The images are keyed by id, and the key has to agree with the id stored in the record; the
    // two time-keyed loops below check the same for their records.
    if (id != image.m_id) qvfuzz::Fail("a cursor image under another id");
    const QVRDMP4MousePointerData cursor(image.m_bits.data(),
                                         static_cast<int32_t>(image.m_bits.size()), image.m_width,
                                         image.m_height, image.m_bitsPerPixel, image.m_hotSpot);
    // The cursor built from an image must compare equal to that image's own bits. An image without
    // bits is exempt from this.
    if (!cursor.Compare(image.m_bits.data(), static_cast<int32_t>(image.m_bits.size()),
                        image.m_width, image.m_height) &&
        !image.m_bits.empty()) {
      qvfuzz::Fail("a cursor differs from its image");
    }
    bytes += image.m_bits.size();
  }
  // Bounds what the reader may build from its input: a 100-byte file that yields two 64-byte
  // images, 128 bytes, fails here.
  if (bytes > size) qvfuzz::Fail("more cursor bytes than the file holds");
  for (const auto& [time, state] : reader.GetMouseData()) {
    if (time != state.m_time) qvfuzz::Fail("a mouse state under another time");
  }
  for (const auto& [time, key] : reader.GetCtrlKeyData()) {
    if (time != key.m_time) qvfuzz::Fail("a control-key state under another time");
  }
  // Placed after the refused and accepted cases have joined, so it covers both.
  if (qvfuzz::ReadBytes(path) != std::string(reinterpret_cast<const char*>(data), size)) {
    qvfuzz::Fail("reading the side data changed its file");
  }
  return 0;
}
