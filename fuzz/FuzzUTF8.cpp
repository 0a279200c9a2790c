// UTF-8 decoding into QVString: any bytes decode, and what they decode to survives a round
// trip through UTF-8 unchanged (malformed sequences became U+FFFD, never a lone surrogate).
#include "FuzzHome.h"

#include "QVString.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const QVString decoded(bytes);
  const std::string encoded = decoded.GetUTF8String();
  if (QVString(encoded) != decoded) qvfuzz::Fail("decoded text does not survive a round trip");
  // The NUL-terminated constructor reads the same text up to the first NUL.
  const QVString cText(bytes.c_str());
  if (QVString(bytes.substr(0, bytes.find('\0'))) != cText) {
    qvfuzz::Fail("the two narrow constructors disagree");
  }
  return 0;
}
