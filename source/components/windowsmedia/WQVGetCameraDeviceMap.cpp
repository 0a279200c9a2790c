/*
 * Builds the camera list in one pass over the system's video input category. Each device is bound
 * to a filter for its pins and to a property bag for its name; its capture pins then go one by one
 * to a helper that appends their modes to the device's list. The device enters the map after that
 * walk, and one without a readable name is left out.
 */
#include "WQVGetCameraDeviceMap.h"

#include "QVDShowUtils.h"

#include "QVLogger.h"
#include "QVPublicUtils.h"
#include "QVTNException.h"

#include "dshow.h"

#include <vector>

namespace {

// The modes of one capture pin, in index order.
void AddPinCapabilities(const QVComPtr<IPin>& pin, bool builtInISight,
                        std::vector<QVCameraDeviceCapability>* capabilities) {
  auto config = QueryInterface<IAMStreamConfig>(pin);
  if (!config) {
    QV_LOG("WQVGetCameraDeviceMap::pCapturePin->QueryInterface failed:%d", E_NOINTERFACE);
    return;
  }
  int count = 0;
  int size = 0;
  HRESULT hr = config->GetNumberOfCapabilities(&count, &size);
  if (FAILED(hr)) {
    QV_LOG("WQVGetCameraDeviceMap::GetNumberOfCapabilities failed:%d", hr);
    return;
  }
  // GetStreamCaps fills this block, but the modes are taken from the media type instead. The
  // minimum of one byte keeps data() usable when size is 0.
  std::vector<BYTE> caps(static_cast<size_t>(std::max(size, 1)));
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE* type = nullptr;
    hr = config->GetStreamCaps(i, &type, caps.data());
    if (FAILED(hr) || type == nullptr) {
      QV_LOG("WQVGetCameraDeviceMap::GetStreamCaps failed:%d", hr);
      continue;
    }
    // The format block is read as a VIDEOINFOHEADER only when both its tag and its length allow
    // it; other formats are passed over but still freed below.
    if (type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER) &&
        type->pbFormat != nullptr) {
      const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
      QVCameraDeviceCapability capability;
      capability.m_width = info->bmiHeader.biWidth;
      capability.m_height = info->bmiHeader.biHeight;
      // AvgTimePerFrame counts units of 100 ns: 333333 gives 30.00003, and adding 0.5 before the
      // cut yields 30. The test for 0 avoids a division by zero.
      capability.m_fps = info->AvgTimePerFrame == 0
                             ? 0
                             : static_cast<int>(10000000.0 / static_cast<double>(info->AvgTimePerFrame) + 0.5);
      capability.m_type = QVDShowUtils::GetDeviceCapability(type->subtype);
      if (capability.m_type == QVCameraDeviceCapability::kUnknown) {
        QV_LOG("found unknown capability: %s", GuidToRegistryText(type->subtype).c_str());
      } else if (capability.m_type == QVCameraDeviceCapability::kMJPG && !builtInISight) {
        // Only the built-in iSight records MJPG (through a decompressor).
        QV_LOG("found MJPG, ignoring since not built-in iSight");
        QVPublicUtils::LogCameraDeviceCapability(capability);
        capability.m_type = QVCameraDeviceCapability::kUnknown;
      }
      // Modes of type kUnknown are added too, while skipped ones leave no gap, so a position in
      // the list can differ from i.
      capabilities->push_back(capability);
    }
    DeleteMediaTypeRecord(type);
  }
}

}  // namespace

void WQVGetCameraDeviceMap(std::map<int, QVCameraDevice>& devices) {
  QVComPtr<ICreateDevEnum> enumerator;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, &enumerator))) {
    return;
  }
  QVComPtr<IEnumMoniker> monikers;
  const HRESULT hr = enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0);
  // S_FALSE is a success code that means an empty category, so the FAILED test below would not
  // catch it.
  if (hr == S_FALSE) {
    QV_LOG("WQVGetCameraDeviceMap::CreateClassEnumerator - CLSID_VideoInputDeviceCategory failed:%d", 1);
    return;
  }
  if (FAILED(hr) || !monikers) {
    return;
  }
  // Advances only when a device is stored: if the second of three devices has no name, the others
  // get 1 and 2.
  int key = 1;
  QVComPtr<IMoniker> moniker;
  while (monikers->Next(&moniker) == S_OK) {
    // A device whose filter cannot be bound is still listed, without modes.
    QVComPtr<IBaseFilter> filter;
    if (FAILED(moniker->BindToObject(&filter))) {
      filter.reset();
    }
    QVComPtr<IPropertyBag> bag;
    HRESULT step = moniker->BindToStorage(&bag);
    if (FAILED(step)) {
      QV_LOG("WQVGetCameraDeviceMap::BindToStorage failed:%d", step);
      continue;
    }
    std::u16string name;
    step = bag->Read(u"FriendlyName", &name);
    if (FAILED(step)) {
      QV_LOG("WQVGetCameraDeviceMap::pPropertyBag->Read failed:%d", step);
      continue;
    }
    QVCameraDevice device;
    device.m_name = QVString(name);
    const bool builtInISight = name == u"Built-in iSight";
    try {
      QVComPtr<IPin> pin;
      // The pin found last is handed back as the point to go on from; a null pin starts the walk
      // and a null result ends it.
      while ((pin = QVDShowUtils::GetPinByCategory(filter, PIN_CATEGORY_CAPTURE, pin))) {
        AddPinCapabilities(pin, builtInISight, &device.m_capabilities);
      }
    } catch (const QVTNException&) {
      // A pin whose category cannot be read ends the walk; the modes found so far stay.
    }
    devices[key++] = device;
  }
}
