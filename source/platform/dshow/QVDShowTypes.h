// Types, records and constants of DirectShow and the Windows Media runtime with their real
// values and sizes: result codes, identifiers of media types, formats, categories and
// filter classes, and the media-type records the capture and decoding code compares.
#pragma once

#include "QVDirectShowExport.h"
#include "QVGuid.h"
#include "windows.h"
#include "winerror.h"

#include <cstdint>
#include <memory>
#include <string>

using REFERENCE_TIME = int64_t;  // 100-ns units
using QWORD = uint64_t;
using LONGLONG = int64_t;
using ULONG = uint32_t;

constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022A);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227);
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
constexpr HRESULT NS_E_NO_MORE_SAMPLES = static_cast<HRESULT>(0xC00D0BCF);
constexpr HRESULT NS_E_INVALID_REQUEST = static_cast<HRESULT>(0xC00D002B);
constexpr HRESULT NS_E_FILE_OPEN_FAILED = static_cast<HRESULT>(0xC00D001D);
constexpr HRESULT VFW_E_TIMEOUT = static_cast<HRESULT>(0x8004022E);

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Filter states.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
using OAFilterState = long;
// Event codes of the graph.
constexpr long EC_COMPLETE = 0x01;
constexpr long EC_USERABORT = 0x02;
constexpr long EC_ERRORABORT = 0x03;

// Media types.
QVDIRECTSHOW_EXPORT extern const GUID MEDIATYPE_Video;
QVDIRECTSHOW_EXPORT extern const GUID MEDIATYPE_Audio;
QVDIRECTSHOW_EXPORT extern const GUID MEDIASUBTYPE_PCM;
QVDIRECTSHOW_EXPORT extern const GUID MEDIASUBTYPE_RGB24;
QVDIRECTSHOW_EXPORT extern const GUID MEDIASUBTYPE_RGB32;
QVDIRECTSHOW_EXPORT extern const GUID MEDIASUBTYPE_MJPG;
QVDIRECTSHOW_EXPORT extern const GUID MEDIASUBTYPE_YUY2;
QVDIRECTSHOW_EXPORT extern const GUID MEDIASUBTYPE_I420;
QVDIRECTSHOW_EXPORT extern const GUID WMMEDIASUBTYPE_WMV2;
QVDIRECTSHOW_EXPORT extern const GUID WMMEDIASUBTYPE_WMAudioV8;
QVDIRECTSHOW_EXPORT extern const GUID FORMAT_VideoInfo;
QVDIRECTSHOW_EXPORT extern const GUID FORMAT_WaveFormatEx;
// Device categories, the pin property set and pin categories.
QVDIRECTSHOW_EXPORT extern const GUID CLSID_VideoInputDeviceCategory;
QVDIRECTSHOW_EXPORT extern const GUID CLSID_AudioInputDeviceCategory;
QVDIRECTSHOW_EXPORT extern const GUID AMPROPSETID_Pin;
constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;
QVDIRECTSHOW_EXPORT extern const GUID PIN_CATEGORY_CAPTURE;
QVDIRECTSHOW_EXPORT extern const GUID PIN_CATEGORY_PREVIEW;
// The imaging device setup class.
QVDIRECTSHOW_EXPORT extern const GUID GUID_DEVCLASS_IMAGE;
// Filter classes.
QVDIRECTSHOW_EXPORT extern const GUID CLSID_SystemDeviceEnum;
QVDIRECTSHOW_EXPORT extern const GUID CLSID_FilterGraph;
QVDIRECTSHOW_EXPORT extern const GUID CLSID_WMAsfWriter;
QVDIRECTSHOW_EXPORT extern const GUID CLSID_WMAsfReader;
QVDIRECTSHOW_EXPORT extern const GUID CLSID_MjpegDec;
QVDIRECTSHOW_EXPORT extern const GUID CLSID_NullRenderer;
QVDIRECTSHOW_EXPORT extern const GUID CLSID_FileWriter;
QVDIRECTSHOW_EXPORT extern const GUID CLSID_WavDest;
QVDIRECTSHOW_EXPORT extern const GUID CLSID_TNFixTs;

// The media subtype of a four-character code ("YUY2" -> {32595559-0000-0010-8000-00AA00389B71}).
QVDIRECTSHOW_EXPORT GUID FourCCSubtype(const char* fourcc);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex, as the registry writes GUIDs.
QVDIRECTSHOW_EXPORT std::string GuidToRegistryText(const GUID& guid);

#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");
constexpr WORD WAVE_FORMAT_PCM = 1;


struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  // Windows aligns 64-bit members to 8 bytes in both layouts; i386 would use 4.
  alignas(8) REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88, "VIDEOINFOHEADER is 88 bytes");
static_assert(alignof(VIDEOINFOHEADER) == 8, "VIDEOINFOHEADER is aligned as on Windows");

struct IUnknown;

struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
};
using WM_MEDIA_TYPE = AM_MEDIA_TYPE;

// Media-type memory, as DirectShow's helpers manage it: the format block is allocated
// with CoTaskMemAlloc and freed with the record's contents.
QVDIRECTSHOW_EXPORT void* CoTaskMemAlloc(size_t size);
QVDIRECTSHOW_EXPORT void CoTaskMemFree(void* memory);
// A copy of `source` (format block included) in `target`, which owns nothing yet.
QVDIRECTSHOW_EXPORT HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// Frees the format block and clears the record; the record stays with the caller.
QVDIRECTSHOW_EXPORT void FreeMediaType(AM_MEDIA_TYPE& type);
// A new record (CoTaskMemAlloc) holding a copy of `source`; DeleteMediaType frees both.
QVDIRECTSHOW_EXPORT AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
QVDIRECTSHOW_EXPORT void DeleteMediaTypeRecord(AM_MEDIA_TYPE* type);

// Builders for the two kinds of media type the layer's filters exchange.
QVDIRECTSHOW_EXPORT void MakeVideoInfoMediaType(AM_MEDIA_TYPE* type, const GUID& subtype, int width,
                                                int height, int bitCount,
                                                REFERENCE_TIME frameDuration);
QVDIRECTSHOW_EXPORT void MakeWaveMediaType(AM_MEDIA_TYPE* type, const WAVEFORMATEX& format);
