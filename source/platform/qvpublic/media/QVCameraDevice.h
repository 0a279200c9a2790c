// One camera: its name (the device's identity everywhere) and its capture modes.
#pragma once

#include "QVCameraDeviceCapability.h"
#include "QVString.h"

#include <vector>

struct QVCameraDevice {
  QVString m_name;
  std::vector<QVCameraDeviceCapability> m_capabilities;
};
