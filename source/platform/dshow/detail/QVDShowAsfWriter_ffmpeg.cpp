// The WM ASF writer: one input pin per stream of its profile ("Video Input 01", "Audio
// Input 01", ...), video encoded as Windows Media Video 8 (FFmpeg's wmv2) or 7 (wmv1),
// audio kept as PCM or encoded as Windows Media Audio 2, into an ASF file through
// libavformat. The file is written under a temporary name and renamed when the graph stops.
#include "detail/QVDShowFilterBase.h"

#include "QVDShowTesting.h"
#include "QVFFmpegHolders.h"
#include "detail/QVDShowFactories.h"
#include "wmsdk.h"

#include "QVLogger.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace {

// Accepts exactly the four subtypes PixelFormatOf maps. A subtype added here alone would be
// treated there as planar YUV 4:2:0. The cbFormat test is what allows OpenVideo to cast the format
// block.
bool IsWriterVideoInput(const AM_MEDIA_TYPE& type) {
  return type.majortype == MEDIATYPE_Video && type.formattype == FORMAT_VideoInfo &&
         type.cbFormat >= sizeof(VIDEOINFOHEADER) &&
         (type.subtype == MEDIASUBTYPE_RGB24 || type.subtype == MEDIASUBTYPE_RGB32 ||
          type.subtype == MEDIASUBTYPE_YUY2 || type.subtype == MEDIASUBTYPE_I420);
}

AVPixelFormat PixelFormatOf(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_RGB24) {
    return AV_PIX_FMT_BGR24;  // rows top first, the layer's convention
  }
  if (subtype == MEDIASUBTYPE_RGB32) {
    // Four bytes per pixel, the fourth being ignored.
    return AV_PIX_FMT_BGR0;
  }
  if (subtype == MEDIASUBTYPE_YUY2) {
    return AV_PIX_FMT_YUYV422;
  }
  return AV_PIX_FMT_YUV420P;
}

// Reads a value of up to 8 bytes and converts it to T without looking at the stored type. When it
// returns false, value is unchanged, so the caller's default stands.
template <class T>
bool ReadVaultValue(const QVComPtr<IWMStreamConfig>& config, const char16_t* name, T* value) {
  auto vault = QueryInterface<IWMPropertyVault>(config);
  if (!vault) {
    return false;
  }
  WMT_ATTR_DATATYPE type;
  BYTE bytes[8] = {0};
  DWORD size = sizeof(bytes);
  if (FAILED(vault->GetPropertyByName(name, &type, bytes, &size))) {
    return false;
  }
  // Starts at zero so that a shorter value fills only the low bytes on a little-endian machine: a
  // 4-byte 75 reads as 75.
  uint64_t raw = 0;
  std::memcpy(&raw, bytes, std::min<DWORD>(size, sizeof(raw)));
  *value = static_cast<T>(raw);
  return true;
}

// One connected video input, filled by OpenVideo and used by EncodeFrame. stream belongs to
// m_output, so an entry must not be used after the output has been released.
struct VideoStream {
  QVDShowPin* pin = nullptr;
  QVComPtr<IWMStreamConfig> config;
  AVStream* stream = nullptr;
  QVAVCodecContextPtr codec;
  QVSwsContextPtr scaler;
  QVAVFramePtr frame;
  int width = 0;
  int height = 0;
  AVPixelFormat sourceFormat = AV_PIX_FMT_NONE;
  // In frames, the encoder's time base; -1 lets the first frame have time 0.
  int64_t lastPts = -1;
  bool ended = false;
};

