// The Windows Media Format interfaces the camera recording and the WMV decoder call: the
// profile manager with its codec information, profiles and stream configurations, and the
// synchronous reader that decodes a WMV file to 24-bit blue-green-red frames (first row the
// top of the picture).
#pragma once

#include "QVDShowTypes.h"
#include "QVDirectShowExport.h"
#include "dshow.h"

#include <stdexcept>
#include <string>

enum WMT_VERSION { WMT_VER_4_0 = 0x00040000, WMT_VER_7_0 = 0x00070000, WMT_VER_8_0 = 0x00080000,
                   WMT_VER_9_0 = 0x00090000 };

enum WMT_ATTR_DATATYPE { WMT_TYPE_DWORD = 0, WMT_TYPE_STRING = 1, WMT_TYPE_BINARY = 2,
                         WMT_TYPE_BOOL = 3, WMT_TYPE_QWORD = 4, WMT_TYPE_WORD = 5,
                         WMT_TYPE_GUID = 6 };

// Raised by the runtime's entry points when the runtime cannot be loaded (switched off for
// testing), as a failed delayed load arrives on Windows.
class QVDIRECTSHOW_EXPORT QVDelayLoadException : public std::runtime_error {
 public:
  explicit QVDelayLoadException(const std::string& what) : std::runtime_error(what) {}
};

struct IWMMediaProps : virtual IUnknown {
  // Size query with a null type; the record is followed by its format block in the buffer.
  virtual HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) = 0;
  virtual HRESULT SetMediaType(const WM_MEDIA_TYPE* type) = 0;
  virtual HRESULT GetType(GUID* majorType) = 0;
};

struct IWMVideoMediaProps : IWMMediaProps {
  virtual HRESULT GetMaxKeyFrameSpacing(LONGLONG* spacingNS100) = 0;
  virtual HRESULT SetMaxKeyFrameSpacing(LONGLONG spacingNS100) = 0;
  virtual HRESULT GetQuality(DWORD* quality) = 0;
  virtual HRESULT SetQuality(DWORD quality) = 0;
};

struct IWMPropertyVault : virtual IUnknown {
  virtual HRESULT SetProperty(const char16_t* name, WMT_ATTR_DATATYPE type, const BYTE* value,
                              DWORD size) = 0;
  // Size query with a null value.
  virtual HRESULT GetPropertyByName(const char16_t* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                    DWORD* size) = 0;
};

struct IWMStreamConfig : virtual IUnknown {
  virtual HRESULT GetStreamType(GUID* type) = 0;
  virtual HRESULT GetStreamNumber(WORD* number) = 0;
  virtual HRESULT SetStreamNumber(WORD number) = 0;
  virtual HRESULT GetBitrate(DWORD* bitrate) = 0;
  virtual HRESULT SetBitrate(DWORD bitrate) = 0;
  virtual HRESULT GetBufferWindow(DWORD* windowMS) = 0;
  virtual HRESULT SetBufferWindow(DWORD windowMS) = 0;
};

struct IWMProfile : virtual IUnknown {
  virtual HRESULT GetVersion(WMT_VERSION* version) = 0;
  virtual HRESULT GetStreamCount(DWORD* count) = 0;
  virtual HRESULT GetStream(DWORD index, QVComPtr<IWMStreamConfig>* config) = 0;
  virtual HRESULT CreateNewStream(const GUID& type, QVComPtr<IWMStreamConfig>* config) = 0;
  virtual HRESULT AddStream(const QVComPtr<IWMStreamConfig>& config) = 0;
};

struct IWMCodecInfo3 : virtual IUnknown {
  virtual HRESULT GetCodecInfoCount(const GUID& type, DWORD* count) = 0;
  virtual HRESULT GetCodecFormatCount(const GUID& type, DWORD codec, DWORD* count) = 0;
  virtual HRESULT GetCodecFormat(const GUID& type, DWORD codec, DWORD format,
                                 QVComPtr<IWMStreamConfig>* config) = 0;
};

struct IWMProfileManager : virtual IUnknown {
  virtual HRESULT CreateEmptyProfile(WMT_VERSION version, QVComPtr<IWMProfile>* profile) = 0;
};

struct INSSBuffer : virtual IUnknown {
  virtual HRESULT GetLength(DWORD* length) = 0;
  virtual HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) = 0;
};

struct IWMOutputMediaProps : IWMMediaProps {};

struct IWMHeaderInfo : virtual IUnknown {
  // Size query with a null value. "Duration" is a QWORD in 100-ns units, stream 0.
  virtual HRESULT GetAttributeByName(WORD* stream, const char16_t* name, WMT_ATTR_DATATYPE* type,
                                     BYTE* value, WORD* length) = 0;
};

struct IWMSyncReader : virtual IUnknown {
  virtual HRESULT Open(const char16_t* path) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT GetOutputCount(DWORD* outputs) = 0;
  virtual HRESULT GetOutputProps(DWORD output, QVComPtr<IWMOutputMediaProps>* props) = 0;
  // Samples from `startNS100` on; the first video sample is the frame on screen at that
  // time. A duration of 0 reads to the end.
  virtual HRESULT SetRange(QWORD startNS100, LONGLONG durationNS100) = 0;
  // The next sample of stream `streamNumber` (0: any stream); NS_E_NO_MORE_SAMPLES at
  // the end of the range.
  virtual HRESULT GetNextSample(WORD streamNumber, QVComPtr<INSSBuffer>* sample, QWORD* timeNS100,
                                QWORD* durationNS100, DWORD* flags, DWORD* output,
                                WORD* sampleStreamNumber) = 0;
};

QVDIRECTSHOW_EXPORT HRESULT WMCreateProfileManager(QVComPtr<IWMProfileManager>* manager);
QVDIRECTSHOW_EXPORT HRESULT WMCreateSyncReader(IUnknown* certificate, DWORD rights,
                                               QVComPtr<IWMSyncReader>* reader);
