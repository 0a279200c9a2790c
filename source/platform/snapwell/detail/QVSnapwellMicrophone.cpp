#include "detail/QVSnapwellMicrophone.h"

#include "QVAudioCaptureDevices.h"

#include "QVLogger.h"
#include "QVString.h"

#include <map>

namespace snapwell {

bool IsKnownAudioCaptureDevice(int deviceId) {
  std::map<int, QVString> devices;
  GetAudioCaptureDeviceMap(devices);
  return devices.count(deviceId) != 0;
}

bool StartMicrophoneRecording(int deviceId, const QVPath& wavPath) {
  QV_LOG("Snapwell: sound from audio device %d is not recorded yet; no '%s' is written",
         deviceId, wavPath.GetUTF8Path().c_str());
  return true;
}

bool EndMicrophoneRecording() { return true; }

}  // namespace snapwell
