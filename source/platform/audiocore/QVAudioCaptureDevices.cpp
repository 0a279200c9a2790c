#include "QVAudioCaptureDevices.h"

#include "QVDShowDevices.h"

void GetAudioCaptureDeviceMap(std::map<int, QVString>& devices) {
  devices.clear();
  int id = 0;
  for (const QVDShowDeviceDescription& device : QVDShowDevices::Devices(CLSID_AudioInputDeviceCategory)) {
    if (device.friendlyName) {
      devices[id++] = QVString(*device.friendlyName);
    }
  }
}
