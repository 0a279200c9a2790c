/*
 * Lists sound capture devices through a callback: first a default entry with a null GUID, then the
 * named audio inputs, until the callback returns false.
 */
#include "dsound.h"

#include "QVDShowDevices.h"

#include <string>

HRESULT DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW callback, void* context) {
  if (callback == nullptr) {
    return E_INVALIDARG;
  }
  if (!callback(nullptr, u"Primary Sound Capture Driver", u"", context)) {
    return S_OK;
  }
  uint32_t index = 0;
  for (const QVDShowDeviceDescription& device : QVDShowDevices::Devices(CLSID_AudioInputDeviceCategory)) {
    // Nameless devices count too: if the first has no name, the second still gets 0xD50C0002.
    ++index;
    if (!device.friendlyName) {
      continue;
    }
    // A stable identity per listing position, as each capture device has its own GUID.
    GUID guid{};
    guid.Data1 = 0xD50C0000u + index;
    const std::u16string& description =
        device.description.empty() ? *device.friendlyName : device.description;
    if (!callback(&guid, description.c_str(), u"", context)) {
      break;
    }
  }
  return S_OK;
}
