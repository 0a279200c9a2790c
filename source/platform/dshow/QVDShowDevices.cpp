/*
 * Answers which capture devices a category has and turns their descriptions into the COM-style
 * objects a client walks through. The enumerator takes a copy of the list from Devices, hands out
 * one moniker per description, and each moniker yields a property bag with the name or a capture
 * filter. A list set by a test replaces the probed and synthetic devices of its category. That
 * list, the synthetic microphone's settings and the last device error live in one registry behind
 * a mutex.
 */
#include "QVDShowDevices.h"

#include "dshow.h"
#include "detail/QVDShowFilterBase.h"
#include "detail/QVDShowMicrophoneFile.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// The mutex guards every other field. It is not recursive, so code that holds it must not call
// another function here that locks it.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::vector<QVDShowDeviceDescription>> configured;  // by category text
  std::string microphoneFile;
  float microphoneVolume = 1.0f;
  std::string deviceError;
};

// A function-local static is built on first use, and C++ makes that first use thread-safe, so
// callers need no start-up order.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

QVDShowPinDescription CapturePin(std::vector<QVDShowMediaTypeValue> modes) {
  QVDShowPinDescription pin;
  pin.name = u"Capture";
  pin.category = PIN_CATEGORY_CAPTURE;
  for (auto& mode : modes) {
    QVDShowCapabilityEntry entry;
    entry.type = std::move(mode);
    pin.capabilities.push_back(std::move(entry));
  }
  return pin;
}

class QVDShowPropertyBag : public IPropertyBag {
 public:
  explicit QVDShowPropertyBag(std::optional<std::u16string> name) : m_name(std::move(name)) {}
  // A device without a name fails here just as an unknown property does, which is how a test plays
  // a camera whose name cannot be read.
  HRESULT Read(const char16_t* name, std::u16string* value) override {
    if (std::u16string(name) != u"FriendlyName" || !m_name) {
      return E_FAIL;
    }
    *value = *m_name;
    return S_OK;
  }

 private:
  std::optional<std::u16string> m_name;
};

class QVDShowMoniker : public IMoniker {
 public:
  explicit QVDShowMoniker(QVDShowDeviceDescription device) : m_device(std::move(device)) {}
  // The output is cleared first, so a failed bind leaves the caller with a null filter and not
  // with an earlier one.
  HRESULT BindToObject(QVComPtr<IBaseFilter>* filter) override {
    filter->reset();
    if (FAILED(m_device.bindObjectResult)) {
      return m_device.bindObjectResult;
    }
    *filter = QVDShowCreateCaptureFilter(m_device);
    return S_OK;
  }
  HRESULT BindToStorage(QVComPtr<IPropertyBag>* bag) override {
    bag->reset();
    if (FAILED(m_device.bindStorageResult)) {
      return m_device.bindStorageResult;
    }
    *bag = std::make_shared<QVDShowPropertyBag>(m_device.friendlyName);
    return S_OK;
  }

 private:
  QVDShowDeviceDescription m_device;
};

class QVDShowEnumMoniker : public IEnumMoniker {
 public:
  explicit QVDShowEnumMoniker(std::vector<QVDShowDeviceDescription> devices)
      : m_devices(std::move(devices)) {}
  // The end of the list is S_FALSE, which SUCCEEDED() accepts as success: a loop has to compare
  // with S_OK or check the moniker for null.
  HRESULT Next(QVComPtr<IMoniker>* moniker) override {
    if (m_next >= m_devices.size()) {
      moniker->reset();
      return S_FALSE;
    }
    *moniker = std::make_shared<QVDShowMoniker>(m_devices[m_next++]);
    return S_OK;
  }
  HRESULT Reset() override {
    m_next = 0;
    return S_OK;
  }

 private:
  std::vector<QVDShowDeviceDescription> m_devices;
  size_t m_next = 0;
};

}  // namespace

