// Object creation by class id, the running object table, property frames and the setup
// class device list.
#include "dshow.h"

#include "QVDShowDevices.h"
#include "QVDShowTesting.h"
#include "detail/QVDShowFactories.h"
#include "detail/QVDShowGraph.h"

#include "QVString.h"

#include <map>
#include <mutex>

// Creates the object behind a class id. The output is cleared first, so it is null after a
// failure, and a failure injected by a test is returned before anything is built. An id outside
// the chain gets the code Windows uses for a class that is not registered.
HRESULT CoCreateInstance(const GUID& clsid, QVComPtr<IUnknown>* object) {
  object->reset();
  const HRESULT injected = QVDShowTesting::InjectedCreateFailure(clsid);
  if (FAILED(injected)) {
    return injected;
  }
  if (clsid == CLSID_FilterGraph) {
    *object = std::make_shared<QVDShowGraph>();
  } else if (clsid == CLSID_SystemDeviceEnum) {
    *object = QVDShowCreateDeviceEnumerator();
  } else if (clsid == CLSID_NullRenderer) {
    *object = QVDShowCreateNullRenderer();
  } else if (clsid == CLSID_FileWriter) {
    *object = QVDShowCreateFileWriter();
  } else if (clsid == CLSID_WavDest) {
    *object = QVDShowCreateWavDest();
  } else if (clsid == CLSID_TNFixTs) {
    *object = QVDShowCreateFixTsFilter();
  } else if (clsid == CLSID_WMAsfWriter) {
    *object = QVDShowCreateAsfWriter();
  } else if (clsid == CLSID_WMAsfReader) {
    *object = QVDShowCreateAsfReader();
  } else if (clsid == CLSID_MjpegDec) {
    *object = QVDShowCreateMjpegDecompressor();
  } else {
    return REGDB_E_CLASSNOTREG;
  }
  return S_OK;
}

namespace {

// Numbers count up from 1 and are not handed out again after a revoke, so an old number does not
// reach a newer entry. The entry keeps its own pointer to the object until it is revoked.
struct Rot {
  std::mutex mutex;
  DWORD next = 1;
  std::map<DWORD, std::pair<std::u16string, QVComPtr<IUnknown>>> entries;
};

Rot& TheRot() {
  static Rot rot;
  return rot;
}

}  // namespace

HRESULT RotRegister(const QVComPtr<IUnknown>& object, const std::u16string& itemName,
                    DWORD* registration) {
  if (!QVDShowTesting::RotAvailable()) {
    return E_FAIL;
  }
  // One lock covers taking the number and storing the entry, so two threads cannot register under
  // the same number.
  std::lock_guard<std::mutex> lock(TheRot().mutex);
  *registration = TheRot().next++;
  TheRot().entries[*registration] = {itemName, object};
  QVDShowTesting::RecordCall("RotRegister " + QVString(itemName).GetUTF8String());
  return S_OK;
}

HRESULT RotRevoke(DWORD registration) {
  if (!QVDShowTesting::RotAvailable()) {
    return E_FAIL;
  }
  std::lock_guard<std::mutex> lock(TheRot().mutex);
  // erase() returns how many entries it removed, so an unknown number or a second revoke gives
  // E_INVALIDARG.
  return TheRot().entries.erase(registration) == 1 ? S_OK : E_INVALIDARG;
}

// Shows no window: it records the caption and the number of pages and reports success at once.
HRESULT OleCreatePropertyFrame(HWND, const char16_t* caption, const std::vector<QVComPtr<IUnknown>>&,
                               const CAUUID& pages) {
  QVDShowTesting::RecordCall("OleCreatePropertyFrame " + QVString(caption).GetUTF8String() + " " +
                             std::to_string(pages.cElems));
  return S_OK;
}

// Draws on the same list as the device enumerator, so names match between the two, including
// devices set by a test. A camera without a readable name is left out, and any class other than
// the image class gives an empty list.
std::vector<QVSetupDevice> SetupDiPresentDevices(const GUID& setupClass) {
  std::vector<QVSetupDevice> devices;
  if (setupClass != GUID_DEVCLASS_IMAGE) {
    return devices;
  }
  for (const QVDShowDeviceDescription& device : QVDShowDevices::Devices(CLSID_VideoInputDeviceCategory)) {
    if (device.friendlyName) {
      devices.push_back({*device.friendlyName, device.description});
    }
  }
  return devices;
}
