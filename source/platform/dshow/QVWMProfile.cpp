// Profiles of the Windows Media Format runtime: the profile manager with the codecs this
// machine can write (Windows Media Video 7 and 8 through FFmpeg's wmv1/wmv2 encoders,
// Windows Media Audio 2 formats), empty profiles and stream configurations.
#include "wmsdk.h"

#include "QVDShowDevices.h"
#include "QVDShowTesting.h"

#include <cstring>
#include <map>

namespace {

constexpr HRESULT ASF_E_BUFFERTOOSMALL = static_cast<HRESULT>(0xC00D07D1);
constexpr HRESULT NS_E_INVALID_STREAM = static_cast<HRESULT>(0xC00D002C);

const GUID WMMEDIASUBTYPE_WMV1 = FourCCSubtype("WMV1");

// One stream's settings, seen through three interfaces. The same class serves new streams, the
// codec formats handed out by the profile manager and the copies a profile stores, so it has to
// stay copyable.
class QVWMStreamConfig : public IWMStreamConfig, public IWMVideoMediaProps, public IWMPropertyVault {
 public:
  explicit QVWMStreamConfig(const GUID& streamType) : m_streamType(streamType) {
    // The media type agrees with the stream type from the start, even before SetMediaType is
    // called.
    m_mediaType.type.majortype = streamType;
  }

  bool OffersInterface(const std::type_info& iface) const override {
    // The class implements the video interface for audio streams too, so they have to deny it
    // here. For any other interface the answer is yes.
    if (iface == typeid(IWMVideoMediaProps)) {
      return m_streamType == MEDIATYPE_Video;
    }
    return true;
  }

  HRESULT GetStreamType(GUID* type) override {
    *type = m_streamType;
    return S_OK;
  }
  HRESULT GetStreamNumber(WORD* number) override {
    *number = m_streamNumber;
    return S_OK;
  }
  HRESULT SetStreamNumber(WORD number) override {
    // Accepts 1 to 63. The initial 0 means that no number has been set, and a stream cannot be put
    // back to it.
    if (number < 1 || number > 63) {
      return NS_E_INVALID_STREAM;
    }
    m_streamNumber = number;
    return S_OK;
  }
  HRESULT GetBitrate(DWORD* bitrate) override {
    *bitrate = m_bitrate;
    return S_OK;
  }
  HRESULT SetBitrate(DWORD bitrate) override {
    m_bitrate = bitrate;
    return S_OK;
  }
  HRESULT GetBufferWindow(DWORD* windowMS) override {
    *windowMS = m_bufferWindow;
    return S_OK;
  }
  HRESULT SetBufferWindow(DWORD windowMS) override {
    m_bufferWindow = windowMS;
    return S_OK;
  }

  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override {
    return m_mediaType.CopyTo(type, size);
  }
  HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override {
    // The major type is fixed at construction: a video stream refuses an audio format and keeps
    // the one it had.
    if (type == nullptr || type->majortype != m_streamType) {
      return E_INVALIDARG;
    }
    m_mediaType.Assign(*type);
    return S_OK;
  }
  HRESULT GetType(GUID* majorType) override {
    *majorType = m_streamType;
    return S_OK;
  }

  HRESULT GetMaxKeyFrameSpacing(LONGLONG* spacingNS100) override {
    *spacingNS100 = m_keySpacing;
    return S_OK;
  }
  HRESULT SetMaxKeyFrameSpacing(LONGLONG spacingNS100) override {
    m_keySpacing = spacingNS100;
    return S_OK;
  }
  HRESULT GetQuality(DWORD* quality) override {
    *quality = m_quality;
    return S_OK;
  }
  HRESULT SetQuality(DWORD quality) override {
    // Quality runs from 0 to 100; a refused value leaves the old one in place.
    if (quality > 100) {
      return E_INVALIDARG;
    }
    m_quality = quality;
    return S_OK;
  }

  HRESULT SetProperty(const char16_t* name, WMT_ATTR_DATATYPE type, const BYTE* value,
                      DWORD size) override {
    if (name == nullptr || value == nullptr) {
      return E_POINTER;
    }
    // The bytes are copied, so the caller's buffer may go away afterwards. Setting a name again
    // replaces both its type and its value.
    m_vault[name] = {type, std::vector<BYTE>(value, value + size)};
    return S_OK;
  }
  // Made for two calls: one with a null value to learn the size, one to fetch the bytes. For a
  // 4-byte property, null gives size 4; a 2-byte buffer gives ASF_E_BUFFERTOOSMALL with size 4 and
  // nothing copied; an 8-byte buffer receives 4 bytes and size becomes 4.
  HRESULT GetPropertyByName(const char16_t* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                            DWORD* size) override {
    auto it = m_vault.find(name);
    if (it == m_vault.end()) {
      return E_INVALIDARG;
    }
    *type = it->second.first;
    const auto bytes = static_cast<DWORD>(it->second.second.size());
    if (value == nullptr) {
      *size = bytes;
      return S_OK;
    }
    if (*size < bytes) {
      *size = bytes;
      return ASF_E_BUFFERTOOSMALL;
    }
    std::memcpy(value, it->second.second.data(), bytes);
    *size = bytes;
    return S_OK;
  }

