/*
 * Finds capture devices and a fitting mode of theirs, chooses audio codec formats, prepares an ASF
 * writer for PCM audio and connects pins. A device search walks a category with VisitDevices,
 * matches the friendly name, binds the moniker to a filter and lets VisitCaptureModes offer its
 * modes to a callback that accepts or refuses them; the property dialogs start from the same
 * searches. Searches report failure by HRESULT, but an exception of GetPinByCategory passes
 * through them. The media type a successful search hands out belongs to the caller, who frees it
 * with DeleteMediaTypeRecord as the dialogs do.
 */
#include "QVDShowUtils.h"

#include "detail/QVDShowLog.h"
#include "detail/QVWMHelpers.h"

#include "QVLogger.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr HRESULT kNotFoundHR = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);  // 0x80070490
// Longer names are cut to this length before the comparison, so devices that differ only after the
// 31st character cannot be told apart by the requested name.
constexpr size_t kMaxAudioNameLength = 31;

// Calls `visit` with each device moniker of the category until it returns true. S_OK when
// visited, VFW_E_NOT_FOUND for an empty category, or the failure.
HRESULT VisitDevices(const GUID& category, const std::function<bool(const QVComPtr<IMoniker>&)>& visit) {
  QVComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, &devices);
  if (FAILED(hr)) {
    QVDShowLogError(hr);
    return hr;
  }
  QVComPtr<IEnumMoniker> monikers;
  hr = devices->CreateClassEnumerator(category, &monikers, 0);
  if (FAILED(hr)) {
    QVDShowLogError(hr);
    return hr;
  }
  // An empty category is reported by the success code S_FALSE and no enumerator, which the FAILED
  // test above lets through; without this check the loop would call through a null pointer.
  if (hr == S_FALSE || !monikers) {
    return VFW_E_NOT_FOUND;
  }
  QVComPtr<IMoniker> moniker;
  while (monikers->Next(&moniker) == S_OK) {
    if (visit(moniker)) {
      break;
    }
  }
  return S_OK;
}

// A name that cannot be read is logged and gives false, so the searches pass over that device
// instead of giving up.
bool ReadFriendlyName(const QVComPtr<IMoniker>& moniker, std::u16string* name) {
  QVComPtr<IPropertyBag> bag;
  HRESULT hr = moniker->BindToStorage(&bag);
  if (SUCCEEDED(hr)) {
    hr = bag->Read(u"FriendlyName", name);
  }
  if (FAILED(hr)) {
    QVDShowLogError(hr);
    return false;
  }
  return true;
}

// Offers every capture mode of the filter's capture pins, in pin and index order, to
// `take`, which keeps the media type (returns true) or leaves it to be freed.
bool VisitCaptureModes(const QVComPtr<IBaseFilter>& filter,
                       const std::function<bool(const QVComPtr<IPin>&, AM_MEDIA_TYPE*)>& take) {
  QVComPtr<IPin> pin;
  // Each pass hands the previous pin back as the place to resume, so a continue in the body still
  // moves on to the next capture pin.
  while ((pin = QVDShowUtils::GetPinByCategory(filter, PIN_CATEGORY_CAPTURE, pin))) {
    auto config = QueryInterface<IAMStreamConfig>(pin);
    int count = 0;
    int size = 0;
    if (!config || FAILED(config->GetNumberOfCapabilities(&count, &size))) {
      continue;
    }
    // GetStreamCaps needs a buffer of the reported size even though its contents are not used
    // here; at least one byte keeps data() from being null.
    std::vector<BYTE> caps(static_cast<size_t>(std::max(size, 1)));
    for (int i = 0; i < count; ++i) {
      AM_MEDIA_TYPE* type = nullptr;
      const HRESULT hr = config->GetStreamCaps(i, &type, caps.data());
      if (FAILED(hr) || type == nullptr) {
        continue;
      }
      if (take(pin, type)) {
        return true;
      }
      // Only a refused record is freed here. A callback that returns true takes over ownership,
      // and one that returns false must not keep the pointer.
      DeleteMediaTypeRecord(type);
    }
  }
  return false;
}

