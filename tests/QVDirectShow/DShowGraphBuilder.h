// Builds small graphs for the layer's tests: a synthetic camera or microphone into a
// writer, run to the end of its stream.
#pragma once

#include "dshow.h"
#include "DShowFixture.h"

#include <gtest/gtest.h>

namespace qvtest {

inline QVComPtr<IBaseFilter> BindDevice(const GUID& category, size_t index = 0) {
  QVComPtr<ICreateDevEnum> devices;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_SystemDeviceEnum, &devices));
  QVComPtr<IEnumMoniker> monikers;
  EXPECT_EQ(S_OK, devices->CreateClassEnumerator(category, &monikers, 0));
  QVComPtr<IMoniker> moniker;
  for (size_t i = 0; i <= index; ++i) {
    EXPECT_EQ(S_OK, monikers->Next(&moniker));
  }
  QVComPtr<IBaseFilter> filter;
  EXPECT_EQ(S_OK, moniker->BindToObject(&filter));
  return filter;
}

inline QVComPtr<IPin> PinNamed(const QVComPtr<IBaseFilter>& filter, const std::u16string& name) {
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

}  // namespace qvtest
