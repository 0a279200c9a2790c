// The string dictionary loader (a language pack of either form): a file it refuses leaves
// the dictionary as it was, and the file is never changed.
#include "FuzzHome.h"

#include "QVPath.h"
#include "QVStringDictionary.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qvfuzz::WorkFolder() + "/strings.lang";
  qvfuzz::WriteBytes(path, data, size);

  QVStringDictionary dictionary;
  dictionary.RegisterKeyValue("kKept", "kept text");
  const bool loaded = dictionary.LoadFromFile(QVPath(path));
  if (!loaded && dictionary.GetKeyValue("kKept") != "kept text") {
    qvfuzz::Fail("a refused language pack changed the dictionary");
  }
  if (qvfuzz::ReadBytes(path) != std::string(reinterpret_cast<const char*>(data), size)) {
    qvfuzz::Fail("loading a language pack changed its file");
  }
  return 0;
}