// Frees the resampler through a copy of the pointer, as swr_free wants its address.
struct QVSwrDeleter {
  void operator()(SwrContext* context) const { swr_free(&context); }
};
struct QVAudioFifoDeleter {
  void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

// An audio stream: PCM as it arrives when the profile asks for PCM, else Windows Media
// Audio 2 (FFmpeg's wmav2) at the profile's bit rate.
struct AudioStream {
  QVDShowPin* pin = nullptr;
  QVComPtr<IWMStreamConfig> config;
  AVStream* stream = nullptr;
  QVAVCodecContextPtr codec;  // null: PCM stored as it arrives
  std::unique_ptr<SwrContext, QVSwrDeleter> resampler;
  // Collects converted samples, because arriving buffers rarely match the encoder's fixed frame
  // size.
  std::unique_ptr<AVAudioFifo, QVAudioFifoDeleter> fifo;
  QVAVFramePtr frame;
  int sampleRate = 0;
  int channels = 0;
  // Bytes of one sample over all channels, for example 4 for 16-bit stereo.
  int blockAlign = 0;
  // Counts samples per channel written so far; audio times come from this count alone.
  int64_t nextPts = 0;
  bool ended = false;
};

// The wave format of a stream configuration's media type, if it has one.
bool ProfileWaveFormat(const QVComPtr<IWMStreamConfig>& config, GUID* subtype, WAVEFORMATEX* wave) {
  auto props = QueryInterface<IWMMediaProps>(config);
  // The first call, without a buffer, only asks for the size.
  DWORD size = 0;
  if (!props || FAILED(props->GetMediaType(nullptr, &size)) || size < sizeof(WM_MEDIA_TYPE)) {
    return false;
  }
  // Made of 64-bit words so that the structure placed in it is aligned, with the size rounded up:
  // 90 bytes take 12 words, 96 bytes.
  std::vector<uint64_t> buffer((size + 7) / 8);
  auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
  if (FAILED(props->GetMediaType(type, &size))) {
    return false;
  }
  *subtype = type->subtype;
  // The subtype has already been handed out at this point, so a caller can use it even when there
  // is no complete wave format and the result is false.
  if (type->cbFormat < sizeof(WAVEFORMATEX) || type->pbFormat == nullptr) {
    return false;
  }
  // Takes only the fixed part; codec-specific bytes behind it are left out.
  std::memcpy(wave, type->pbFormat, sizeof(WAVEFORMATEX));
  return true;
}

// ApplyProfile makes one pin per profile stream, Open turns the connected ones into encoders and
// muxer streams, Receive feeds them, and Finish flushes them and gives the file its final name.
// After a first error m_failed makes Receive ignore samples, and Finish then keeps the partial
// file.
class QVDShowAsfWriter : public QVDShowFilterBase, public IFileSinkFilter, public IConfigAsfWriter {
 public:
  QVDShowAsfWriter() : QVDShowFilterBase(u"WM ASF Writer") {
    // Without a profile of its own the writer records one video stream.
    QVComPtr<IWMProfileManager> manager;
    QVComPtr<IWMProfile> profile;
    QVComPtr<IWMStreamConfig> stream;
    try {
      if (FAILED(WMCreateProfileManager(&manager))) {
        return;
      }
    } catch (const QVDelayLoadException&) {
      return;  // no runtime, no pins: nothing can be connected
    }
    // The steps run in this order and stop at the first failure, which leaves the writer without
    // pins until a profile is given to ConfigureFilterUsingProfile.
    if (SUCCEEDED(manager->CreateEmptyProfile(WMT_VER_9_0, &profile)) &&
        SUCCEEDED(profile->CreateNewStream(MEDIATYPE_Video, &stream)) &&
        SUCCEEDED(stream->SetStreamNumber(1)) && SUCCEEDED(profile->AddStream(stream))) {
      ApplyProfile(profile);
    }
  }

  // A writer destroyed with its output still open deletes the partial file. To keep a recording,
  // the filter must be stopped first.
  ~QVDShowAsfWriter() override { Abandon(); }

  // Only remembers the name; the file is created when the filter leaves the stopped state.
  HRESULT SetFileName(const char16_t* path, const AM_MEDIA_TYPE*) override {
    const HRESULT injected = QVDShowTesting::InjectedFailure("SetFileName");
    if (FAILED(injected)) {
      return injected;
    }
    if (path == nullptr || *path == 0) {
      return E_INVALIDARG;
    }
    m_path = QVString(path).GetUTF8String();
    return S_OK;
  }
  HRESULT GetCurFile(std::u16string* path) override {
    *path = QVString(m_path).GetUTF16String();
    return S_OK;
  }

