// The settings file "qvtn.ini" as the project context reads it: QVTNSettingsIni over
// QVSimpleIniFileReader. A damaged file gives "kQVTNExceptionIniFileError" or the defaults,
// and is never changed.
#include "FuzzHome.h"

#include "model/context/QVTNSettingsIni.h"
#include "QVTNException.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvfuzz::SetUpHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qvfuzz::ResourcesFolder() + "/qvtn.ini";
  qvfuzz::WriteBytes(path, data, size);
  QVTNSettingsIni ini;
  try {
    if (!ini.Read()) qvfuzz::Fail("an existing settings file counted as missing");
    unsigned fps = 0;
    if (!ini.Apply("PRESENTATION_FPS", fps)) qvfuzz::Fail("a read file lacks PRESENTATION_FPS");
    QVString text;
    ini.Apply("OPENGL_NPOT", text);
    bool flag = false;
    ini.Apply("LOG", flag);
    int number = 0;
    ini.Apply("KEYFRAME_GAP_IN_FRAMES", number);
  } catch (const QVTNException& e) {
    if (e.GetReason() != "kQVTNExceptionIniFileError") {
      qvfuzz::Fail("unexpected key " + e.GetReason().GetUTF8String());
    }
  }
  if (qvfuzz::ReadBytes(path) != std::string(reinterpret_cast<const char*>(data), size)) {
    qvfuzz::Fail("reading the settings changed their file");
  }
  return 0;
}
