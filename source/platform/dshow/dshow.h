// The DirectShow interfaces the camera capture and WMV code call: device enumeration,
// filters and pins, the filter graph with its control and event interfaces, and the
// configuration interfaces of capture pins and file filters. Objects are shared through
// QVComPtr (the reference count of COM); QueryInterface asks an object for another of its
// interfaces and answers null when it has none.
#pragma once

#include "QVDShowTypes.h"
#include "QVDirectShowExport.h"
#include "unknwn.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

// Creates an object of a class: the filter graph, the device enumerator and the filters.
// REGDB_E_CLASSNOTREG for a class the layer does not know.
QVDIRECTSHOW_EXPORT HRESULT CoCreateInstance(const GUID& clsid, QVComPtr<IUnknown>* object);

template <class T>
HRESULT CoCreateInstance(const GUID& clsid, QVComPtr<T>* object) {
  object->reset();
  QVComPtr<IUnknown> created;
  const HRESULT hr = CoCreateInstance(clsid, &created);
  if (FAILED(hr)) {
    return hr;
  }
  *object = QueryInterface<T>(created);
  return *object ? S_OK : E_NOINTERFACE;
}

struct IBaseFilter;
struct IFilterGraph;

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

struct PIN_INFO {
  IBaseFilter* pFilter;  // not a held reference
  PIN_DIRECTION dir;
  std::u16string achName;
};

struct IPin : virtual IUnknown {
  virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
  virtual HRESULT ConnectedTo(QVComPtr<IPin>* pin) = 0;
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
};

struct FILTER_INFO {
  std::u16string achName;
  IFilterGraph* pGraph;  // not a held reference here
};

struct IBaseFilter : virtual IUnknown {
  virtual HRESULT EnumPins(std::vector<QVComPtr<IPin>>* pins) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
  virtual HRESULT GetState(DWORD timeoutMS, FILTER_STATE* state) = 0;
};

// Kernel-streaming property sets of a pin (its category).
struct IKsPropertySet : virtual IUnknown {
  virtual HRESULT Get(const GUID& set, DWORD id, void* instance, DWORD instanceSize, void* data,
                      DWORD dataSize, DWORD* returned) = 0;
};

struct VIDEO_STREAM_CONFIG_CAPS {
  GUID guid;
};

struct IAMStreamConfig : virtual IUnknown {
  virtual HRESULT SetFormat(const AM_MEDIA_TYPE* type) = 0;
  // The caller frees *type with DeleteMediaTypeRecord.
  virtual HRESULT GetFormat(AM_MEDIA_TYPE** type) = 0;
  virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
  virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) = 0;
};

struct ALLOCATOR_PROPERTIES {
  long cBuffers;
  long cbBuffer;
  long cbAlign;
  long cbPrefix;
};

struct IAMBufferNegotiation : virtual IUnknown {
  virtual HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) = 0;
  virtual HRESULT GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) = 0;
};

struct IPropertyBag : virtual IUnknown {
  // Reads a text property such as "FriendlyName".
  virtual HRESULT Read(const char16_t* name, std::u16string* value) = 0;
};

struct IMoniker : virtual IUnknown {
  virtual HRESULT BindToObject(QVComPtr<IBaseFilter>* filter) = 0;
  virtual HRESULT BindToStorage(QVComPtr<IPropertyBag>* bag) = 0;
};

struct IEnumMoniker : virtual IUnknown {
  // S_OK with the next moniker, S_FALSE at the end.
  virtual HRESULT Next(QVComPtr<IMoniker>* moniker) = 0;
  virtual HRESULT Reset() = 0;
};

struct ICreateDevEnum : virtual IUnknown {
  // S_FALSE (and no enumerator) when the category has no device.
  virtual HRESULT CreateClassEnumerator(const GUID& category, QVComPtr<IEnumMoniker>* enumerator,
                                        DWORD flags) = 0;
};