// Rounds a frame duration in 100 ns units to whole frames per second: 333333 gives 30.00003, plus
// 0.5 and truncated 30. A duration of 0 gives 0 instead of a division by zero.
int WholeFps(REFERENCE_TIME frameDuration) {
  return frameDuration == 0 ? 0 : static_cast<int>(10000000.0 / static_cast<double>(frameDuration) + 0.5);
}

// Folds only A to Z; other letters, accented ones included, must match exactly.
bool EqualsIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

// A filter without property pages counts as success and shows nothing. The frame is modal, so the
// call returns after the user closes it, and its own result is not passed on.
HRESULT ShowFilterPropertyPages(HWND owner, const QVComPtr<IBaseFilter>& filter) {
  auto pages = QueryInterface<ISpecifyPropertyPages>(filter);
  if (!pages) {
    return S_OK;
  }
  FILTER_INFO info{};
  filter->QueryFilterInfo(&info);
  CAUUID list{0, nullptr};
  if (SUCCEEDED(pages->GetPages(&list))) {
    OleCreatePropertyFrame(owner, info.achName.c_str(), {filter}, list);
    // GetPages allocates the page list with the COM task allocator and leaves it to the caller to
    // free.
    CoTaskMemFree(list.pElems);
  }
  return S_OK;
}

}  // namespace

namespace QVDShowUtils {

// Returns the first pin of the category that comes after `after`, or from the start when `after`
// is null. Null means there are no more, and also results when `after` is not a pin of this
// filter, since skipping then never ends. Failures throw, including a pin without IKsPropertySet.
QVComPtr<IPin> GetPinByCategory(const QVComPtr<IBaseFilter>& filter, const GUID& category,
                                const QVComPtr<IPin>& after) {
  if (!filter) {
    return nullptr;
  }
  std::vector<QVComPtr<IPin>> pins;
  QVDSHOW_THROW_IF_FAILED(filter->EnumPins(&pins));
  bool skipping = after != nullptr;
  for (const auto& pin : pins) {
    if (skipping) {
      skipping = pin != after;
      continue;
    }
    auto properties = QueryInterface<IKsPropertySet>(pin);
    if (!properties) {
      QVDSHOW_THROW_INTERNAL();
    }
    GUID pinCategory{};
    DWORD returned = 0;
    const HRESULT hr = properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0,
                                       &pinCategory, sizeof(pinCategory), &returned);
    // A pin that has no category is passed over; other failures throw.
    if (hr == kNotFoundHR) {
      continue;
    }
    QVDSHOW_THROW_IF_FAILED(hr);
    if (pinCategory == category) {
      return pin;
    }
  }
  return nullptr;
}

// Unlike GetPinByCategory this does not throw on a failing enumeration: it gives null, as for a
// name that no pin has. A pin whose information cannot be read is skipped.
QVComPtr<IPin> GetFirstPinByName(const QVComPtr<IBaseFilter>& filter, const char16_t* name) {
  std::vector<QVComPtr<IPin>> pins;
  if (!filter || name == nullptr || FAILED(filter->EnumPins(&pins))) {
    return nullptr;
  }
  for (const auto& pin : pins) {
    PIN_INFO info{};
    if (SUCCEEDED(pin->QueryPinInfo(&info)) && EqualsIgnoringCase(info.achName, name)) {
      return pin;
    }
  }
  return nullptr;
}