  HRESULT ConfigureFilterUsingProfile(const QVComPtr<IWMProfile>& profile) override {
    const HRESULT injected = QVDShowTesting::InjectedFailure("ConfigureFilterUsingProfile");
    if (FAILED(injected)) {
      return injected;
    }
    if (!profile) {
      return E_POINTER;
    }
    if (State() != State_Stopped) {
      return VFW_E_WRONG_STATE;
    }
    // ApplyProfile removes the existing pins, so a profile is refused while one of them has a
    // connection.
    for (const auto& pin : Pins()) {
      if (pin->IsConnected()) {
        return VFW_E_ALREADY_CONNECTED;
      }
    }
    return ApplyProfile(profile);
  }
  HRESULT SetIndexMode(BOOL index) override {
    // The ASF muxer always writes the simple index into a seekable file; the mode is kept
    // for GetIndexMode only.
    m_indexMode = index;
    return S_OK;
  }
  HRESULT GetIndexMode(BOOL* index) override {
    *index = m_indexMode;
    return S_OK;
  }

  void Receive(QVDShowPin* pin, const QVDShowSample& sample) override {
    // Streams can arrive on different threads, but they share one muxer, so encoding and writing
    // are done one sample at a time.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_output || m_failed) {
      return;
    }
    for (auto& video : m_video) {
      if (video.pin == pin) {
        EncodeFrame(video, sample);
        return;
      }
    }
    for (auto& audio : m_audio) {
      if (audio.pin == pin) {
        EncodeAudio(audio, sample);
        return;
      }
    }
  }