  // Skips the major-type check of SetMediaType, so the caller must pass a type that fits the
  // stream. GetCodecFormat takes both from the same codec list.
  void SetMediaTypeValue(const QVDShowMediaTypeValue& type) { m_mediaType = type; }

 private:
  GUID m_streamType;
  WORD m_streamNumber = 0;
  DWORD m_bitrate = 0;
  DWORD m_bufferWindow = 3000;
  QVDShowMediaTypeValue m_mediaType;
  LONGLONG m_keySpacing = 0;
  DWORD m_quality = 0;
  std::map<std::u16string, std::pair<WMT_ATTR_DATATYPE, std::vector<BYTE>>> m_vault;
};

// Streams are kept in the order they were added. The index for GetStream starts at 0 and is
// separate from the stream number.
class QVWMProfileImpl : public IWMProfile {
 public:
  explicit QVWMProfileImpl(WMT_VERSION version) : m_version(version) {}

  HRESULT GetVersion(WMT_VERSION* version) override {
    *version = m_version;
    return S_OK;
  }
  HRESULT GetStreamCount(DWORD* count) override {
    *count = static_cast<DWORD>(m_streams.size());
    return S_OK;
  }
  // Hands out the stored stream itself, so changes made through it change the profile, unlike
  // changes to a config that was passed to AddStream.
  HRESULT GetStream(DWORD index, QVComPtr<IWMStreamConfig>* config) override {
    if (index >= m_streams.size()) {
      return E_INVALIDARG;
    }
    *config = m_streams[index];
    return S_OK;
  }
  // The new stream is not yet part of the profile; the caller configures it and then passes it to
  // AddStream. The number comes from the streams already added, so two streams created with no
  // AddStream between them get the same one, and the second is then refused unless it is
  // renumbered.
  HRESULT CreateNewStream(const GUID& type, QVComPtr<IWMStreamConfig>* config) override {
    if (type != MEDIATYPE_Video && type != MEDIATYPE_Audio) {
      return E_INVALIDARG;
    }
    // A new stream takes the next free stream number.
    auto stream = std::make_shared<QVWMStreamConfig>(type);
    stream->SetStreamNumber(static_cast<WORD>(m_streams.size() + 1));
    *config = stream;
    return S_OK;
  }
  HRESULT AddStream(const QVComPtr<IWMStreamConfig>& config) override {
    // The copy below needs the concrete class, so a null config or another implementation of the
    // interface is refused.
    auto own = std::dynamic_pointer_cast<QVWMStreamConfig>(config);
    if (!own) {
      return E_INVALIDARG;
    }
    WORD number = 0;
    own->GetStreamNumber(&number);
    for (const auto& stream : m_streams) {
      WORD other = 0;
      stream->GetStreamNumber(&other);
      if (number == 0 || other == number) {
        return NS_E_INVALID_STREAM;
      }
    }
    m_streams.push_back(std::make_shared<QVWMStreamConfig>(*own));  // the profile keeps a copy
    return S_OK;
  }