// Takes the first mode with the wanted subtype and exact size whose rate is at least the wanted
// one, then writes the wanted frame duration into the returned media type. The type kUnknown
// accepts the first mode offered, whatever its format. Callers should start with *mediaType null,
// because it is not written when no device matches.
HRESULT GetVideoCaptureFilter(const QVString& name, const QVCameraDeviceCapability& capability,
                              QVComPtr<IBaseFilter>* filter, AM_MEDIA_TYPE** mediaType,
                              QVComPtr<IPin>* pin) {
  if (filter == nullptr || mediaType == nullptr) {
    return E_FAIL;
  }
  const GUID subtype = capability.GetMediaSubtype();
  const bool anyMode = capability.m_type == QVCameraDeviceCapability::kUnknown;
  bool found = false;
  const HRESULT hr = VisitDevices(CLSID_VideoInputDeviceCategory, [&](const QVComPtr<IMoniker>& moniker) {
    std::u16string friendlyName;
    if (!ReadFriendlyName(moniker, &friendlyName) || friendlyName != name.GetUTF16String()) {
      return false;
    }
    const bool builtInISight = friendlyName == u"Built-in iSight";
    QVComPtr<IBaseFilter> device;
    const HRESULT bound = moniker->BindToObject(&device);
    if (FAILED(bound)) {
      QVDShowLogError(bound);
      return false;
    }
    found = VisitCaptureModes(device, [&](const QVComPtr<IPin>& capturePin, AM_MEDIA_TYPE* type) {
      *mediaType = type;
      // The format block is neither checked nor changed here, so a caller asking for any mode must
      // not assume a VIDEOINFOHEADER.
      if (anyMode) {
        *filter = device;
        return true;
      }
      // The format kind and size must be checked before the cast below. On refusal the out pointer
      // is cleared because VisitCaptureModes frees the record next and it would be left dangling.
      if (type->formattype != FORMAT_VideoInfo || type->subtype != subtype ||
          type->cbFormat < sizeof(VIDEOINFOHEADER) || type->pbFormat == nullptr) {
        *mediaType = nullptr;
        return false;
      }
      auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
      const int rate = WholeFps(info->AvgTimePerFrame);
      // Faster modes are accepted because the duration can be lengthened below: for a wanted 15
      // fps a 30 fps mode passes, while a 10 fps mode is refused.
      if (info->bmiHeader.biWidth != capability.m_width ||
          info->bmiHeader.biHeight != capability.m_height || rate < capability.m_fps) {
        *mediaType = nullptr;
        return false;
      }
      // The exact rate is taken before the duration is overwritten, since the iSight branch
      // computes the camera's own duration back from it.
      if (rate != capability.m_fps || builtInISight) {
        const double exactRate = info->AvgTimePerFrame == 0
                                     ? 0.0
                                     : 10000000.0 / static_cast<double>(info->AvgTimePerFrame);
        // Durations are in 100 ns units: 25 fps gives 400000. A wanted rate of 0 gives 666667,
        // about 15 fps, and avoids dividing by zero.
        info->AvgTimePerFrame = capability.m_fps == 0 ? 666667 : 10000000 / capability.m_fps;
        if (builtInISight) {
          // This camera keeps its own frame duration.
          info->AvgTimePerFrame = exactRate == 0.0
                                      ? 666667
                                      : static_cast<REFERENCE_TIME>(10000000.0 / exactRate + 0.5);
        }
      }
      *filter = device;
      if (pin != nullptr) {
        *pin = capturePin;
      }
      return true;
    });
    // False keeps the search going, so a second device of the same name is still tried when the
    // first has no fitting mode.
    return found;
  });
  // An empty category stays distinguishable from E_FAIL, which covers an unknown name, no fitting
  // mode and a failed enumeration alike.
  if (hr == VFW_E_NOT_FOUND) {
    return VFW_E_NOT_FOUND;
  }
  return found ? S_OK : E_FAIL;
}

