/*
 * Lists the named audio input devices under ids counted from 0, and reads or sets a device's
 * capture volume by such an id. An id is only a position in the listing, so the map and the lookup
 * behind the volume calls must skip the same devices. The volume calls find the device first, then
 * go to the ALSA mixer by device path, or to the synthetic microphone for a device of another
 * source.
 */
#include "QVAudioCaptureDevices.h"

#include "detail/QVAudioMixer.h"

#include "QVDShowDevices.h"

#include "QVLogger.h"

#include <optional>
#include <vector>

namespace {

// The ids count the devices that have a name, as the device map does.
std::optional<QVDShowDeviceDescription> DeviceWithID(int deviceId) {
  if (deviceId < 0) return std::nullopt;
  int id = 0;
  for (const QVDShowDeviceDescription& device : QVDShowDevices::Devices(CLSID_AudioInputDeviceCategory)) {
    // A nameless device uses up no id: with the names A, none, B, id 1 is B.
    if (!device.friendlyName) continue;
    if (id++ == deviceId) return device;
  }
  return std::nullopt;
}

}  // namespace

void GetAudioCaptureDeviceMap(std::map<int, QVString>& devices) {
  devices.clear();
  int id = 0;
  for (const QVDShowDeviceDescription& device : QVDShowDevices::Devices(CLSID_AudioInputDeviceCategory)) {
    if (device.friendlyName) {
      devices[id++] = QVString(*device.friendlyName);
    }
  }
}

bool GetAudioDeviceVolume(int deviceId, float& volume) {
  const std::optional<QVDShowDeviceDescription> device = DeviceWithID(deviceId);
  if (!device) {
    gQVLogger.Log("GetAudioDeviceVolume: no audio capture device %d", deviceId);
    return false;
  }
  if (device->source != QVDShowDeviceSource::kALSA) {
    volume = QVDShowGetSyntheticMicrophoneVolume();
    return true;
  }
  return QVAudioMixerGetCaptureVolume(device->devicePath, volume);
}

bool SetAudioDeviceVolume(int deviceId, float volume) {
  // The negated range test also refuses NaN, for which both comparisons are false.
  if (!(volume >= 0.0f && volume <= 1.0f)) {
    gQVLogger.Log("SetAudioDeviceVolume: volume %f is outside 0 to 1", static_cast<double>(volume));
    return false;
  }
  const std::optional<QVDShowDeviceDescription> device = DeviceWithID(deviceId);
  if (!device) {
    gQVLogger.Log("SetAudioDeviceVolume: no audio capture device %d", deviceId);
    return false;
  }
  if (device->source != QVDShowDeviceSource::kALSA) {
    QVDShowSetSyntheticMicrophoneVolume(volume);
    return true;
  }
  return QVAudioMixerSetCaptureVolume(device->devicePath, volume);
}
