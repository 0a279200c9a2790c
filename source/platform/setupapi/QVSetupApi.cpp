// Device information lists over the device source (sysfs or a test's table). A list is a
// snapshot taken when it is made; handles are numbers that are never reused.
#include "setupapi.h"

#include "QVSetupApiDevices.h"

#include "QVWin32MemoryKeys.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The process-wide state, with every member guarded by `mutex`. An unset `testDevices` means sysfs
// is read, while an empty vector stands for a machine without devices.
struct SetupApiState {
  std::mutex mutex;
  std::optional<std::vector<QVSetupApiDevice>> testDevices;
  std::map<std::string, int> failures;
  std::map<uintptr_t, std::vector<QVSetupApiDevice>> lists;
  uintptr_t nextHandle = 0x100;
};

SetupApiState& State() {
  // Allocated once and never deleted, so calls made while static objects are being destroyed still
  // find a live mutex and map.
  static SetupApiState* state = new SetupApiState;
  return *state;
}

// The caller holds the mutex. Each failure uses up one count: a count of 2 fails two calls, and
// the third goes through.
bool ShouldFailLocked(SetupApiState& state, const char* function) {
  const auto it = state.failures.find(function);
  if (it == state.failures.end() || it->second == 0) {
    return false;
  }
  --it->second;
  return true;
}

// The device `data` names in `set`, copied out under the lock; null with the last error set.
std::optional<QVSetupApiDevice> FindDevice(HDEVINFO set, const SP_DEVINFO_DATA* data) {
  SetupApiState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  const auto list = state.lists.find(reinterpret_cast<uintptr_t>(set));
  if (list == state.lists.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return std::nullopt;
  }
  // DevInst is the index plus one, so a list of three devices accepts 1 to 3, and 0 never names a
  // device.
  if (data->DevInst == 0 || data->DevInst > list->second.size()) {
    SetLastError(ERROR_NO_SUCH_DEVINST);
    return std::nullopt;
  }
  // A copy, so the caller can go on without the lock even if another thread destroys the list.
  return list->second[data->DevInst - 1];
}