class QVDShowDeviceEnumerator : public ICreateDevEnum {
 public:
  // An empty category gives S_FALSE and a null enumerator, as the Windows device enumerator does,
  // so success alone does not mean there is something to enumerate.
  HRESULT CreateClassEnumerator(const GUID& category, QVComPtr<IEnumMoniker>* enumerator,
                                DWORD) override {
    enumerator->reset();
    std::vector<QVDShowDeviceDescription> devices = QVDShowDevices::Devices(category);
    if (devices.empty()) {
      return S_FALSE;
    }
    *enumerator = std::make_shared<QVDShowEnumMoniker>(std::move(devices));
    return S_OK;
  }
};

QVComPtr<IUnknown> QVDShowCreateDeviceEnumerator() {
  return std::make_shared<QVDShowDeviceEnumerator>();
}

AM_MEDIA_TYPE* QVDShowMediaTypeValue::CreateCopy() const {
  return CreateMediaType(&type);
}

// Callers ask twice: first with a null record to learn the size, then with a buffer of at least
// that size. With a 40-byte format block the size is sizeof(AM_MEDIA_TYPE) + 40. A buffer that is
// too small is left untouched and *size is raised to what is needed; on success *size stays as it
// was.
HRESULT QVDShowMediaTypeValue::CopyTo(AM_MEDIA_TYPE* record, DWORD* size) const {
  constexpr HRESULT ASF_E_BUFFERTOOSMALL = static_cast<HRESULT>(0xC00D07D1);
  const DWORD needed = static_cast<DWORD>(sizeof(AM_MEDIA_TYPE) + format.size());
  if (record == nullptr) {
    *size = needed;
    return S_OK;
  }
  if (*size < needed) {
    *size = needed;
    return ASF_E_BUFFERTOOSMALL;
  }
  *record = type;
  // The format block starts right behind the record in the same buffer. pbFormat points there, so
  // the caller frees one buffer, and moving the record elsewhere would leave the pointer aimed at
  // the old place.
  auto* block = reinterpret_cast<BYTE*>(record + 1);
  if (!format.empty()) {
    std::memcpy(block, format.data(), format.size());
  }
  record->pbFormat = format.empty() ? nullptr : block;
  record->pUnk = nullptr;
  return S_OK;
}

namespace {

// Takes over a record whose format block was allocated by the helpers. Assign has to copy the
// block before FreeMediaType releases it.
QVDShowMediaTypeValue FromRecord(AM_MEDIA_TYPE& record) {
  QVDShowMediaTypeValue value;
  value.Assign(record);
  FreeMediaType(record);
  return value;
}

}  // namespace

QVDShowMediaTypeValue QVDShowMediaTypeValue::Video(const GUID& subtype, int width, int height,
                                                   int bitCount, REFERENCE_TIME frameDuration) {
  AM_MEDIA_TYPE record;
  MakeVideoInfoMediaType(&record, subtype, width, height, bitCount, frameDuration);
  return FromRecord(record);
}

QVDShowMediaTypeValue QVDShowMediaTypeValue::Audio(DWORD samplesPerSecond, WORD bitsPerSample,
                                                   WORD channels) {
  WAVEFORMATEX wave{};
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = channels;
  wave.nSamplesPerSec = samplesPerSecond;
  wave.wBitsPerSample = bitsPerSample;
  // Bytes per sample frame: 2 channels of 16 bits give 2 * 16 / 8 = 4, and at 44100 Hz that makes
  // 176400 bytes per second.
  wave.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
  wave.nAvgBytesPerSec = samplesPerSecond * wave.nBlockAlign;
  AM_MEDIA_TYPE record;
  MakeWaveMediaType(&record, wave);
  return FromRecord(record);
}

