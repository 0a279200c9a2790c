// Helpers of every DirectShow user of the library: devices, pins and capture modes,
// Windows Media profiles, pin connections and the device property pages. Device and
// profile functions return HRESULTs; the pin and connection functions throw
// QVTNException "kQVErrorInternal" after logging the failing call.
#pragma once

#include "QVWindowsMediaExport.h"
#include "dshow.h"
#include "wmsdk.h"

#include "QVCameraDeviceCapability.h"
#include "QVString.h"

namespace QVDShowUtils {

// The next pin of the filter whose pin category is `category`; with `after`, the pins up to
// and including it are skipped. Null for a null filter or no match.
QVWINDOWSMEDIA_EXPORT QVComPtr<IPin> GetPinByCategory(const QVComPtr<IBaseFilter>& filter,
                                                      const GUID& category,
                                                      const QVComPtr<IPin>& after);
// The first pin whose name equals `name` ignoring case; null when none.
QVWINDOWSMEDIA_EXPORT QVComPtr<IPin> GetFirstPinByName(const QVComPtr<IBaseFilter>& filter,
                                                       const char16_t* name);
// Binds the video input device called `name` and picks the capture mode for `capability`
// (any mode for type 16). *mediaType is the caller's to free (DeleteMediaTypeRecord).
QVWINDOWSMEDIA_EXPORT HRESULT GetVideoCaptureFilter(const QVString& name,
                                                    const QVCameraDeviceCapability& capability,
                                                    QVComPtr<IBaseFilter>* filter,
                                                    AM_MEDIA_TYPE** mediaType,
                                                    QVComPtr<IPin>* pin);
// Binds the audio input device whose name is the first 31 characters of `name` and picks
// its PCM 44100 Hz, 16-bit, 2-channel mode.
QVWINDOWSMEDIA_EXPORT HRESULT GetAudioCaptureFilter(const QVString& name,
                                                    QVComPtr<IBaseFilter>* filter,
                                                    AM_MEDIA_TYPE** mediaType,
                                                    QVComPtr<IPin>* pin);
// The description of the present imaging device called `name`: 0 when found, else 1.
QVWINDOWSMEDIA_EXPORT HRESULT GetDeviceDescription(const QVString& name, QVString& description);
// Frees the format block of a media type; the record stays with the caller.
QVWINDOWSMEDIA_EXPORT void DeleteMediaType(AM_MEDIA_TYPE* type);
QVWINDOWSMEDIA_EXPORT QVCameraDeviceCapability::VideoFormat GetDeviceCapability(const GUID& subtype);
QVWINDOWSMEDIA_EXPORT HRESULT AddToRot(const QVComPtr<IUnknown>& graph, DWORD* registration);
QVWINDOWSMEDIA_EXPORT void RemoveFromRot(DWORD registration);
// The Windows Media audio format of `subtype` with the highest bit rate up to maxBitRate
// matching wanted's channels, bits and rate.
QVWINDOWSMEDIA_EXPORT HRESULT FindAudioFormat(const GUID& subtype, const WAVEFORMATEX* wanted,
                                              DWORD maxBitRate, bool avSync,
                                              QVComPtr<IWMStreamConfig>* config);
QVWINDOWSMEDIA_EXPORT HRESULT ConfigAudioASFWriter(const QVComPtr<IBaseFilter>& writer,
                                                   bool indexMode);
QVWINDOWSMEDIA_EXPORT HRESULT ConfigASFProfilePCMAudioStream(const QVComPtr<IWMProfile>& profile);
// Graph files could make the graph instantiate any filter class they name; they are not
// loaded: always E_FAIL.
QVWINDOWSMEDIA_EXPORT HRESULT LoadGraphFile(const QVComPtr<IGraphBuilder>& graph,
                                            const char16_t* path);
QVWINDOWSMEDIA_EXPORT HRESULT ShowCameraDevicePropertiesDialog(HWND owner, const QVString& name);
QVWINDOWSMEDIA_EXPORT HRESULT ShowAudioDevicePropertiesDialog(HWND owner, const QVString& name);
// ConnectDirect with `type`: true when that gives S_OK; otherwise false after an untyped
// ConnectDirect succeeded; throws when that fails too.
QVWINDOWSMEDIA_EXPORT bool ConnectDirectElseConnect(const QVComPtr<IGraphBuilder>& graph,
                                                    const QVComPtr<IPin>& out,
                                                    const QVComPtr<IPin>& in,
                                                    const AM_MEDIA_TYPE* type);

}  // namespace QVDShowUtils