// The result points into `device` and lives no longer than it. Null means a property this layer
// does not know; a pointer to an empty optional means this device lacks it.
const std::optional<std::u16string>* Property(const QVSetupApiDevice& device, DWORD property) {
  switch (property) {
    case SPDRP_DEVICEDESC: return &device.description;
    case SPDRP_DRIVER: return &device.driver;
    case SPDRP_MFG: return &device.manufacturer;
    case SPDRP_FRIENDLYNAME: return &device.friendlyName;
    default: return nullptr;
  }
}

}  // namespace

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND, DWORD flags) {
  const HDEVINFO invalid = static_cast<HDEVINFO>(INVALID_HANDLE_VALUE);
  // An empty enumerator string passes like a null one.
  if (!classGuid || (enumerator && *enumerator) || (flags & DIGCF_ALLCLASSES) ||
      !(flags & DIGCF_PRESENT)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return invalid;
  }
  SetupApiState& state = State();
  std::optional<std::vector<QVSetupApiDevice>> devices;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (ShouldFailLocked(state, "SetupDiGetClassDevsW")) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return invalid;
    }
    // Copied under the lock, so that the sysfs read and the filtering below run without it and do
    // not hold up other threads.
    devices = state.testDevices;
  }
  if (!devices) {
    devices = QVSetupApiListSysfsDevices("/sys");
  }
  std::vector<QVSetupApiDevice> ofClass;
  for (QVSetupApiDevice& device : *devices) {
    if (device.classGuid == *classGuid) {
      // Moving is fine because `devices` is this call's own copy. The source's order is kept, and
      // it becomes the enumeration order.
      ofClass.push_back(std::move(device));
    }
  }
  std::lock_guard<std::mutex> lock(state.mutex);
  // Taken under a second lock, so two calls that overlapped while reading still get different
  // handles.
  const uintptr_t handle = state.nextHandle++;
  state.lists.emplace(handle, std::move(ofClass));
  SetLastError(0);
  return reinterpret_cast<HDEVINFO>(handle);
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data) {
  SetupApiState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  const auto list = state.lists.find(reinterpret_cast<uintptr_t>(set));
  if (list == state.lists.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (index >= list->second.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  data->ClassGuid = list->second[index].classGuid;
  // FindDevice turns this back into an index by subtracting one; the two must change together.
  data->DevInst = index + 1;
  data->Reserved = 0;
  return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property,
                                       DWORD* propertyRegDataType, BYTE* buffer,
                                       DWORD bufferSize, DWORD* requiredSize) {
  const std::optional<QVSetupApiDevice> device = FindDevice(set, data);
  if (!device) {
    return FALSE;
  }
  // Points into the local `device`, which has to outlive the copy at the end.
  const std::optional<std::u16string>* text = Property(*device, property);
  if (!text || !*text) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  // Bytes, not characters, with the terminating zero: a text of three UTF-16 units needs (3 + 1) *
  // 2 = 8.
  const DWORD needed = static_cast<DWORD>(((*text)->size() + 1) * sizeof(char16_t));
  // Size and type are reported before the buffer is checked, so a first call without a buffer
  // learns both.
  if (requiredSize) {
    *requiredSize = needed;
  }
  if (propertyRegDataType) {
    *propertyRegDataType = REG_SZ;
  }
  if (!buffer || bufferSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, (*text)->c_str(), needed);
  return TRUE;
}

HKEY SetupDiOpenDevRegKey(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD scope, DWORD hwProfile,
                          DWORD keyType, REGSAM access) {
  const HKEY invalid = static_cast<HKEY>(INVALID_HANDLE_VALUE);
  if (scope != DICS_FLAG_GLOBAL || hwProfile != 0 || keyType != DIREG_DRV ||
      (access & KEY_SET_VALUE)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return invalid;
  }
  // Looked up before the failure switch is asked, so a bad handle or bad data does not use up a
  // count. FindDevice takes the same non-recursive mutex, so it must not be called with the lock
  // held.
  const std::optional<QVSetupApiDevice> device = FindDevice(set, data);
  if (!device) {
    return invalid;
  }
  {
    SetupApiState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (ShouldFailLocked(state, "SetupDiOpenDevRegKey")) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return invalid;
    }
  }
  std::vector<QVWin32MemoryValue> values;
  if (device->driverVersion) {
    values.push_back(QVWin32MemoryText(u"DriverVersion", *device->driverVersion));
  }
  if (device->driverDesc) {
    values.push_back(QVWin32MemoryText(u"DriverDesc", *device->driverDesc));
  }
  if (device->providerName) {
    values.push_back(QVWin32MemoryText(u"ProviderName", *device->providerName));
  }
  if (device->driverDate) {
    QVWin32MemoryValue date;
    date.name = u"DriverDateData";
    date.type = REG_BINARY;
    date.data.resize(sizeof(uint64_t));
    // Lowest byte first, whatever the machine's byte order: 0x0102 is stored as 02 01 followed by
    // six zeros.
    for (size_t i = 0; i < sizeof(uint64_t); ++i) {
      date.data[i] = static_cast<BYTE>(*device->driverDate >> (8 * i));
    }
    values.push_back(std::move(date));
  }
  // `data` is not null here, as FindDevice has already refused that.
  return QVWin32OpenMemoryKey("driver key of device " + std::to_string(data->DevInst),
                              std::move(values));
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  SetupApiState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.lists.erase(reinterpret_cast<uintptr_t>(set)) != 1) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

void QVSetupApiSetDevicesForTesting(std::vector<QVSetupApiDevice> devices) {
  SetupApiState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Lists already open keep their own devices; only later ones see these.
  state.testDevices = std::move(devices);
}

void QVSetupApiResetForTesting() {
  SetupApiState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // nextHandle is left to run on, so a handle from before the reset cannot match a list made after
  // it.
  state.testDevices.reset();
  state.failures.clear();
  state.lists.clear();
}

void QVSetupApiFailNextCallsForTesting(const std::string& function, int count) {
  SetupApiState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Replaces what is left of an earlier count rather than adding to it; 0 switches the failure
  // off.
  state.failures[function] = count;
}