// Accepts only 16-bit stereo PCM at 44100 Hz; a device without such a mode gives E_FAIL. The out
// parameters are written only when a mode is accepted.
HRESULT GetAudioCaptureFilter(const QVString& name, QVComPtr<IBaseFilter>* filter,
                              AM_MEDIA_TYPE** mediaType, QVComPtr<IPin>* pin) {
  if (filter == nullptr || mediaType == nullptr) {
    return E_FAIL;
  }
  // DirectShow keeps at most 31 characters of an audio device's name.
  const std::u16string wanted = name.GetUTF16String().substr(0, kMaxAudioNameLength);
  bool found = false;
  const HRESULT hr = VisitDevices(CLSID_AudioInputDeviceCategory, [&](const QVComPtr<IMoniker>& moniker) {
    std::u16string friendlyName;
    if (!ReadFriendlyName(moniker, &friendlyName) || friendlyName != wanted) {
      return false;
    }
    QVComPtr<IBaseFilter> device;
    const HRESULT bound = moniker->BindToObject(&device);
    if (FAILED(bound)) {
      QVDShowLogError(bound);
      return false;
    }
    found = VisitCaptureModes(device, [&](const QVComPtr<IPin>& capturePin, AM_MEDIA_TYPE* type) {
      // cbFormat and pbFormat are checked before the cast, so that a short or missing format block
      // is never read as a WAVEFORMATEX.
      if (type->majortype != MEDIATYPE_Audio || type->formattype != FORMAT_WaveFormatEx ||
          type->cbFormat < sizeof(WAVEFORMATEX) || type->pbFormat == nullptr) {
        return false;
      }
      const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
      if (wave->wFormatTag != WAVE_FORMAT_PCM || wave->wBitsPerSample != 16 ||
          wave->nSamplesPerSec != 44100 || wave->nChannels != 2) {
        return false;
      }
      *filter = device;
      *mediaType = type;
      if (pin != nullptr) {
        *pin = capturePin;
      }
      return true;
    });
    return found;
  });
  if (hr == VFW_E_NOT_FOUND) {
    return VFW_E_NOT_FOUND;
  }
  return found ? S_OK : E_FAIL;
}

// An unknown name gives an empty description and S_FALSE, which is a success code: callers must
// compare with S_OK, as FAILED does not catch it.
HRESULT GetDeviceDescription(const QVString& name, QVString& description) {
  description = QVString();
  for (const QVSetupDevice& device : SetupDiPresentDevices(GUID_DEVCLASS_IMAGE)) {
    if (device.friendlyName == name.GetUTF16String()) {
      description = QVString(device.description);
      return S_OK;
    }
  }
  return S_FALSE;
}

// FreeMediaType releases what the record holds but not the AM_MEDIA_TYPE structure itself;
// DeleteMediaTypeRecord is what the searches use for records they were given.
void DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (type != nullptr) {
    FreeMediaType(*type);
  }
}

// Inverts GetMediaSubtype by trying the codes in order. This relies on the formats being
// contiguous from kRGB8 with kUnknown after the last; a format numbered beyond kUnknown would not
// be found.
QVCameraDeviceCapability::VideoFormat GetDeviceCapability(const GUID& subtype) {
  QVCameraDeviceCapability capability;
  for (int code = QVCameraDeviceCapability::kRGB8; code < QVCameraDeviceCapability::kUnknown; ++code) {
    capability.m_type = static_cast<QVCameraDeviceCapability::VideoFormat>(code);
    if (capability.GetMediaSubtype() == subtype) {
      return capability.m_type;
    }
  }
  return QVCameraDeviceCapability::kUnknown;
}

// The item name follows the form GraphEdit looks for when it lists running graphs. It takes 33
// characters, so the buffer suffices; only the low 32 bits of the address are used. The
// registration received here is what RemoveFromRot needs.
HRESULT AddToRot(const QVComPtr<IUnknown>& graph, DWORD* registration) {
  char item[64];
  std::snprintf(item, sizeof(item), "FilterGraph %08x pid %08x",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(graph.get())),
                static_cast<unsigned>(getpid()));
  return RotRegister(graph, QVString(item).GetUTF16String(), registration);
}

void RemoveFromRot(DWORD registration) { RotRevoke(registration); }

namespace {

HRESULT ReadMediaType(const QVComPtr<IWMStreamConfig>& config, std::vector<uint64_t>* buffer,
                      WM_MEDIA_TYPE** type) {
  return QVReadWMMediaType(QueryInterface<IWMMediaProps>(config), buffer, type);
}

}  // namespace

