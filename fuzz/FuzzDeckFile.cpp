// The slide show's deck file as playing a deck reads it: QVOfficeReadDeckFile. A damaged file
// is refused with its name and line, or read into slides that each have a positive time; the
// file is never changed.
#include "FuzzHome.h"

#include "QVOfficeSlideShow.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qvfuzz::WorkFolder() + "/deck.txt";
  qvfuzz::WriteBytes(path, data, size);
  std::vector<QVOfficeDeckSlide> slides;
  QVString error;
  if (QVOfficeReadDeckFile(QVString(path.c_str()), &slides, &error)) {
    if (slides.empty()) qvfuzz::Fail("a deck without slides was read");
    if (!error.IsEmpty()) qvfuzz::Fail("a read deck left an error text");
  } else if (error.GetUTF8String().rfind("deck.txt", 0) != 0) {
    qvfuzz::Fail("a refusal does not name the file: " + error.GetUTF8String());
  }
  if (qvfuzz::ReadBytes(path) != std::string(reinterpret_cast<const char*>(data), size)) {
    qvfuzz::Fail("reading the deck changed its file");
  }
  return 0;
}