struct IFilterGraph : virtual IUnknown {
  virtual HRESULT AddFilter(const QVComPtr<IBaseFilter>& filter, const char16_t* name) = 0;
  virtual HRESULT RemoveFilter(const QVComPtr<IBaseFilter>& filter) = 0;
  virtual HRESULT EnumFilters(std::vector<QVComPtr<IBaseFilter>>* filters) = 0;
  virtual HRESULT FindFilterByName(const char16_t* name, QVComPtr<IBaseFilter>* filter) = 0;
  // Connects two pins without intermediate filters, with `type` or, when null, the first
  // type the output pin offers that the input accepts.
  virtual HRESULT ConnectDirect(const QVComPtr<IPin>& out, const QVComPtr<IPin>& in,
                                const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT Disconnect(const QVComPtr<IPin>& pin) = 0;
};

struct IGraphBuilder : IFilterGraph {
  virtual HRESULT Connect(const QVComPtr<IPin>& out, const QVComPtr<IPin>& in) = 0;
};

struct IMediaControl : virtual IUnknown {
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // VFW_S_STATE_INTERMEDIATE while a transition has not completed within the time-out.
  virtual HRESULT GetState(long timeoutMS, OAFilterState* state) = 0;
};

struct IMediaEventEx : virtual IUnknown {
  // A manual-reset event, set while events are queued; wait on it with WaitForSingleObject.
  virtual HRESULT GetEventHandle(HANDLE* handle) = 0;
  // E_ABORT when no event arrives within the time-out.
  virtual HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long timeoutMS) = 0;
  virtual HRESULT FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) = 0;
  // S_OK with the completion code once the streams have ended; E_ABORT on time-out.
  virtual HRESULT WaitForCompletion(long timeoutMS, long* code) = 0;
};

// Waits for an event handle of the layer: WAIT_OBJECT_0 when it is set, else WAIT_TIMEOUT.
QVDIRECTSHOW_EXPORT DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMS);

struct IFileSinkFilter : virtual IUnknown {
  virtual HRESULT SetFileName(const char16_t* path, const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT GetCurFile(std::u16string* path) = 0;
};

struct IFileSourceFilter : virtual IUnknown {
  virtual HRESULT Load(const char16_t* path, const AM_MEDIA_TYPE* type) = 0;
};

struct IWMProfile;

struct IConfigAsfWriter : virtual IUnknown {
  virtual HRESULT ConfigureFilterUsingProfile(const QVComPtr<IWMProfile>& profile) = 0;
  virtual HRESULT SetIndexMode(BOOL index) = 0;
  virtual HRESULT GetIndexMode(BOOL* index) = 0;
};

struct CAUUID {
  ULONG cElems;
  GUID* pElems;  // CoTaskMemAlloc; the caller frees it
};

struct ISpecifyPropertyPages : virtual IUnknown {
  virtual HRESULT GetPages(CAUUID* pages) = 0;
};

// The system's modal property frame. There is no UI here: the call is recorded in the
// layer's call log and answers S_OK.
QVDIRECTSHOW_EXPORT HRESULT OleCreatePropertyFrame(HWND owner, const char16_t* caption,
                                                   const std::vector<QVComPtr<IUnknown>>& objects,
                                                   const CAUUID& pages);

// Control interface of the time-stamp fixing filter ("Fix Timestamp"). The video-started
// flag is asked on the streaming thread until it answers true, with `*originNS100` set to
// when the recording's video started on the foundation's tick clock. An empty flag means
// the video has always started: every frame passes.
struct IAmbrelMediaInfo : virtual IUnknown {
  virtual HRESULT SetVideoStartedFlag(std::function<bool(uint64_t* originNS100)> started) = 0;
  virtual HRESULT FinishCapture() = 0;
  virtual HRESULT SetOverrideCameraTimestamps(const bool* overrideTimestamps) = 0;
  virtual HRESULT SetFrameDropThreshold(const int64_t* thresholdNS100) = 0;
  virtual HRESULT SetBuiltInCamera(bool builtIn) = 0;
  virtual HRESULT SetDiagnostics(bool diagnosticMode, const char16_t* logFilePath) = 0;
  virtual BOOL HasBadAverageFps() = 0;
  virtual BOOL HasBadBlockFps() = 0;
  virtual BOOL HasDroppedSamples() = 0;
};

// The running object table, where a graph can be registered for inspection.
// E_FAIL (nothing registered) while the table is switched off for testing.
QVDIRECTSHOW_EXPORT HRESULT RotRegister(const QVComPtr<IUnknown>& object, const std::u16string& itemName,
                                        DWORD* registration);
QVDIRECTSHOW_EXPORT HRESULT RotRevoke(DWORD registration);

// SetupAPI's list of present devices of a setup class: friendly name and description.
struct QVSetupDevice {
  std::u16string friendlyName;
  std::u16string description;
};
QVDIRECTSHOW_EXPORT std::vector<QVSetupDevice> SetupDiPresentDevices(const GUID& setupClass);