 private:
  WMT_VERSION m_version;
  std::vector<QVComPtr<QVWMStreamConfig>> m_streams;
};

// The bit rate is kept beside the type because the video header's rate field stays 0 and the wave
// header counts bytes.
struct CodecFormat {
  QVDShowMediaTypeValue type;
  DWORD bitrate;
};

struct Codec {
  std::vector<CodecFormat> formats;
};

std::vector<Codec> VideoCodecs() {
  std::vector<Codec> codecs;
  // The order here sets the codec index that callers pass: 0 is WMV1, 1 is WMV2.
  for (const GUID& subtype : {WMMEDIASUBTYPE_WMV1, WMMEDIASUBTYPE_WMV2}) {
    Codec codec;
    // One format per codec: 320 x 240 at 24 bits, 333333 units of 100 ns a frame (about 30 frames
    // a second), 300000 bits a second.
    codec.formats.push_back({QVDShowMediaTypeValue::Video(subtype, 320, 240, 24, 333333), 300000});
    codecs.push_back(std::move(codec));
  }
  return codecs;
}

QVDShowMediaTypeValue WmaFormat(DWORD rate, WORD channels, DWORD bitsPerSecond, WORD blockAlign) {
  WAVEFORMATEX wave{};
  // MakeWaveMediaType turns this tag into the audio subtype, so it has to match
  // WMMEDIASUBTYPE_WMAudioV8.
  wave.wFormatTag = 0x0161;
  wave.nChannels = channels;
  wave.nSamplesPerSec = rate;
  wave.nAvgBytesPerSec = bitsPerSecond / 8;
  wave.nBlockAlign = blockAlign;
  wave.wBitsPerSample = 16;
  AM_MEDIA_TYPE record;
  MakeWaveMediaType(&record, wave);
  QVDShowMediaTypeValue value;
  value.Assign(record);
  // The record was a temporary that owns a format block; without this each format built would leak
  // one.
  FreeMediaType(record);
  return value;
}

std::vector<Codec> AudioCodecs() {
  // Windows Media Audio 2: stereo and mono formats; the block alignments make a few of
  // them too coarse for audio-video synchronisation (fewer than 5 blocks a second).
  Codec wma;
  // Blocks a second are bits / 8 / block. The first row gives 24000 / 2000 = 12. The second gives
  // 20000 / 8000 = 2.5 and the last 2500 / 2500 = 1, the two below the limit of 5; the remaining
  // rows give 8.
  const struct {
    DWORD rate;
    WORD channels;
    DWORD bits;
    WORD block;
  } kFormats[] = {
      {44100, 2, 192000, 2000},  {44100, 2, 160000, 8000}, {44100, 2, 128000, 2000},
      {44100, 2, 96000, 1500},   {44100, 2, 64000, 1000},  {48000, 2, 128000, 2000},
      {44100, 1, 48000, 750},    {22050, 2, 32000, 500},   {22050, 1, 20000, 2500},
  };
  for (const auto& f : kFormats) {
    wma.formats.push_back({WmaFormat(f.rate, f.channels, f.bits, f.block), f.bits});
  }
  // All formats belong to a single codec, so audio has codec index 0 and the rows above are its
  // format indexes.
  return {wma};
}

// Creates profiles and lists codecs from one object. The lists are filled at construction and do
// not change, so counts and indexes stay valid for the manager's lifetime.
class QVWMProfileManagerImpl : public IWMProfileManager, public IWMCodecInfo3 {
 public:
  HRESULT CreateEmptyProfile(WMT_VERSION version, QVComPtr<IWMProfile>* profile) override {
    // Asked before anything is created, so an injected failure leaves the caller's pointer as it
    // was.
    const HRESULT injected = QVDShowTesting::InjectedFailure("CreateEmptyProfile");
    if (FAILED(injected)) {
      return injected;
    }
    *profile = std::make_shared<QVWMProfileImpl>(version);
    return S_OK;
  }

  HRESULT GetCodecInfoCount(const GUID& type, DWORD* count) override {
    const std::vector<Codec>* codecs = CodecsOf(type);
    if (codecs == nullptr) {
      return E_INVALIDARG;
    }
    *count = static_cast<DWORD>(codecs->size());
    return S_OK;
  }
  HRESULT GetCodecFormatCount(const GUID& type, DWORD codec, DWORD* count) override {
    const std::vector<Codec>* codecs = CodecsOf(type);
    if (codecs == nullptr || codec >= codecs->size()) {
      return E_INVALIDARG;
    }
    *count = static_cast<DWORD>((*codecs)[codec].formats.size());
    return S_OK;
  }
  HRESULT GetCodecFormat(const GUID& type, DWORD codec, DWORD format,
                         QVComPtr<IWMStreamConfig>* config) override {
    const HRESULT injected = QVDShowTesting::InjectedFailure("GetCodecFormat");
    if (FAILED(injected)) {
      return injected;
    }
    const std::vector<Codec>* codecs = CodecsOf(type);
    // The order of the tests matters: the list must exist before its size is read, and the codec
    // index must be in range before its formats are looked at.
    if (codecs == nullptr || codec >= codecs->size() ||
        format >= (*codecs)[codec].formats.size()) {
      return E_INVALIDARG;
    }
    const CodecFormat& chosen = (*codecs)[codec].formats[format];
    // Each call builds a new config, so the caller can change it without altering the codec list.
    // Its stream number is still 0.
    auto stream = std::make_shared<QVWMStreamConfig>(type);
    stream->SetMediaTypeValue(chosen.type);
    stream->SetBitrate(chosen.bitrate);
    *config = stream;
    return S_OK;
  }

 private:
  // The pointer refers to a member and is valid as long as the manager. Null means a major type
  // other than video or audio, which the callers answer with E_INVALIDARG.
  const std::vector<Codec>* CodecsOf(const GUID& type) const {
    if (type == MEDIATYPE_Video) {
      return &m_video;
    }
    if (type == MEDIATYPE_Audio) {
      return &m_audio;
    }
    return nullptr;
  }

  std::vector<Codec> m_video = VideoCodecs();
  std::vector<Codec> m_audio = AudioCodecs();
};

}  // namespace

HRESULT WMCreateProfileManager(QVComPtr<IWMProfileManager>* manager) {
  // A missing runtime shows up as an exception, not a result code, so callers need a catch as well
  // as a FAILED check. Testing it first also means that a counted injected failure is not used up
  // while the runtime is switched off.
  if (!QVDShowTesting::RuntimeAvailable()) {
    throw QVDelayLoadException("WMVCore.DLL could not be loaded");
  }
  const HRESULT injected = QVDShowTesting::InjectedFailure("WMCreateProfileManager");
  if (FAILED(injected)) {
    return injected;
  }
  *manager = std::make_shared<QVWMProfileManagerImpl>();
  return S_OK;
}
