// Where SetupAPI's devices come from: sysfs, read when a list is made.
//
// IMAGE: the video4linux nodes (/sys/class/video4linux/*), one device per parent device (a
//   camera's capture and metadata nodes are one device); friendly name = the first node's
//   "name".
// MEDIA: the sound cards (/sys/class/sound/card<N>); friendly name = the card's "id".
// DISPLAY: the DRM cards (/sys/class/drm/card<N>, not their connectors); no friendly name.
// For each: description and manufacturer = "product" and "manufacturer" of the parent device
// or the device above it (USB devices have them), driver = the parent's "driver" link's name;
// the driver key: "DriverVersion" = /sys/module/<module>/version when the module has one,
// "DriverDesc" = the module's name. Linux keeps no provider and no driver date, so
// "ProviderName" and "DriverDateData" are never there. Devices are in the order of their
// numbers (card2 before card10).
#pragma once

#include "QVGuid.h"
#include "QVSetupApiExport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct QVSetupApiDevice {
  GUID classGuid{};
  std::optional<std::u16string> friendlyName;
  std::optional<std::u16string> description;
  std::optional<std::u16string> manufacturer;
  std::optional<std::u16string> driver;
  // The driver key's values.
  std::optional<std::u16string> driverVersion;
  std::optional<std::u16string> driverDesc;
  std::optional<std::u16string> providerName;
  std::optional<uint64_t> driverDate;  // FILETIME: 100-ns units since 1 January 1601 UTC
};

// The devices of the three classes under a sysfs root ("/sys" for the machine's).
QVSETUPAPI_EXPORT std::vector<QVSetupApiDevice> QVSetupApiListSysfsDevices(
    const std::string& sysfsRoot);

// Lists are made from `devices` instead of sysfs until the reset.
QVSETUPAPI_EXPORT void QVSetupApiSetDevicesForTesting(std::vector<QVSetupApiDevice> devices);
// Back to sysfs; the failure switches and open lists are forgotten.
QVSETUPAPI_EXPORT void QVSetupApiResetForTesting();
// The next `count` calls of the named function fail ("SetupDiGetClassDevsW",
// "SetupDiOpenDevRegKey").
QVSETUPAPI_EXPORT void QVSetupApiFailNextCallsForTesting(const std::string& function,
                                                         int count);
