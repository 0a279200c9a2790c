// Fixture for tests of the DirectShow layer and its callers: the layer's switches and
// devices reset around each test, the log captured in a file, and builders for devices.
// Header-only; only test programs that link QVDirectShow include it.
#pragma once

#include "QVDShowDevices.h"
#include "QVDShowTesting.h"
#include "dshow.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVLogger.h"

#include <string>
#include <vector>

namespace qvtest {

// Gives each test a clean DirectShow layer and its own log file, and builds the fake devices the
// test runs against. The builders nest: modes go into a pin, pins into a device, and SetCameras or
// SetMicrophones registers the finished list under its device category. BindDevice and PinNamed
// then go the other way, through the layer's own enumeration, to reach the filter and pin a
// description stands for. The reset runs both before and after the test, so a list set by one test
// does not reach the next.
class DShowFixture : public TestHome {
 protected:
  void SetUp() override {
    QVDShowTesting::ResetForTesting();
    QVDShowDevices::ResetForTesting();
    gQVLogger.SetLogFilePath(QVString(TempPath("dshow_log.txt").string()));
    gQVLogger.LogEnableAtRuntime(true);
  }
  void TearDown() override {
    QVDShowTesting::ResetForTesting();
    QVDShowDevices::ResetForTesting();
  }

  std::string LogText() const { return ReadFileBytes(TempPath("dshow_log.txt")); }
  // Matches any part of the log, so a fragment of a line is enough; the file is read again on each
  // call and shows what was written up to then.
  bool Logged(const std::string& line) const { return LogText().find(line) != std::string::npos; }

  // `frameDuration` is in units of 100 ns: 333333 gives about 30 frames a second. The default
  // `bitCount` suits RGB24; a subtype of another depth needs its own.
  static QVDShowCapabilityEntry Mode(const GUID& subtype, int width, int height,
                                     REFERENCE_TIME frameDuration, int bitCount = 24) {
    QVDShowCapabilityEntry entry;
    entry.type = QVDShowMediaTypeValue::Video(subtype, width, height, bitCount, frameDuration);
    return entry;
  }
  static QVDShowCapabilityEntry AudioMode(DWORD rate, WORD bits, WORD channels) {
    QVDShowCapabilityEntry entry;
    entry.type = QVDShowMediaTypeValue::Audio(rate, bits, channels);
    return entry;
  }
  static QVDShowPinDescription CapturePin(std::vector<QVDShowCapabilityEntry> modes,
                                   const std::u16string& name = u"Capture") {
    QVDShowPinDescription pin;
    pin.name = name;
    pin.category = PIN_CATEGORY_CAPTURE;
    pin.capabilities = std::move(modes);
    return pin;
  }
  static QVDShowDeviceDescription Device(const std::u16string& name, std::vector<QVDShowPinDescription> pins) {
    QVDShowDeviceDescription device;
    device.friendlyName = name;
    device.pins = std::move(pins);
    return device;
  }
  // The filter of the index-th device of a category.
  static QVComPtr<IBaseFilter> BindDevice(const GUID& category, size_t index = 0) {
    QVComPtr<ICreateDevEnum> devices;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, &devices));
    QVComPtr<IEnumMoniker> monikers;
    EXPECT_EQ(S_OK, devices->CreateClassEnumerator(category, &monikers, 0));
    QVComPtr<IMoniker> moniker;
    // Each Next replaces the moniker, so `index` 1 takes two calls and ends on the second device.
    // Without an enumerator the loop is skipped and the result is a null filter.
    for (size_t i = 0; monikers && i <= index; ++i) {
      EXPECT_EQ(S_OK, monikers->Next(&moniker));
    }
    QVComPtr<IBaseFilter> filter;
    if (moniker) {
      EXPECT_EQ(S_OK, moniker->BindToObject(&filter));
    }
    return filter;
  }
  // The name must match in full; the first such pin wins, and null means that none has it.
  static QVComPtr<IPin> PinNamed(const QVComPtr<IBaseFilter>& filter, const std::u16string& name) {
    std::vector<QVComPtr<IPin>> pins;
    filter->EnumPins(&pins);
    for (const auto& pin : pins) {
      PIN_INFO info{};
      pin->QueryPinInfo(&info);
      if (info.achName == name) {
        return pin;
      }
    }
    return nullptr;
  }
  static void SetCameras(std::vector<QVDShowDeviceDescription> devices) {
    QVDShowDevices::SetDevicesForTesting(CLSID_VideoInputDeviceCategory, std::move(devices));
  }
  static void SetMicrophones(std::vector<QVDShowDeviceDescription> devices) {
    QVDShowDevices::SetDevicesForTesting(CLSID_AudioInputDeviceCategory, std::move(devices));
  }
};

}  // namespace qvtest
