// The preferences loader ("preferences.xml" of the user's configuration): a damaged file
// raises "kQVTNPrefFileReadError" or reads what it can, and is never changed.
#include "FuzzContext.h"
#include "FuzzHome.h"

#include "tenareccore/model/preferences/QVTNPrefLoader.h"

#include "QVFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::ProjectContext();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QVTNContext& context = qvfuzz::ProjectContext();
  const std::string path = context.GetPrefFile().GetPathString().GetUTF8String();
  qvfuzz::WriteBytes(path, data, size);
  const std::string folder = path.substr(0, path.rfind('/'));
  const std::string before = qvfuzz::ListFolder(folder);

  qvfuzz::LoadExpectingKeys({"kQVTNPrefFileReadError"}, [&] {
    QVTNPrefLoader loader(context);
    loader.Load();
    (void)loader.GetLoaded();
  });
  if (qvfuzz::ReadBytes(path) != std::string(reinterpret_cast<const char*>(data), size) ||
      qvfuzz::ListFolder(folder) != before) {
    qvfuzz::Fail("loading the preferences changed their folder");
  }
  return 0;
}