// Finds the codec by subtype, then its format with the highest bit rate not above maxBitRate and
// with the channels, sample size and sample rate of `wanted`. E_INVALIDARG means a null argument,
// no such codec or no such format; *config is written only on success.
HRESULT FindAudioFormat(const GUID& subtype, const WAVEFORMATEX* wanted, DWORD maxBitRate,
                        bool avSync, QVComPtr<IWMStreamConfig>* config) {
  if (wanted == nullptr || config == nullptr) {
    return E_INVALIDARG;
  }
  QVComPtr<IWMProfileManager> manager;
  HRESULT hr = WMCreateProfileManager(&manager);
  if (FAILED(hr)) {
    QVDShowLogError(hr);
    return hr;
  }
  auto codecs = QueryInterface<IWMCodecInfo3>(manager);
  if (!codecs) {
    return E_NOINTERFACE;
  }
  DWORD codecCount = 0;
  if (FAILED(hr = codecs->GetCodecInfoCount(MEDIATYPE_Audio, &codecCount))) {
    QVDShowLogError(hr);
    return hr;
  }
  std::vector<uint64_t> buffer;
  WM_MEDIA_TYPE* type = nullptr;
  DWORD codec = 0;
  // Format 0 stands for the whole codec: its subtype decides whether this is the one. The index
  // must survive the loop, as the format search below uses it.
  for (; codec < codecCount; ++codec) {
    QVComPtr<IWMStreamConfig> first;
    if (FAILED(hr = codecs->GetCodecFormat(MEDIATYPE_Audio, codec, 0, &first)) ||
        FAILED(hr = ReadMediaType(first, &buffer, &type))) {
      QVDShowLogError(hr);
      return hr;
    }
    if (type->subtype == subtype) {
      break;
    }
  }
  if (codec == codecCount) {
    return E_INVALIDARG;
  }
  DWORD formatCount = 0;
  if (FAILED(hr = codecs->GetCodecFormatCount(MEDIATYPE_Audio, codec, &formatCount))) {
    QVDShowLogError(hr);
    return hr;
  }
  QVComPtr<IWMStreamConfig> best;
  DWORD bestBitRate = 0;
  for (DWORD i = 0; i < formatCount; ++i) {
    QVComPtr<IWMStreamConfig> candidate;
    if (FAILED(hr = codecs->GetCodecFormat(MEDIATYPE_Audio, codec, i, &candidate)) ||
        FAILED(hr = ReadMediaType(candidate, &buffer, &type))) {
      QVDShowLogError(hr);
      return hr;
    }
    if (type->cbFormat < sizeof(WAVEFORMATEX) || type->pbFormat == nullptr) {
      return E_UNEXPECTED;
    }
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    const DWORD bitRate = wave->nAvgBytesPerSec * 8;
    // With a limit of 64000, formats of 32000, 64000 and 96000 bits per second leave 64000: the
    // second beats the first and the third is over the limit. At equal rates the earlier format
    // stays.
    if (bitRate <= bestBitRate || bitRate > maxBitRate || wave->nChannels != wanted->nChannels ||
        wave->wBitsPerSample != wanted->wBitsPerSample ||
        wave->nSamplesPerSec != wanted->nSamplesPerSec) {
      continue;
    }
    if (avSync && wave->nBlockAlign != 0) {
      // For synchronised audio and video the blocks must come often enough: at 8000 bytes per
      // second with 2000-byte blocks there are 4, below the required 5, so the format is refused.
      // Below 4000 bytes per second 3 suffice. Refusal comes before bestBitRate is raised, so
      // lower rates can still win.
      const DWORD blocksPerSecond = wave->nAvgBytesPerSec / wave->nBlockAlign;
      if (blocksPerSecond < (wave->nAvgBytesPerSec < 4000 ? 3u : 5u)) {
        continue;
      }
    }
    best = candidate;
    bestBitRate = bitRate;
  }
  if (!best) {
    return E_INVALIDARG;
  }
  *config = best;
  return hr;
}

