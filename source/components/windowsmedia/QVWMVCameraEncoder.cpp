/*
 * Builds one DirectShow graph that writes a camera to a WMV file, a microphone to a WAV file, or
 * both, and drives its state. The constructor does all the building: video runs from the capture
 * pin through an optional time-stamp filter and an optional MJPEG decompressor into the ASF
 * writer, audio through a WAV filter into a file writer. Both chains sit in the same graph, so a
 * state change moves them together. ReadyForCapture, Start and Stop are meant to follow in that
 * order; Stop also turns the time-stamp filter's findings into flags in the caller's quality
 * object.
 */
#include "QVWMVCameraEncoder.h"

#include "QVDShowUtils.h"
#include "detail/QVDShowLog.h"
#include "detail/QVWMHelpers.h"

#include "QVMediaPublishMetaInfo.h"

#include "QVAssert.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <new>
#include <vector>

namespace {

// Fifteen frames per second in units of 100 ns: 10,000,000 / 15 = 666,666.67, rounded up.
constexpr uint32_t kDefaultFrameDurationNS100 = 666667;
constexpr char16_t kBuiltInISight[] = u"Built-in iSight";

// The file and line come from the macro below, so the report names the place of the check and not
// this helper.
void ThrowIfNull(const void* object, const char* file, int line) {
  if (object == nullptr) {
    QVDShowThrowInternal(file, line);
  }
}
// Goes through get(), so it takes both QVComPtr and the unique_ptr that holds a media type.
#define QVDSHOW_THROW_IF_NULL(object) ThrowIfNull((object).get(), __FILE__, __LINE__)

// Turns a missing pin into an exception, so the result can go straight into a connection call.
QVComPtr<IPin> PinByName(const QVComPtr<IBaseFilter>& filter, const char16_t* name) {
  QVComPtr<IPin> pin = QVDShowUtils::GetFirstPinByName(filter, name);
  QVDSHOW_THROW_IF_NULL(pin);
  return pin;
}

// Passes the raw bytes of the value with their size, so T must have the width that `type`
// announces: 2 bytes for WORD, 4 for DWORD and BOOL. That is why the callers name T explicitly.
template <class T>
HRESULT SetVaultValue(const QVComPtr<IWMPropertyVault>& vault, const char16_t* name,
                      WMT_ATTR_DATATYPE type, T value) {
  return vault->SetProperty(name, type, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// The stream configuration of the first WMV2 format the codec information lists.
QVComPtr<IWMStreamConfig> FindWMV2Format(const QVComPtr<IWMCodecInfo3>& codecs) {
  DWORD codecCount = 0;
  QVDSHOW_THROW_IF_FAILED(codecs->GetCodecInfoCount(MEDIATYPE_Video, &codecCount));
  // Storage for the media type that `type` refers to, reused from format to format; the 64-bit
  // elements keep it aligned for the structure.
  std::vector<uint64_t> buffer;
  for (DWORD codec = 0; codec < codecCount; ++codec) {
    DWORD formatCount = 0;
    QVDSHOW_THROW_IF_FAILED(codecs->GetCodecFormatCount(MEDIATYPE_Video, codec, &formatCount));
    for (DWORD format = 0; format < formatCount; ++format) {
      QVComPtr<IWMStreamConfig> config;
      QVDSHOW_THROW_IF_FAILED(codecs->GetCodecFormat(MEDIATYPE_Video, codec, format, &config));
      WM_MEDIA_TYPE* type = nullptr;
      QVDSHOW_THROW_IF_FAILED(
          QVReadWMMediaType(QueryInterface<IWMMediaProps>(config), &buffer, &type));
      // The first match is good enough, because ConfigASFProfileVideoStream overwrites its picture
      // size, frame duration and bit rate.
      if (type->subtype == WMMEDIASUBTYPE_WMV2) {
        return config;
      }
    }
  }
  // Throws instead of returning null, so the caller uses the result without a check.
  QVDSHOW_THROW_INTERNAL();
}

}  // namespace

IQVCameraEncoder::~IQVCameraEncoder() = default;

// Null means that memory for the object ran out; nothrow does not cover the constructor, whose
// exceptions still reach the caller.
IQVCameraEncoder* GetCameraEncoder(const QVString& videoPath, const QVString& audioPath,
                                   const QVString& videoDevice,
                                   const QVCameraDeviceCapability& capability,
                                   const QVString& audioDevice, const QVEncoderParams& params,
                                   QVMediaPublishMetaInfo* videoStarted, QVCaptureQuality& quality,
                                   bool diagnosticMode, const char16_t* fixTimestampLogPath) {
  return new (std::nothrow) QVWMVCameraEncoder(videoPath, audioPath, videoDevice, capability,
                                               audioDevice, params, videoStarted, quality,
                                               diagnosticMode, fixTimestampLogPath);
}

void CameraEncoderValidateDelayLoadDLLs() {
  try {
    QVComPtr<IWMProfileManager> manager;
    // The call is made just to force the delay-loaded library in. Its HRESULT is ignored, since a
    // library that loads but reports an error is still present.
    WMCreateProfileManager(&manager);
  } catch (const QVDelayLoadException&) {
    QVTN_THROW("kQVTNWindowMediaPlayerNotFound");
  }
}

void QVWMVCameraEncoder::MediaTypeDeleter::operator()(AM_MEDIA_TYPE* type) const {
  DeleteMediaTypeRecord(type);
}

// Keeps a reference to `quality`, which must outlive the encoder because the destructor also runs
// Stop and may write to it. If building throws, that destructor does not run and the members
// release what was made so far.
QVWMVCameraEncoder::QVWMVCameraEncoder(const QVString& videoPath, const QVString& audioPath,
                                       const QVString& videoDevice,
                                       const QVCameraDeviceCapability& capability,
                                       const QVString& audioDevice, const QVEncoderParams& params,
                                       QVMediaPublishMetaInfo* videoStarted,
                                       QVCaptureQuality& quality, bool diagnosticMode,
                                       const char16_t* fixTimestampLogPath)
    : m_quality(quality), m_params(params) {
  // A stream needs both its path and its device. A video path with an empty device name, next to a
  // complete audio pair, gives an audio-only graph; with no complete pair there is nothing to
  // record and the constructor throws.
  const bool withVideo = !videoPath.IsEmpty() && !videoDevice.IsEmpty();
  const bool withAudio = !audioPath.IsEmpty() && !audioDevice.IsEmpty();
  if (withAudio) {
    QV_LOG("AUDIO_CAPTURE_IN_DIRECTSHOW-Audio in DirectShow");
  }
  if (!withVideo && !withAudio) {
    QVDSHOW_THROW_INTERNAL();
  }
  QVDSHOW_THROW_IF_FAILED(CoCreateInstance(CLSID_FilterGraph, &m_graph));
  QVDSHOW_THROW_IF_NULL(m_graph);
  m_mediaControl = QueryInterface<IMediaControl>(m_graph);
  m_mediaEvent = QueryInterface<IMediaEventEx>(m_graph);
  QVDSHOW_THROW_IF_NULL(m_mediaControl);
  QVDSHOW_THROW_IF_NULL(m_mediaEvent);
  if (withVideo) {
    BuildVideoChain(videoPath, videoDevice, capability, withAudio, videoStarted, diagnosticMode,
                    fixTimestampLogPath);
  }
  if (withAudio) {
    BuildAudioChain(audioPath, audioDevice);
  }
}

QVWMVCameraEncoder::~QVWMVCameraEncoder() {
  // An exception leaving a destructor would end the process, so a failed Stop is logged here
  // instead.
  try {
    Stop();
  } catch (const QVTNException& e) {
    QV_LOG("QVWMVCameraEncoder::~QVWMVCameraEncoder, Stop failed: %s", e.GetReason().GetUTF8String().c_str());
  }
  // Members are destroyed in reverse order of declaration, which would end m_params before
  // m_graph. Resetting here drops this object's references to the filters while the settings they
  // point to still exist.
  m_fixTimestamp.reset();
  m_mediaControl.reset();
  m_mediaEvent.reset();
  m_graph.reset();
}

// The filter joins the graph at once, because ConnectDirect works on pins whose filters are
// already in it.
QVComPtr<IBaseFilter> QVWMVCameraEncoder::AddNewFilter(const GUID& clsid, const char16_t* name) {
  QVComPtr<IBaseFilter> filter;
  QVDSHOW_THROW_IF_FAILED(CoCreateInstance(clsid, &filter));
  QVDSHOW_THROW_IF_NULL(filter);
  QVDSHOW_THROW_IF_FAILED(m_graph->AddFilter(filter, name));
  return filter;
}

void QVWMVCameraEncoder::BuildVideoChain(const QVString& videoPath, const QVString& videoDevice,
                                         const QVCameraDeviceCapability& capability,
                                         bool withAudio, QVMediaPublishMetaInfo* videoStarted,
                                         bool diagnosticMode,
                                         const char16_t* fixTimestampLogPath) {
  QVComPtr<IBaseFilter> capture;
  QVComPtr<IPin> capturePin;
  AM_MEDIA_TYPE* chosen = nullptr;
  const HRESULT found =
      QVDShowUtils::GetVideoCaptureFilter(videoDevice, capability, &capture, &chosen, &capturePin);
  // Takes ownership before the result is checked, so a record handed out together with a failure
  // is freed too.
  m_videoType.reset(chosen);
  QVDSHOW_THROW_IF_FAILED(found);
  QVDSHOW_THROW_IF_NULL(capture);
  QVDSHOW_THROW_IF_NULL(m_videoType);
  QVDSHOW_THROW_IF_NULL(capturePin);

  QVComPtr<IBaseFilter> writer = AddNewFilter(CLSID_WMAsfWriter, u"Video File Writer");
  QVComPtr<IBaseFilter> fixTimestamp;
  // The time-stamp filter is used for recordings without a microphone. With audio m_fixTimestamp
  // stays empty, and Stop then returns early and reports no quality flags.
  if (!withAudio) {
    fixTimestamp = AddNewFilter(CLSID_TNFixTs, u"Fix Timestamp");
    m_fixTimestamp = QueryInterface<IAmbrelMediaInfo>(fixTimestamp);
    QVDSHOW_THROW_IF_NULL(m_fixTimestamp);
    QVDSHOW_THROW_IF_FAILED(m_fixTimestamp->SetBuiltInCamera(videoDevice == QVString(kBuiltInISight)));
    // Without screen capture there is no meta information: the video has always started,
    // so every camera frame is written.
    std::function<bool(uint64_t*)> started;
    if (videoStarted != nullptr) {
      // The callback keeps the raw pointer, so the meta information must stay alive as long as the
      // filter may call it.
      started = [videoStarted](uint64_t* originNS100) {
        return videoStarted->GetVideoStartedOrigin(originNS100);
      };
    }
    QVDSHOW_THROW_IF_FAILED(m_fixTimestamp->SetVideoStartedFlag(std::move(started)));
    QVDSHOW_THROW_IF_FAILED(m_fixTimestamp->SetDiagnostics(diagnosticMode, fixTimestampLogPath));
    // The format block must be large enough for the header before the cast below may read it.
    if (m_videoType->cbFormat < sizeof(VIDEOINFOHEADER) || m_videoType->pbFormat == nullptr) {
      QVDSHOW_THROW_INTERNAL();
    }
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_videoType->pbFormat);
    QV_LOG("Camera Capture VIH, width:%d, height:%d, avgTimePerFrame:%d",
           static_cast<int>(info->bmiHeader.biWidth), static_cast<int>(info->bmiHeader.biHeight),
           static_cast<int>(info->AvgTimePerFrame));
    // The factor is a share of one frame's duration, and 0.5 is added to round to the nearest
    // unit. At 333,333 per frame and a factor of 0.5 this gives 166,666.5 + 0.5 = 166,667; the
    // default factor of 0 gives 0.
    m_frameDropThresholdNS100 = static_cast<int64_t>(
        static_cast<float>(info->AvgTimePerFrame) * m_params.m_frameDropFactor + 0.5f);
    QVDSHOW_THROW_IF_FAILED(m_fixTimestamp->SetFrameDropThreshold(&m_frameDropThresholdNS100));
    QVDSHOW_THROW_IF_FAILED(
        m_fixTimestamp->SetOverrideCameraTimestamps(&m_params.m_isOverrideCameraTS));
  }

  auto sink = QueryInterface<IFileSinkFilter>(writer);
  QVDSHOW_THROW_IF_NULL(sink);
  QVDSHOW_THROW_IF_FAILED(sink->SetFileName(videoPath.GetBuffer(), nullptr));
  QVDSHOW_THROW_IF_FAILED(m_graph->AddFilter(capture, u"Video input filter"));
  // The profile comes before the pin lookup below, because the ASF writer creates its input pins
  // from its profile.
  const HRESULT configured = ConfigVideoASFWriter(writer, capability, m_params);
  QVDSHOW_THROW_IF_FAILED(configured);

  QVComPtr<IPin> writerIn = PinByName(writer, u"Video Input 01");
  QVComPtr<IBaseFilter> decompressor;
  QVComPtr<IPin> chainOut = capturePin;  // where the chain continues towards the writer
  // MJPG frames arrive compressed, so this format alone needs a decompressor in front of the
  // writer.
  if (capability.m_type == QVCameraDeviceCapability::kMJPG) {
    QV_LOG("MJPEG graph Connection");
    decompressor = AddNewFilter(CLSID_MjpegDec, u"MJPEG decompressor");
  }
  // The camera connects to the first filter present: time-stamp filter, else decompressor, else
  // writer. MJPG without audio runs camera, time-stamp filter, decompressor, writer; another
  // format with audio runs camera, writer.
  QVComPtr<IPin> firstTarget =
      fixTimestamp ? PinByName(fixTimestamp, u"Input")
                   : (decompressor ? PinByName(decompressor, u"XForm In") : writerIn);
  const bool typed =
      QVDShowUtils::ConnectDirectElseConnect(m_graph, capturePin, firstTarget, m_videoType.get());
  if (fixTimestamp) {
    QVComPtr<IPin> next = decompressor ? PinByName(decompressor, u"XForm In") : writerIn;
    // The camera's media type is demanded here again only if the first connection accepted it.
    // After an untyped connection the pins may have agreed on something else, so null leaves the
    // choice to them.
    QVDSHOW_THROW_IF_FAILED(m_graph->ConnectDirect(PinByName(fixTimestamp, u"Output"), next,
                                                   typed ? m_videoType.get() : nullptr));
  }
  if (decompressor) {
    // The decompressor's output no longer has the camera's compressed type, so the pins negotiate
    // their own.
    QVDSHOW_THROW_IF_FAILED(
        m_graph->ConnectDirect(PinByName(decompressor, u"XForm Out"), writerIn, nullptr));
  }
}

// Connects the microphone to the WAV filter and that to the file writer. The chain shares no pins
// with the video chain, just the graph and its state.
void QVWMVCameraEncoder::BuildAudioChain(const QVString& audioPath, const QVString& audioDevice) {
  QVComPtr<IBaseFilter> capture;
  QVComPtr<IPin> capturePin;
  AM_MEDIA_TYPE* chosen = nullptr;
  const HRESULT found = QVDShowUtils::GetAudioCaptureFilter(audioDevice, &capture, &chosen, &capturePin);
  m_audioType.reset(chosen);
  QVDSHOW_THROW_IF_FAILED(found);
  QVDSHOW_THROW_IF_NULL(capture);
  QVDSHOW_THROW_IF_NULL(m_audioType);
  QVDSHOW_THROW_IF_NULL(capturePin);

  QVComPtr<IBaseFilter> wavDest = AddNewFilter(CLSID_WavDest, u"WAV Dest");
  QVComPtr<IBaseFilter> fileWriter = AddNewFilter(CLSID_FileWriter, u"Audio File Writer");
  auto sink = QueryInterface<IFileSinkFilter>(fileWriter);
  QVDSHOW_THROW_IF_NULL(sink);
  QVDSHOW_THROW_IF_FAILED(sink->SetFileName(audioPath.GetBuffer(), nullptr));

  // One second of audio per buffer.
  auto config = QueryInterface<IAMStreamConfig>(capturePin);
  auto negotiation = QueryInterface<IAMBufferNegotiation>(capturePin);
  // The buffer size is a refinement: a pin that lacks either interface keeps its own buffering.
  if (config && negotiation) {
    AM_MEDIA_TYPE* current = nullptr;
    QVDSHOW_THROW_IF_FAILED(config->GetFormat(&current));
    // GetFormat allocates the record for the caller, so it is held at once and freed on every way
    // out, including the throws below.
    MediaTypePtr held(current);
    QVDSHOW_THROW_IF_NULL(held);
    if (held->cbFormat < sizeof(WAVEFORMATEX) || held->pbFormat == nullptr) {
      QVDSHOW_THROW_INTERNAL();
    }
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(held->pbFormat);
    ALLOCATOR_PROPERTIES properties{};
    // A negative value means no preference; only the buffer size is being asked for.
    properties.cBuffers = -1;
    // At 44,100 Hz, 16 bits and 2 channels the rate is 176,400 bytes per second; times 1000 and
    // divided by 1000 this gives a buffer of 176,400 bytes.
    properties.cbBuffer = static_cast<long>(static_cast<uint32_t>(wave->nAvgBytesPerSec * 1000u / 1000u));
    properties.cbAlign = -1;
    properties.cbPrefix = -1;
    // Has to precede the connection below, since the allocator is settled while the pins connect.
    QVDSHOW_THROW_IF_FAILED(negotiation->SuggestAllocatorProperties(&properties));
  }

  QVDSHOW_THROW_IF_FAILED(m_graph->AddFilter(capture, u"Audio input filter"));
  // Unlike the video chain this has no untyped second try: if the pins refuse the chosen type,
  // construction fails.
  QVDSHOW_THROW_IF_FAILED(
      m_graph->ConnectDirect(capturePin, PinByName(wavDest, u"In"), m_audioType.get()));
  QVDSHOW_THROW_IF_FAILED(
      m_graph->ConnectDirect(PinByName(wavDest, u"Out"), PinByName(fileWriter, u"in"), nullptr));
}

uint32_t QVWMVCameraEncoder::FrameDurationNS100(const QVCameraDeviceCapability& capability) {
  // Guards the division below; after the assertion the caller still gets a usable duration.
  if (capability.m_fps == 0) {
    QV_ASSERT_FAILED("QVWMVCameraEncoder::QVWMVCameraEncoder, FPS is 0.");
    return kDefaultFrameDurationNS100;
  }
  // The division truncates: 30 frames per second give 333,333.
  return 10000000u / static_cast<uint32_t>(capability.m_fps);
}

// Reports failure in two ways: failed calls come back as an HRESULT, while a missing codec
// interface or WMV2 format throws. The profile is touched last, so an error before AddStream
// leaves it without the new stream.
HRESULT QVWMVCameraEncoder::ConfigASFProfileVideoStream(const QVComPtr<IWMProfile>& profile,
                                                        const QVCameraDeviceCapability& capability,
                                                        const QVEncoderParams& params) {
  // The key-frame gap counts frames, so it is multiplied by this duration. A gap of 10,000 at
  // 333,333 gives 3,333,330,000, more than a signed 32-bit number can hold.
  const uint32_t frameDuration = FrameDurationNS100(capability);
  // 64 bits: a large key-frame gap from the settings must not wrap.
  const int64_t keyFrameSpacing = static_cast<int64_t>(params.m_keyFrameGap) * frameDuration;
  QV_LOG("ConfigASFProfileVideoStream, width:%d, height:%d, avgTimePerFrame:%d, maxKeyFrameGap:%lld",
         capability.m_width, capability.m_height, static_cast<int>(frameDuration),
         static_cast<long long>(keyFrameSpacing));

  QVComPtr<IWMProfileManager> manager;
  HRESULT hr = WMCreateProfileManager(&manager);
  if (FAILED(hr)) {
    QVDShowLogError(hr);
    return hr;
  }
  auto codecs = QueryInterface<IWMCodecInfo3>(manager);
  QVDSHOW_THROW_IF_NULL(codecs);
  QVComPtr<IWMStreamConfig> stream = FindWMV2Format(codecs);

  std::vector<uint64_t> buffer;
  WM_MEDIA_TYPE* type = nullptr;
  // Both interfaces belong to the one stream configuration, so what is set through them is part of
  // what AddStream receives.
  auto props = QueryInterface<IWMVideoMediaProps>(stream);
  auto vault = QueryInterface<IWMPropertyVault>(stream);
  if (!props || !vault) {
    return E_NOINTERFACE;
  }
  // The conditions stop at the first failure, which leaves exactly that step's code in hr.
  if (FAILED(hr = stream->SetStreamNumber(1)) || FAILED(hr = stream->SetBufferWindow(0xFFFFFFFFu)) ||
      FAILED(hr = QVReadWMMediaType(props, &buffer, &type))) {
    QVDShowLogError(hr);
    return hr;
  }
  if (type->cbFormat < sizeof(VIDEOINFOHEADER) || type->pbFormat == nullptr) {
    return E_UNEXPECTED;
  }
  // Edits the local description of the type; nothing reaches the stream until SetMediaType below.
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
  info->rcSource = RECT{0, 0, capability.m_width, capability.m_height};
  info->rcTarget = info->rcSource;
  info->AvgTimePerFrame = frameDuration;
  info->bmiHeader.biWidth = capability.m_width;
  info->bmiHeader.biHeight = capability.m_height;
  // Switches to variable bit rate steered by quality, so m_quality and not a target rate decides
  // how much data the encoder spends.
  if (FAILED(hr = SetVaultValue<WORD>(vault, u"_COMPLEXITYEX", WMT_TYPE_WORD,
                                      static_cast<WORD>(params.m_complexity))) ||
      FAILED(hr = SetVaultValue<BOOL>(vault, u"_VBRENABLED", WMT_TYPE_BOOL, TRUE)) ||
      FAILED(hr = SetVaultValue<DWORD>(vault, u"_VBRQUALITY", WMT_TYPE_DWORD,
                                       static_cast<DWORD>(params.m_quality))) ||
      FAILED(hr = SetVaultValue<DWORD>(vault, u"_RMAX", WMT_TYPE_DWORD, 0)) ||
      FAILED(hr = SetVaultValue<DWORD>(vault, u"_BMAX", WMT_TYPE_DWORD, 0))) {
    QVDShowLogError(hr);
    return hr;
  }
  info->dwBitRate = 1;
  // AddStream comes last because the profile takes the configuration as it stands then; later
  // edits would need a reconfiguration. The quality of 100 given here is fixed and independent of
  // m_quality.
  if (FAILED(hr = props->SetMaxKeyFrameSpacing(keyFrameSpacing)) ||
      FAILED(hr = props->SetQuality(100)) || FAILED(hr = props->SetMediaType(type)) ||
      FAILED(hr = profile->AddStream(stream))) {
    QVDShowLogError(hr);
    return hr;
  }
  return S_OK;
}

// Starts from an empty profile, adds the one video stream and hands the result to the writer,
// stopping at the first step that fails.
HRESULT QVWMVCameraEncoder::ConfigVideoASFWriter(const QVComPtr<IBaseFilter>& writer,
                                                 const QVCameraDeviceCapability& capability,
                                                 const QVEncoderParams& params) {
  QVComPtr<IWMProfile> profile;
  HRESULT hr = QVCreateEmptyWMProfile(&profile);
  if (FAILED(hr)) {
    return hr;
  }
  if (!profile) {
    return E_POINTER;
  }
  if (FAILED(hr = ConfigASFProfileVideoStream(profile, capability, params))) {
    return hr;
  }
  // The writer indexes the file itself while it writes.
  hr = QVApplyWriterProfile(writer, profile, params.m_isIndexFile);
  // Folds other success codes into S_OK.
  return FAILED(hr) ? hr : S_OK;
}

// Brings the graph up before the recording proper. Without a microphone it goes to running and
// stays there; with one it runs first and then pauses, so the devices have started once when Start
// resumes them.
void QVWMVCameraEncoder::ReadyForCapture() {
  if (GetState() != State_Running) {
    SetState(State_Running, true);
  }
  if (m_audioType && GetState() != State_Paused) {
    SetState(State_Paused, true);
  }
}

// Has work to do only with a microphone, where ReadyForCapture left the graph paused; a
// camera-only graph is already running.
void QVWMVCameraEncoder::Start() {
  if (m_audioType && GetState() != State_Running) {
    SetState(State_Running, true);
  }
}

void QVWMVCameraEncoder::Stop() {
  // The graph stops before FinishCapture, so the filter draws its conclusions after streaming has
  // ended.
  SetState(State_Stopped, true);
  if (!m_fixTimestamp) {
    return;
  }
  const HRESULT hr = m_fixTimestamp->FinishCapture();
  QVDSHOW_THROW_IF_FAILED(hr);
  // Flags are added with OR: bits already in the caller's object stay, and a second Stop from the
  // destructor cannot clear them.
  if (m_fixTimestamp->HasBadAverageFps()) {
    m_quality.m_flags |= QVCaptureQuality::kBadAverageFps;
  }
  if (m_fixTimestamp->HasBadBlockFps()) {
    m_quality.m_flags |= QVCaptureQuality::kBadBlockFps;
  }
  if (m_fixTimestamp->HasDroppedSamples()) {
    m_quality.m_flags |= QVCaptureQuality::kDroppedSamples;
  }
}