// A configured list wins even when it is empty, which lets a test play a machine without devices.
// Otherwise the probed devices come first and the synthetic one last; a category other than the
// two known ones gives an empty list. The lock ends with the inner block, so no probing happens
// while it is held.
std::vector<QVDShowDeviceDescription> QVDShowDevices::Devices(const GUID& category) {
  {
    std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    auto it = TheRegistry().configured.find(GuidToRegistryText(category));
    if (it != TheRegistry().configured.end()) {
      return it->second;
    }
  }
  std::vector<QVDShowDeviceDescription> devices;
  if (category == CLSID_VideoInputDeviceCategory) {
    devices = ProbeV4L2Cameras();
    devices.push_back(SyntheticCamera());
  } else if (category == CLSID_AudioInputDeviceCategory) {
    devices = ProbeALSACaptureDevices();
    devices.push_back(SyntheticMicrophone());
  }
  return devices;
}

void QVDShowDevices::SetDevicesForTesting(const GUID& category,
                                          std::vector<QVDShowDeviceDescription> devices) {
  std::lock_guard<std::mutex> lock(TheRegistry().mutex);
  TheRegistry().configured[GuidToRegistryText(category)] = std::move(devices);
}

void QVDShowDevices::ResetForTesting() {
  std::lock_guard<std::mutex> lock(TheRegistry().mutex);
  TheRegistry().configured.clear();
  TheRegistry().microphoneFile.clear();
  TheRegistry().microphoneVolume = 1.0f;
  TheRegistry().deviceError.clear();
}

// The swap reads and clears the key under one lock, so two callers cannot both receive the same
// error.
std::string QVDShowTakeDeviceError() {
  std::lock_guard<std::mutex> lock(TheRegistry().mutex);
  std::string key;
  key.swap(TheRegistry().deviceError);
  return key;
}

void QVDShowSetDeviceError(const std::string& key) {
  std::lock_guard<std::mutex> lock(TheRegistry().mutex);
  TheRegistry().deviceError = key;
}

void QVDShowSetSyntheticMicrophoneFile(const std::string& utf8Path) {
  std::lock_guard<std::mutex> lock(TheRegistry().mutex);
  TheRegistry().microphoneFile = utf8Path;
}

void QVDShowSetSyntheticMicrophoneVolume(float volume) {
  std::lock_guard<std::mutex> lock(TheRegistry().mutex);
  TheRegistry().microphoneVolume = volume;
}

float QVDShowGetSyntheticMicrophoneVolume() {
  std::lock_guard<std::mutex> lock(TheRegistry().mutex);
  return TheRegistry().microphoneVolume;
}

// A path set by call goes before the environment variable, which is read anew each time no path is
// set. An empty result means that no file was named.
std::string QVDShowSyntheticMicrophoneFile() {
  {
    std::lock_guard<std::mutex> lock(TheRegistry().mutex);
    if (!TheRegistry().microphoneFile.empty()) {
      return TheRegistry().microphoneFile;
    }
  }
  const char* file = std::getenv("TENAREC_MICROPHONE_FILE");
  return file ? file : "";
}

QVDShowDeviceDescription QVDShowDevices::SyntheticCamera() {
  QVDShowDeviceDescription device;
  device.friendlyName = u"a synthetic camera";
  device.description = u"Synthetic test-picture camera";
  // Frame durations count units of 100 ns: 10000000 / 333333 is about 30 frames per second.
  device.pins.push_back(CapturePin({
      QVDShowMediaTypeValue::Video(MEDIASUBTYPE_RGB24, 1280, 720, 24, 333333),
      QVDShowMediaTypeValue::Video(MEDIASUBTYPE_RGB24, 640, 480, 24, 333333),
  }));
  return device;
}

QVDShowDeviceDescription QVDShowDevices::SyntheticMicrophone() {
  QVDShowDeviceDescription device;
  device.friendlyName = u"a synthetic microphone";
  device.description = u"a synthetic microphone (built-in test signal)";
  device.pins.push_back(CapturePin({QVDShowMediaTypeValue::Audio(44100, 16, 2)}));
  return device;
}