HRESULT ConfigASFProfilePCMAudioStream(const QVComPtr<IWMProfile>& profile) {
  QVComPtr<IWMStreamConfig> stream;
  HRESULT hr = profile->CreateNewStream(MEDIATYPE_Audio, &stream);
  if (FAILED(hr)) {
    QVDShowLogError(hr);
    return hr;
  }
  auto props = QueryInterface<IWMMediaProps>(stream);
  if (!props) {
    return S_FALSE;
  }
  WAVEFORMATEX wave{};
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = 2;
  wave.nSamplesPerSec = 44100;
  // The rate and block size follow from the other fields: 2 channels of 2 bytes make a block of 4,
  // and 44100 blocks make 176400 bytes per second. Change them together.
  wave.nAvgBytesPerSec = 176400;
  wave.nBlockAlign = 4;
  wave.wBitsPerSample = 16;
  wave.cbSize = 0;
  WM_MEDIA_TYPE type{};
  type.majortype = MEDIATYPE_Audio;
  type.subtype = MEDIASUBTYPE_PCM;
  type.bFixedSizeSamples = TRUE;
  type.bTemporalCompression = FALSE;
  type.lSampleSize = 2;
  type.formattype = FORMAT_WaveFormatEx;
  type.cbFormat = sizeof(WAVEFORMATEX);
  // The record only points at the local `wave`, which therefore has to live until SetMediaType has
  // returned. The stream gets its type before it is added to the profile.
  type.pbFormat = reinterpret_cast<BYTE*>(&wave);
  if (FAILED(hr = props->SetMediaType(&type)) || FAILED(hr = profile->AddStream(stream))) {
    QVDShowLogError(hr);
    return hr;
  }
  return S_OK;
}

// Builds an empty profile, adds the PCM stream and only then applies it to the writer, so a
// failure on the way leaves the writer untouched.
HRESULT ConfigAudioASFWriter(const QVComPtr<IBaseFilter>& writer, bool indexMode) {
  QVComPtr<IWMProfile> profile;
  HRESULT hr = QVCreateEmptyWMProfile(&profile);
  if (FAILED(hr)) {
    return hr;
  }
  if (!profile) {
    return S_FALSE;
  }
  if (FAILED(hr = ConfigASFProfilePCMAudioStream(profile))) {
    return hr;
  }
  return QVApplyWriterProfile(writer, profile, indexMode);
}

HRESULT LoadGraphFile(const QVComPtr<IGraphBuilder>&, const char16_t*) {
  QV_LOG("QVDShowUtils::LoadGraphFile: graph files are not loaded");
  return E_FAIL;
}

HRESULT ShowCameraDevicePropertiesDialog(HWND owner, const QVString& name) {
  QVCameraDeviceCapability any;
  // With kUnknown the first mode offered will do, since the dialog needs only the filter.
  any.m_type = QVCameraDeviceCapability::kUnknown;
  QVComPtr<IBaseFilter> filter;
  AM_MEDIA_TYPE* type = nullptr;
  const HRESULT hr = GetVideoCaptureFilter(name, any, &filter, &type, nullptr);
  if (FAILED(hr)) {
    QVDShowLogError(hr);
    return hr;
  }
  // The search hands over a media type the dialog has no use for; it must still be freed before
  // the pages are shown or forgotten.
  DeleteMediaTypeRecord(type);
  return ShowFilterPropertyPages(owner, filter);
}

// Goes through the full audio search, so a device without the accepted PCM mode gets no dialog but
// the search's failure.
HRESULT ShowAudioDevicePropertiesDialog(HWND owner, const QVString& name) {
  QVComPtr<IBaseFilter> filter;
  AM_MEDIA_TYPE* type = nullptr;
  const HRESULT hr = GetAudioCaptureFilter(name, &filter, &type, nullptr);
  if (FAILED(hr)) {
    QVDShowLogError(hr);
    return hr;
  }
  DeleteMediaTypeRecord(type);
  return ShowFilterPropertyPages(owner, filter);
}

// True means the pins are connected with `type`; false means they are connected with a type they
// agreed on themselves, so the caller must not assume `type`. Throws when both attempts fail.
bool ConnectDirectElseConnect(const QVComPtr<IGraphBuilder>& graph, const QVComPtr<IPin>& out,
                              const QVComPtr<IPin>& in, const AM_MEDIA_TYPE* type) {
  const HRESULT hr = graph->ConnectDirect(out, in, type);
  if (hr == S_OK) {
    return true;
  }
  QV_LOG("WQVDShowUtils::ConnectDirectElseConnect, ConnectDirect failed with %d.", hr);
  // The null type leaves the choice to the pins. This too is a direct connection, so no converting
  // filter is inserted between them.
  QVDSHOW_THROW_IF_FAILED(graph->ConnectDirect(out, in, nullptr));
  return false;
}

}  // namespace QVDShowUtils
