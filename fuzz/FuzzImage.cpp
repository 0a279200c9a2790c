// The image files of annotations and branding as the system loads them:
// QVTNUtils::LoadImageW (Pixmend's QVImage over stb_image, then the drawing buffer). A
// damaged file gives "kQVErrorInternal"; a loaded one has the pixels its size says, and the
// file is never changed.
#include "FuzzContext.h"
#include "FuzzHome.h"

#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVString.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qvfuzz::WorkFolder() + "/logo.png";
  qvfuzz::WriteBytes(path, data, size);

  unsigned char* buffer = nullptr;
  unsigned width = 0;
  unsigned height = 0;
  const bool refused = qvfuzz::LoadExpectingKeys(
      {"kQVErrorInternal"}, [&] { QVTNUtils::LoadImageW(QVString(path), &buffer, width, height); });
  if (!refused) {
    if (buffer == nullptr || width == 0 || height == 0) qvfuzz::Fail("a loaded image is empty");
    // Every byte of the drawing buffer is there to be read (ASan sees a short one).
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    volatile unsigned char sum = buffer[0] ^ buffer[bytes - 1];
    (void)sum;
  }
  delete[] buffer;
  if (qvfuzz::ReadBytes(path) != std::string(reinterpret_cast<const char*>(data), size)) {
    qvfuzz::Fail("loading an image changed its file");
  }
  return 0;
}