  // Reports completion once each opened stream has ended. If the video ends first, nothing is sent
  // until the audio has ended too. Pins left unconnected have no entry and do not hold it up.
  void EndOfStream(QVDShowPin* pin) override {
    bool all = true;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (auto& video : m_video) {
        video.ended = video.ended || video.pin == pin;
        all = all && video.ended;
      }
      for (auto& audio : m_audio) {
        audio.ended = audio.ended || audio.pin == pin;
        all = all && audio.ended;
      }
    }
    // Sent after the lock is released, because a listener that stops the filter from here ends in
    // OnStop, which takes the same mutex.
    if (all) {
      NotifyComplete();
    }
  }

 protected:
  HRESULT OnPause(FILTER_STATE from) override {
    // A pause in the middle of a recording changes nothing; the same file continues on the next
    // run.
    if (from != State_Stopped) {
      return S_OK;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return Open();
  }

  HRESULT OnStop() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Finish();
  }

 private:
  HRESULT ApplyProfile(const QVComPtr<IWMProfile>& profile) {
    RemovePins();
    m_streams.clear();
    DWORD count = 0;
    profile->GetStreamCount(&count);
    int videos = 0;
    int audios = 0;
    for (DWORD i = 0; i < count; ++i) {
      QVComPtr<IWMStreamConfig> config;
      if (FAILED(profile->GetStream(i, &config))) {
        return E_FAIL;
      }
      GUID type;
      config->GetStreamType(&type);
      char name[32];
      // Whatever is not video is handled as audio.
      const bool video = type == MEDIATYPE_Video;
      // Each kind has its own counter: video, audio, video gives "Video Input 01", "Audio Input
      // 01", "Video Input 02".
      std::snprintf(name, sizeof(name), "%s Input %02d", video ? "Video" : "Audio",
                    video ? ++videos : ++audios);
      QVDShowPin* pin = AddPin(QVString(name).GetUTF16String(), PINDIR_INPUT);
      if (video) {
        pin->accepts = IsWriterVideoInput;
      } else {
        pin->accepts = [](const AM_MEDIA_TYPE& t) {
          const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(t.pbFormat);
          // The order of the tests matters, because wave may only be read once the format type and
          // size are known to fit. 16 bits are required since OpenAudio sets up both its PCM
          // stream and its resampler for them.
          return t.majortype == MEDIATYPE_Audio && t.formattype == FORMAT_WaveFormatEx &&
                 t.cbFormat >= sizeof(WAVEFORMATEX) && wave->wFormatTag == WAVE_FORMAT_PCM &&
                 wave->wBitsPerSample == 16 && wave->nChannels > 0;
        };
      }
      m_streams.emplace_back(pin, config);
    }
    return S_OK;
  }

  // The failed state lasts until the next Open. Callers return the E_FAIL or send it on through
  // NotifyError.
  HRESULT Fail(const char* what, int error) {
    QV_LOG("WM ASF writer: %s '%s': %s", what, m_partial.c_str(), QVAVErrorText(error).c_str());
    m_failed = true;
    return E_FAIL;
  }

  // Encoders come first and the file second, so an encoder that cannot be opened leaves nothing on
  // disk. The header comes last because it describes all streams at once.
  HRESULT Open() {
    if (m_path.empty()) {
      return E_FAIL;
    }
    Clear();
    m_failed = false;
    m_partial = m_path + ".partial";
    AVFormatContext* context = nullptr;
    int error = avformat_alloc_output_context2(&context, nullptr, "asf", m_partial.c_str());
    if (error < 0) {
      return Fail("create", error);
    }
    m_output.reset(context);
    for (const auto& [pin, config] : m_streams) {
      // An unconnected input gets no stream in the file.
      if (!pin->IsConnected()) {
        continue;
      }
      HRESULT hr;
      if (pin->MediaType().type.majortype == MEDIATYPE_Audio) {
        // The entry is created in the vector and then filled in place. Later growth can move it,
        // so no reference to it is kept beyond this pass.
        m_audio.emplace_back();
        m_audio.back().pin = pin;
        m_audio.back().config = config;
        hr = OpenAudio(m_audio.back());
      } else {
        m_video.emplace_back();
        m_video.back().pin = pin;
        m_video.back().config = config;
        hr = OpenVideo(m_video.back());
      }
      if (FAILED(hr)) {
        // The entries point to streams owned by m_output, so they go before it does.
        Clear();
        m_output.reset();
        return hr;
      }
    }
    error = avio_open(&m_output->pb, m_partial.c_str(), AVIO_FLAG_WRITE);
    if (error < 0) {
      const HRESULT hr = Fail("open", error);
      Clear();
      m_output.reset();
      return hr;
    }
    // Every packet the muxer completes goes to the file at once, so a recording whose
    // process is killed keeps everything up to its last complete packet.
    m_output->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    // The muxer may replace the time bases set on the streams here, which is why packets are
    // rescaled to stream->time_base just before they are written.
    error = avformat_write_header(m_output.get(), nullptr);
    if (error < 0) {
      const HRESULT hr = Fail("write header", error);
      // Nothing has been recorded yet, so the file just created is removed again.
      Abandon();
      return hr;
    }
    return S_OK;
  }

  HRESULT OpenVideo(VideoStream& video) {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(video.pin->MediaType().type.pbFormat);
    video.width = info->bmiHeader.biWidth;
    video.height = std::abs(info->bmiHeader.biHeight);
    video.sourceFormat = PixelFormatOf(video.pin->MediaType().type.subtype);
    // Without a frame time, 30 frames a second are assumed.
    const REFERENCE_TIME duration = info->AvgTimePerFrame > 0 ? info->AvgTimePerFrame : 333333;
    // Rounded to whole frames a second, since the encoder's time base is 1/fps: 333,667 gives 30.
    // Durations over two seconds would round to 0, so 1 is the least.
    const int fps = std::max(1, static_cast<int>(std::lround(10000000.0 / static_cast<double>(duration))));

    GUID codecSubtype = WMMEDIASUBTYPE_WMV2;
    DWORD size = 0;
    auto props = QueryInterface<IWMMediaProps>(video.config);
    // Asks for the size first and then for the type, as ProfileWaveFormat does. If either call
    // fails, the default encoder stays chosen.
    if (props && SUCCEEDED(props->GetMediaType(nullptr, &size)) && size >= sizeof(WM_MEDIA_TYPE)) {
      std::vector<uint64_t> buffer((size + 7) / 8);
      auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
      if (SUCCEEDED(props->GetMediaType(type, &size)) && type->subtype == FourCCSubtype("WMV1")) {
        codecSubtype = type->subtype;
      }
    }
    const AVCodec* encoder = avcodec_find_encoder(codecSubtype == WMMEDIASUBTYPE_WMV2
                                                      ? AV_CODEC_ID_WMV2
                                                      : AV_CODEC_ID_WMV1);
    if (encoder == nullptr) {
      return Fail("find encoder", AVERROR_ENCODER_NOT_FOUND);
    }
    video.codec.reset(avcodec_alloc_context3(encoder));
    AVCodecContext* c = video.codec.get();
    c->width = video.width;
    c->height = video.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    // Key frames: the profile's maximum spacing in frames (12 when it sets none).
    LONGLONG spacing = 0;
    auto videoProps = QueryInterface<IWMVideoMediaProps>(video.config);
    if (videoProps) {
      videoProps->GetMaxKeyFrameSpacing(&spacing);
    }
    // Both values are in 100-ns units, so the quotient counts frames: 80,000,000 / 333,333 gives
    // 240. A spacing shorter than one frame gives 1, which makes each frame a key frame.
    c->gop_size = spacing > 0 ? static_cast<int>(std::max<LONGLONG>(1, spacing / duration)) : 12;
    // Quality-based variable bit rate: a constant quantiser from the quality (0..100);
    // otherwise the stream's bit rate.
    DWORD quality = 0;
    BOOL vbr = FALSE;
    DWORD bitrate = 0;
    video.config->GetBitrate(&bitrate);
    // Quality mode needs both vault values. If the quality cannot be read, the bit rate is used.
    if (ReadVaultValue(video.config, u"_VBRENABLED", &vbr) && vbr &&
        ReadVaultValue(video.config, u"_VBRQUALITY", &quality)) {
      // Quality 100 gives 2, 50 gives 16 and 0 gives 31, where a larger number means coarser
      // pictures. Values over 100 are cut first, because the unsigned subtraction would wrap.
      const int q = 2 + static_cast<int>((100 - std::min<DWORD>(quality, 100)) * 29 / 100);
      c->flags |= AV_CODEC_FLAG_QSCALE;
      // global_quality is in FFmpeg's lambda units, so the quantiser has to be scaled.
      c->global_quality = FF_QP2LAMBDA * q;
      c->bit_rate = 0;
    } else {
      // A rate of 1,000 or less is taken as not set and becomes 1,000,000 bits a second.
      c->bit_rate = bitrate > 1000 ? bitrate : 1000000;
    }
    // Some containers keep the codec's setup data in their own header. The encoder must know this
    // before it is opened.
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER) {
      c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    int error = avcodec_open2(c, encoder, nullptr);
    if (error < 0) {
      return Fail("open encoder", error);
    }
    video.stream = avformat_new_stream(m_output.get(), nullptr);
    if (video.stream == nullptr) {
      return Fail("add stream", AVERROR(ENOMEM));
    }
    video.stream->time_base = c->time_base;
    video.stream->avg_frame_rate = c->framerate;
    // Must follow avcodec_open2, which produces the setup data copied here.
    error = avcodec_parameters_from_context(video.stream->codecpar, c);
    if (error < 0) {
      return Fail("stream parameters", error);
    }
    video.frame.reset(av_frame_alloc());
    // av_frame_get_buffer works out its allocation from format, width and height, so these are set
    // first.
    video.frame->format = c->pix_fmt;
    video.frame->width = c->width;
    video.frame->height = c->height;
    error = av_frame_get_buffer(video.frame.get(), 0);
    if (error < 0) {
      return Fail("frame buffer", error);
    }
    // Source and target have the same size, so this only converts the pixel format.
    video.scaler.reset(sws_getContext(video.width, video.height, video.sourceFormat, c->width,
                                      c->height, c->pix_fmt, SWS_BILINEAR, nullptr, nullptr,
                                      nullptr));
    if (!video.scaler) {
      return Fail("scaler", AVERROR(EINVAL));
    }
    return S_OK;
  }

  void EncodeFrame(VideoStream& video, const QVDShowSample& sample) {
    // Alignment 1 means rows without padding: 640 x 480 takes 921,600 bytes in 24-bit colour and
    // 460,800 in I420.
    const int needed = av_image_get_buffer_size(video.sourceFormat, video.width, video.height, 1);
    // A shorter sample would make the conversion read past its end, so it fails the recording; a
    // longer one is accepted and the surplus ignored.
    if (needed < 0 || sample.size < static_cast<size_t>(needed)) {
      Fail("short frame", AVERROR(EINVAL));
      NotifyError(E_FAIL);
      return;
    }
    // The encoder may still hold a reference to the previous picture. In that case this gives the
    // frame a new buffer, so that picture is not overwritten.
    int error = av_frame_make_writable(video.frame.get());
    if (error < 0) {
      Fail("frame", error);
      NotifyError(E_FAIL);
      return;
    }
    uint8_t* planes[4];
    int strides[4];
    // Sets pointers into the sample without copying it, so sample.data must stay valid until
    // sws_scale is done.
    av_image_fill_arrays(planes, strides, sample.data, video.sourceFormat, video.width,
                         video.height, 1);
    sws_scale(video.scaler.get(), planes, strides, 0, video.height, video.frame->data,
              video.frame->linesize);
    const AVRational tb = video.codec->time_base;
    // The time becomes a frame number, rounded to the nearest: 6,666,660 at 15 frames a second is
    // 9.99999, which gives 10.
    int64_t pts = av_rescale_q(sample.startNS100, AVRational{1, 10000000}, tb);
    // The encoder needs rising times. Two samples that both round to 10 are written as 10 and 11,
    // and a sample from further back also moves to just after the last one.
    if (pts <= video.lastPts) {
      pts = video.lastPts + 1;
    }
    video.lastPts = pts;
    video.frame->pts = pts;
    error = avcodec_send_frame(video.codec.get(), video.frame.get());
    if (error < 0 || FAILED(Drain(video))) {
      Fail("encode", error);
      NotifyError(E_FAIL);
    }
  }

  HRESULT Drain(VideoStream& video) { return Drain(video.codec.get(), video.stream, true); }

  // Writes what the encoder has ready; video packets last one frame each (the encoder
  // leaves their duration 0, which would cut the last frame).
  HRESULT Drain(AVCodecContext* codec, AVStream* stream, bool oneFramePackets) {
    QVAVPacketPtr packet(av_packet_alloc());
    for (;;) {
      int error = avcodec_receive_packet(codec, packet.get());
      // The first code means the encoder wants more input, the second that it has been flushed
      // completely; both are the normal way out.
      if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) {
        return S_OK;
      }
      if (error < 0) {
        return Fail("encode", error);
      }
      if (oneFramePackets) {
        packet->duration = 1;
      }
      // The duration is set before this call so that it is converted as well. From 1/25 to 1/1000,
      // time 3 becomes 120 and duration 1 becomes 40.
      av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Takes over the packet's data and leaves the packet empty, so it can be used for the next
      // round without being released here. The muxer may hold packets back to order the streams by
      // time.
      error = av_interleaved_write_frame(m_output.get(), packet.get());
      if (error < 0) {
        return Fail("write sample", error);
      }
    }
  }

  HRESULT OpenAudio(AudioStream& audio) {
    const auto* input = reinterpret_cast<const WAVEFORMATEX*>(audio.pin->MediaType().type.pbFormat);
    audio.sampleRate = static_cast<int>(input->nSamplesPerSec);
    audio.channels = input->nChannels;
    audio.blockAlign = input->nBlockAlign;
    // Stays PCM when the profile's media type cannot be read, so such a stream is stored
    // unencoded.
    GUID subtype = MEDIASUBTYPE_PCM;
    WAVEFORMATEX profile{};
    const bool hasProfileFormat = ProfileWaveFormat(audio.config, &subtype, &profile);
    audio.stream = avformat_new_stream(m_output.get(), nullptr);
    if (audio.stream == nullptr) {
      return Fail("add stream", AVERROR(ENOMEM));
    }
    // PCM needs no encoder, so the stream is described by hand and audio.codec stays null, which
    // EncodeAudio and Finish test for.
    if (subtype == MEDIASUBTYPE_PCM) {
      AVCodecParameters* p = audio.stream->codecpar;
      p->codec_type = AVMEDIA_TYPE_AUDIO;
      p->codec_id = AV_CODEC_ID_PCM_S16LE;
      p->sample_rate = audio.sampleRate;
      av_channel_layout_default(&p->ch_layout, audio.channels);
      p->bits_per_coded_sample = 16;
      p->block_align = audio.blockAlign;
      p->bit_rate = static_cast<int64_t>(input->nAvgBytesPerSec) * 8;
      audio.stream->time_base = AVRational{1, audio.sampleRate};
      return S_OK;
    }
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (encoder == nullptr) {
      return Fail("find encoder", AVERROR_ENCODER_NOT_FOUND);
    }
    audio.codec.reset(avcodec_alloc_context3(encoder));
    AVCodecContext* c = audio.codec.get();
    // The encoder takes floating-point samples with one plane per channel, while the input is
    // interleaved 16-bit, hence the resampler.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = audio.sampleRate;
    av_channel_layout_default(&c->ch_layout, audio.channels);
    // The profile counts bytes a second: 16,000 gives 128,000 bits, which is also the default.
    c->bit_rate = hasProfileFormat && profile.nAvgBytesPerSec > 0
                      ? static_cast<int64_t>(profile.nAvgBytesPerSec) * 8
                      : 128000;
    c->time_base = AVRational{1, audio.sampleRate};
    int error = avcodec_open2(c, encoder, nullptr);
    if (error >= 0) {
      error = avcodec_parameters_from_context(audio.stream->codecpar, c);
    }
    SwrContext* swr = nullptr;
    if (error >= 0) {
      error = swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &c->ch_layout,
                                  AV_SAMPLE_FMT_S16, c->sample_rate, 0, nullptr);
    }
    // Taken over before swr_init and before the error test, so a resampler is freed on failure
    // too.
    audio.resampler.reset(swr);
    if (error >= 0) {
      error = swr_init(swr);
    }
    if (error < 0) {
      return Fail("open audio encoder", error);
    }
    audio.stream->time_base = c->time_base;
    // frame_size is known only after the encoder has been opened. It is just the starting
    // capacity, as the FIFO grows when more is written.
    audio.fifo.reset(av_audio_fifo_alloc(c->sample_fmt, audio.channels, c->frame_size));
    audio.frame.reset(av_frame_alloc());
    audio.frame->format = c->sample_fmt;
    audio.frame->nb_samples = c->frame_size;
    av_channel_layout_copy(&audio.frame->ch_layout, &c->ch_layout);
    error = audio.fifo ? av_frame_get_buffer(audio.frame.get(), 0) : AVERROR(ENOMEM);
    return error < 0 ? Fail("audio frame", error) : S_OK;
  }

  // Audio is laid end to end from time 0. The sample's own start time is not used, so a gap
  // between samples does not appear in the file.
  void EncodeAudio(AudioStream& audio, const QVDShowSample& sample) {
    // Only whole blocks are taken: 4,102 bytes with a block of 4 give 1,025 samples, and the 2
    // bytes left over are not carried to the next call.
    const int samples = static_cast<int>(sample.size / static_cast<size_t>(audio.blockAlign));
    if (samples <= 0) {
      return;
    }
    if (!audio.codec) {
      QVAVPacketPtr packet(av_packet_alloc());
      if (av_new_packet(packet.get(), samples * audio.blockAlign) < 0) {
        Fail("audio packet", AVERROR(ENOMEM));
        NotifyError(E_FAIL);
        return;
      }
      std::memcpy(packet->data, sample.data, static_cast<size_t>(samples) * audio.blockAlign);
      // PCM is not reordered, so display and decoding time are the same.
      packet->pts = packet->dts = audio.nextPts;
      packet->duration = samples;
      audio.nextPts += samples;
      // nextPts counts samples, but the muxer may have chosen another unit: at 44,100 Hz a time of
      // 44,100 becomes 1,000 in a stream that counts milliseconds.
      av_packet_rescale_ts(packet.get(), AVRational{1, audio.sampleRate}, audio.stream->time_base);
      packet->stream_index = audio.stream->index;
      const int error = av_interleaved_write_frame(m_output.get(), packet.get());
      if (error < 0) {
        Fail("write sample", error);
        NotifyError(E_FAIL);
      }
      return;
    }
    uint8_t** converted = nullptr;
    int error = av_samples_alloc_array_and_samples(&converted, nullptr, audio.channels, samples,
                                                   audio.codec->sample_fmt, 0);
    if (error >= 0) {
      const uint8_t* in[1] = {sample.data};
      error = swr_convert(audio.resampler.get(), converted, samples, in, samples);
      // On success error holds the number of samples converted, which is also the number to put
      // into the FIFO.
      if (error > 0) {
        error = av_audio_fifo_write(audio.fifo.get(), reinterpret_cast<void**>(converted), error);
      }
      // The samples of all channels lie in one block that starts at converted[0], and the array of
      // plane pointers is a second allocation, so the block is freed first.
      av_freep(&converted[0]);
      av_freep(&converted);
    }
    if (error < 0 || FAILED(EncodeAudioFrames(audio, false))) {
      Fail("encode audio", error);
      NotifyError(E_FAIL);
    }
  }

  // Encodes whole frames from the FIFO; at the end the rest, padded with silence (the
  // encoder takes only whole frames).
  HRESULT EncodeAudioFrames(AudioStream& audio, bool end) {
    AVCodecContext* c = audio.codec.get();
    // With frames of 2,048 and 5,000 samples waiting, two frames go out and 904 stay for the next
    // call. With end set, a third frame carries those 904.
    while (av_audio_fifo_size(audio.fifo.get()) >= c->frame_size ||
           (end && av_audio_fifo_size(audio.fifo.get()) > 0)) {
      if (av_frame_make_writable(audio.frame.get()) < 0) {
        return E_FAIL;
      }
      // Silence goes in first and the read then overwrites as much as there is, so whatever a
      // short last frame lacks is already silent.
      av_samples_set_silence(audio.frame->data, 0, c->frame_size, audio.channels, c->sample_fmt);
      av_audio_fifo_read(audio.fifo.get(), reinterpret_cast<void**>(audio.frame->data), c->frame_size);
      audio.frame->pts = audio.nextPts;
      audio.nextPts += c->frame_size;
      if (avcodec_send_frame(c, audio.frame.get()) < 0 || FAILED(Drain(c, audio.stream, false))) {
        return E_FAIL;
      }
    }
    return S_OK;
  }

  // Frees encoders, frames and FIFOs without flushing them; the output itself stays open.
  void Clear() {
    m_video.clear();
    m_audio.clear();
  }

  HRESULT Finish() {
    // Nothing was opened, or the file is already finished, so stopping again succeeds without
    // effect.
    if (!m_output) {
      return S_OK;
    }
    for (auto& video : m_video) {
      // A null frame starts the flush, and Drain writes what comes out. m_failed is tested for
      // each stream, because an error while flushing one makes writing the others pointless.
      if (!m_failed && avcodec_send_frame(video.codec.get(), nullptr) >= 0) {
        Drain(video);
      }
    }
    for (auto& audio : m_audio) {
      // PCM streams have nothing to flush. For the rest, the samples left in the FIFO must be
      // encoded before the null frame, after which the encoder takes no more input.
      if (!m_failed && audio.codec && SUCCEEDED(EncodeAudioFrames(audio, true)) &&
          avcodec_send_frame(audio.codec.get(), nullptr) >= 0) {
        Drain(audio.codec.get(), audio.stream, false);
      }
    }
    if (!m_failed) {
      // Completes the file, so it must follow the last packet and come before the streams and the
      // output are released.
      const int error = av_write_trailer(m_output.get());
      if (error < 0) {
        Fail("write trailer", error);
      }
    }
    Clear();
    // Let go before the rename below, since Windows normally refuses to rename a file that is
    // still open.
    m_output.reset();
    std::error_code fsError;
    if (m_failed) {
      // A recording is never thrown away: what reached the disk reads up to its last
      // complete packet.
      QV_LOG("WM ASF writer: what was recorded stays in '%s'", m_partial.c_str());
      return E_FAIL;
    }
    // Replaces an existing file of that name. If it fails, the finished recording stays under the
    // temporary name and the stop reports E_FAIL.
    std::filesystem::rename(m_partial, m_path, fsError);
    if (fsError) {
      QV_LOG("WM ASF writer: rename '%s': %s", m_partial.c_str(), fsError.message().c_str());
      return E_FAIL;
    }
    return S_OK;
  }

  // Unlike Finish, this writes no trailer and deletes the file. It is for a failed header and for
  // destruction; the error_code overload keeps remove from throwing, which a destructor must not
  // do.
  void Abandon() {
    if (!m_output) {
      return;
    }
    Clear();
    m_output.reset();
    std::error_code error;
    std::filesystem::remove(m_partial, error);
  }

  // Guards the output, the open streams and m_failed between the threads that deliver samples and
  // the one that pauses or stops the filter.
  std::mutex m_mutex;
  std::string m_path;
  std::string m_partial;
  BOOL m_indexMode = TRUE;
  // All streams of the profile in its order, connected or not; m_video and m_audio hold only those
  // opened for the current file.
  std::vector<std::pair<QVDShowPin*, QVComPtr<IWMStreamConfig>>> m_streams;
  QVAVOutputContextPtr m_output;
  std::vector<VideoStream> m_video;
  std::vector<AudioStream> m_audio;
  bool m_failed = false;
};

}  // namespace

QVComPtr<QVDShowFilterBase> QVDShowCreateAsfWriter() {
  return std::make_shared<QVDShowAsfWriter>();
}
