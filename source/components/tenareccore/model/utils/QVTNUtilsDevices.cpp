#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVWin32Launcher.h"
#include "dsound.h"

#include "QVPublicUtils.h"

#include <string>
#include <utility>
#include <vector>

namespace {

BOOL CorrectOneName(GUID* guid, const char16_t* description, const char16_t*, void* context) {
  if (guid == nullptr || description == nullptr) {
    return TRUE;  // the primary capture driver has no device of its own
  }
  auto& devices = *static_cast<std::map<int, QVString>*>(context);
  const std::u16string longName(description);
  for (auto& [id, name] : devices) {
    if (longName.find(name.GetUTF16String()) != std::u16string::npos) {
      name = QVString(longName);
      break;
    }
  }
  return TRUE;
}

}  // namespace

void QVTNUtils::CorrectAudioDeviceNames(std::map<int, QVString>& devices) {
  DirectSoundCaptureEnumerateW(&CorrectOneName, &devices);
}

QVUINTSize QVTNUtils::GetScreenResolutionToUse() { return QVPublicUtils::GetNewProjectSize(true); }

void QVTNUtils::OpenDeviceProperties(HWND__*, HINSTANCE__*) {
  // The desktop's own settings for sound devices (and, in the desktop's panel, cameras),
  // the first that is installed; the program runs on its own.
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kSettings = {
      {"pavucontrol", {}},
      {"gnome-control-center", {"sound"}},
  };
  for (const auto& [program, arguments] : kSettings) {
    if (QVWin32HasLauncher(program)) {
      QVWin32StartLauncher(program, arguments);
      return;
    }
  }
}
