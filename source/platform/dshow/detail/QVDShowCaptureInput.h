// The one way the capture filter opens a machine's device: an input that hands over what
// the device captured, piece by piece (a whole frame of a camera, some sound of a
// microphone), in the format of the pin's connection. Cameras open through FFmpeg's
// device inputs ("v4l2"); microphones through ALSA; a device description that names
// another FFmpeg input format (a FIFO of raw video or sound, a lavfi source) opens that
// instead, through the same code, which is how the capture path is tried without a device.
#pragma once

#include "QVDShowDevices.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class QVDShowCaptureInput {
 public:
  virtual ~QVDShowCaptureInput() = default;
  // The next piece the device captured into `data`; false at the device's end (unplugged,
  // a read error, or `stop` set meanwhile), with `*error` the errno (0 for a plain end).
  virtual bool Read(std::vector<BYTE>* data, int* error) = 0;
  // True once after a Read whose piece follows sound the device lost (an overrun).
  virtual bool TakeOverrun() { return false; }
};

// Opens `device` for the connection `type`; null with `*error` the errno when the device
// is missing, busy or refuses the mode. A blocked Read returns soon after `*stop` is set.
std::unique_ptr<QVDShowCaptureInput> QVDShowOpenCaptureInput(const QVDShowDeviceDescription& device,
                                                             const AM_MEDIA_TYPE& type,
                                                             const std::atomic<bool>* stop,
                                                             int* error);

// The two halves of the opener: FFmpeg inputs (cameras and the stand-ins of tests) and
// ALSA's capture PCMs.
std::unique_ptr<QVDShowCaptureInput> QVDShowOpenFormatInput(const std::string& format,
                                                            const std::string& url,
                                                            const AM_MEDIA_TYPE& type,
                                                            const std::atomic<bool>* stop,
                                                            int* error);
std::unique_ptr<QVDShowCaptureInput> QVDShowOpenAlsaInput(const std::string& pcm,
                                                          const AM_MEDIA_TYPE& type,
                                                          const std::atomic<bool>* stop,
                                                          int* error);
