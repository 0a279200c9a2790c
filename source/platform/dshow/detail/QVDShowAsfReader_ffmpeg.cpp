// The WM ASF reader: opens a Windows Media file (IFileSourceFilter) and offers one output
// pin per stream, "Raw Video <index>" (24-bit blue-green-red, top row first) and
// "Raw Audio <index>" (PCM, 16 bits). While running it reads the whole file at full speed
// on a thread of its own, then ends every connected stream.
#include "detail/QVDShowFilterBase.h"

#include "QVFFmpegHolders.h"
#include "detail/QVDShowFactories.h"
#include "detail/QVDShowVideoDecoder.h"

#include "QVLogger.h"
#include "QVString.h"

extern "C" {
#include <libswresample/swresample.h>
}

#include <atomic>
#include <thread>

namespace {

// Turns stream times into the 100-ns units that samples carry.
constexpr AVRational kNS100 = {1, 10000000};

// swr_free wants the address of the pointer so that it can null it; here it nulls only the
// parameter's copy.
struct QVSwrContextDeleter {
  void operator()(SwrContext* context) const { swr_free(&context); }
};

// Load creates the pins, OnPause opens a decoder for each connected one and OnRun starts the
// thread that runs Stream. That thread uses m_input, m_decoders and m_pins without a lock, so it
// must have been joined before other code changes them.
class QVDShowAsfReader : public QVDShowFilterBase, public IFileSourceFilter {
 public:
  QVDShowAsfReader() : QVDShowFilterBase(u"WM ASF Reader") {}
  // The thread works on members of this class, so it has to end before they are destroyed.
  // Destroying a std::thread that is still joinable would also terminate the process.
  ~QVDShowAsfReader() override { StopThread(); }

  // Allowed only while stopped, when no thread is reading the old file. A failed load also drops
  // the previous input, so a later OnPause fails.
  HRESULT Load(const char16_t* path, const AM_MEDIA_TYPE*) override {
    if (path == nullptr || State() != State_Stopped) {
      return E_INVALIDARG;
    }
    m_path = QVString(path).GetUTF8String();
    AVFormatContext* context = nullptr;
    int error = avformat_open_input(&context, m_path.c_str(), nullptr, nullptr);
    if (error >= 0) {
      // avformat_open_input frees the context itself when it fails, so ownership is taken only
      // after success.
      m_input.reset(context);
      error = avformat_find_stream_info(context, nullptr);
    }
    if (error < 0) {
      QV_LOG("WM ASF reader: open '%s': %s", m_path.c_str(), QVAVErrorText(error).c_str());
      m_input.reset();
      return E_FAIL;
    }
    // m_pins holds plain pointers to the pins being removed, so it is refilled straight away.
    // Streams that are neither video nor audio keep null.
    RemovePins();
    m_pins.assign(context->nb_streams, nullptr);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
      const AVCodecParameters* p = context->streams[i]->codecpar;
      // The pin number is the stream index, not a count per kind: audio in stream 0 and video in
      // stream 1 give "Raw Audio 0" and "Raw Video 1".
      const std::string index = std::to_string(i);
      if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
        QVDShowPin* pin = AddPin(QVString("Raw Video " + index).GetUTF16String(), PINDIR_OUTPUT);
        const AVRational rate = context->streams[i]->r_frame_rate;
        const REFERENCE_TIME duration = rate.num > 0 ? 10000000LL * rate.den / rate.num : 0;
        pin->offeredTypes.push_back(
            QVDShowMediaTypeValue::Video(MEDIASUBTYPE_RGB24, p->width, p->height, 24, duration));
        m_pins[i] = pin;
      } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
        QVDShowPin* pin = AddPin(QVString("Raw Audio " + index).GetUTF16String(), PINDIR_OUTPUT);
        pin->offeredTypes.push_back(QVDShowMediaTypeValue::Audio(
            static_cast<DWORD>(p->sample_rate), 16, static_cast<WORD>(p->ch_layout.nb_channels)));
        m_pins[i] = pin;
      }
    }
    return S_OK;
  }

  // Only the major type and subtype have to match; size, rate and the rest of the format block are
  // not compared. Load gives each pin exactly one offered type, so front() is there.
  bool AcceptsConnection(QVDShowPin* pin, const AM_MEDIA_TYPE& type) override {
    const AM_MEDIA_TYPE& offered = pin->offeredTypes.front().type;
    return type.majortype == offered.majortype && type.subtype == offered.subtype;
  }

 protected:
  // Coming from running, this only stops the thread. File position and decoders stay as they are,
  // so the next OnRun goes on with the following packet. Coming from stopped, it rewinds and
  // builds new decoders.
  HRESULT OnPause(FILTER_STATE from) override {
    StopThread();
    if (from != State_Stopped) {
      return S_OK;
    }
    if (!m_input) {
      return E_FAIL;
    }
    av_seek_frame(m_input.get(), -1, 0, AVSEEK_FLAG_BACKWARD);
    return OpenDecoders() ? S_OK : E_FAIL;
  }

  // m_stop must be cleared before the thread starts, or Stream would return at once. The previous
  // thread must already be joined, because assigning over a joinable std::thread terminates the
  // process.
  HRESULT OnRun() override {
    m_stop = false;
    m_thread = std::thread([this] { Stream(); });
    return S_OK;
  }

  HRESULT OnStop() override {
    StopThread();
    return S_OK;
  }

 private:
  // What one stream needs: video alone, or audio together with resampler. All stay null for a
  // stream whose pin is missing or not connected, and Stream then discards its packets.
  struct Decoder {
    std::unique_ptr<QVDShowVideoDecoder> video;
    QVAVCodecContextPtr audio;
    std::unique_ptr<SwrContext, QVSwrContextDeleter> resampler;
  };

  bool OpenDecoders() {
    m_decoders.clear();
    // Same length as m_pins, so one stream index serves for both.
    m_decoders.resize(m_pins.size());
    for (size_t i = 0; i < m_pins.size(); ++i) {
      if (m_pins[i] == nullptr || !m_pins[i]->IsConnected()) {
        continue;
      }
      const AVCodecParameters* p = m_input->streams[i]->codecpar;
      if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
        m_decoders[i].video = std::make_unique<QVDShowVideoDecoder>();
        if (!m_decoders[i].video->Open(p, "WM ASF reader '" + m_path + "'")) {
          return false;
        }
        continue;
      }
      const AVCodec* codec = avcodec_find_decoder(p->codec_id);
      Decoder& d = m_decoders[i];
      d.audio.reset(codec != nullptr ? avcodec_alloc_context3(codec) : nullptr);
      SwrContext* swr = nullptr;
      // From here each step runs only if the one before succeeded, and the first error falls
      // through to the single log line at the end.
      int error = d.audio ? avcodec_parameters_to_context(d.audio.get(), p) : AVERROR_DECODER_NOT_FOUND;
      if (error >= 0) {
        error = avcodec_open2(d.audio.get(), codec, nullptr);
      }
      if (error >= 0) {
        // Same channels and rate on both sides; only the sample format changes, to interleaved
        // 16-bit, which is what Load offered on the pin.
        error = swr_alloc_set_opts2(&swr, &d.audio->ch_layout, AV_SAMPLE_FMT_S16, d.audio->sample_rate,
                                    &d.audio->ch_layout, d.audio->sample_fmt, d.audio->sample_rate, 0,
                                    nullptr);
      }
      // Owned before swr_init, so a resampler that fails to start is still freed.
      d.resampler.reset(swr);
      if (error >= 0) {
        error = swr_init(swr);
      }
      if (error < 0) {
        QV_LOG("WM ASF reader: audio decoder '%s': %s", m_path.c_str(), QVAVErrorText(error).c_str());
        return false;
      }
    }
    return true;
  }

  // Stream looks at the flag between packets, so join may wait for a packet that is still being
  // decoded and delivered. It must not be called from the streaming thread, which cannot join
  // itself.
  void StopThread() {
    m_stop = true;
    if (m_thread.joinable()) {
      m_thread.join();
    }
  }

  void DeliverVideo(size_t index) {
    Decoder& d = m_decoders[index];
    std::vector<BYTE> bgr;
    int64_t pts = 0;
    // A packet can yield no frame or several, so the decoder is emptied after each one.
    while (d.video->Receive(&bgr, &pts) == 1) {
      Deliver(index, bgr, pts);
    }
  }

  void DeliverAudio(size_t index) {
    Decoder& d = m_decoders[index];
    QVAVFramePtr frame(av_frame_alloc());
    while (avcodec_receive_frame(d.audio.get(), frame.get()) >= 0) {
      const int channels = d.audio->ch_layout.nb_channels;
      // Two bytes per sample and channel: 1,024 stereo samples take 4,096 bytes.
      std::vector<BYTE> pcm(static_cast<size_t>(frame->nb_samples) * channels * 2);
      // Interleaved output has a single plane, however many channels there are.
      uint8_t* out[1] = {pcm.data()};
      const int got = swr_convert(d.resampler.get(), out, frame->nb_samples,
                                  const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      if (got > 0) {
        // The resampler may return fewer samples than it was given room for, so the size follows
        // what it wrote.
        pcm.resize(static_cast<size_t>(got) * channels * 2);
        Deliver(index, pcm, frame->best_effort_timestamp);
      }
      av_frame_unref(frame.get());
    }
  }

  // The sample points into the caller's buffer, which lives only until the caller reuses or frees
  // it. A missing time becomes 0, the stop time repeats the start time, and the file's own start
  // offset is not subtracted.
  void Deliver(size_t index, const std::vector<BYTE>& bytes, int64_t pts) {
    QVDShowSample sample;
    sample.data = bytes.data();
    sample.size = bytes.size();
    sample.startNS100 = pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts, m_input->streams[index]->time_base, kNS100);
    sample.stopNS100 = sample.startNS100;
    m_pins[index]->Deliver(sample);
  }

  void Stream() {
    QVAVPacketPtr packet(av_packet_alloc());
    // The flag is tested before the read, so a packet that has been read is also decoded and a
    // pause loses none. A read error ends the loop like the end of the file.
    while (!m_stop && av_read_frame(m_input.get(), packet.get()) >= 0) {
      const auto index = static_cast<size_t>(packet->stream_index);
      // A demuxer can add streams while it reads, so an index may lie beyond the decoders made at
      // the start.
      if (index < m_decoders.size() && m_decoders[index].video) {
        m_decoders[index].video->Send(packet.get());
        DeliverVideo(index);
      } else if (index < m_decoders.size() && m_decoders[index].audio) {
        avcodec_send_packet(m_decoders[index].audio.get(), packet.get());
        DeliverAudio(index);
      }
      av_packet_unref(packet.get());
    }
    // A requested stop is not the end of the file: the decoders keep their frames for a later run
    // and no end of stream is sent.
    if (m_stop) {
      return;
    }
    for (size_t i = 0; i < m_decoders.size(); ++i) {
      if (m_decoders[i].video) {
        // A null packet makes the decoder give out the frames it still holds. They have to be
        // delivered before the end of stream on the same pin.
        m_decoders[i].video->Send(nullptr);
        DeliverVideo(i);
      } else if (m_decoders[i].audio) {
        avcodec_send_packet(m_decoders[i].audio.get(), nullptr);
        DeliverAudio(i);
      }
      if (m_pins[i] != nullptr && m_pins[i]->IsConnected()) {
        m_pins[i]->DeliverEndOfStream();
      }
    }
  }

  std::string m_path;
  QVAVInputContextPtr m_input;
  std::vector<QVDShowPin*> m_pins;  // by stream index; null for streams without a pin
  std::vector<Decoder> m_decoders;
  // Written by the controlling thread and read by the streaming thread, hence atomic.
  std::atomic<bool> m_stop{true};
  std::thread m_thread;
};

// Turns MJPEG camera frames into 24-bit blue-green-red frames of the same size and rate.
class QVDShowMjpegDecompressor : public QVDShowFilterBase {
 public:
  QVDShowMjpegDecompressor() : QVDShowFilterBase(u"MJPEG Decompressor") {
    QVDShowPin* in = AddPin(u"XForm In", PINDIR_INPUT);
    // The size test matters later: OnConnected and OnPause read the format block as a
    // VIDEOINFOHEADER without testing it again.
    in->accepts = [](const AM_MEDIA_TYPE& type) {
      return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_MJPG &&
             type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER);
    };
    AddPin(u"XForm Out", PINDIR_OUTPUT);
  }

  // The output pin has no offered type until the input is connected, so connections have to be
  // made from the input side first.
  bool AcceptsConnection(QVDShowPin* pin, const AM_MEDIA_TYPE& type) override {
    if (pin->Direction() == PINDIR_OUTPUT) {
      return !pin->offeredTypes.empty() && type.subtype == MEDIASUBTYPE_RGB24 &&
             type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER);
    }
    return QVDShowFilterBase::AcceptsConnection(pin, type);
  }

  void OnConnected(QVDShowPin* pin) override {
    if (pin->Direction() != PINDIR_INPUT) {
      return;
    }
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(pin->MediaType().type.pbFormat);
    // A negative biHeight marks rows stored top first, so the size is its absolute value: -480
    // gives 480 rows.
    FindPin(u"XForm Out")->offeredTypes = {QVDShowMediaTypeValue::Video(
        MEDIASUBTYPE_RGB24, info->bmiHeader.biWidth, std::abs(info->bmiHeader.biHeight), 24,
        info->AvgTimePerFrame)};
  }

  void Receive(QVDShowPin*, const QVDShowSample& sample) override {
    if (!m_decoder || !m_decoder->SendBytes(sample.data, sample.size)) {
      return;
    }
    int64_t pts = 0;
    while (m_decoder->Receive(&m_frame, &pts) == 1) {
      // Copies the input sample so that its times carry over, then swaps in the decoded bytes. The
      // decoder's own time is not used.
      QVDShowSample out = sample;
      // m_frame is reused for the next frame, so a receiver that wants to keep the bytes has to
      // copy them during Deliver.
      out.data = m_frame.data();
      out.size = m_frame.size();
      FindPin(u"XForm Out")->Deliver(out);
    }
  }

 protected:
  // The decoder is built only on the way from stopped, and a pause while running keeps it. With an
  // unconnected input none is made, and Receive drops what it gets.
  HRESULT OnPause(FILTER_STATE from) override {
    if (from != State_Stopped) {
      return S_OK;
    }
    const QVDShowPin* in = FindPin(u"XForm In");
    if (!in->IsConnected()) {
      return S_OK;
    }
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(in->MediaType().type.pbFormat);
    m_decoder = std::make_unique<QVDShowVideoDecoder>();
    return m_decoder->OpenMjpeg(info->bmiHeader.biWidth, std::abs(info->bmiHeader.biHeight),
                                "MJPEG decompressor")
               ? S_OK
               : E_FAIL;
  }

 private:
  std::unique_ptr<QVDShowVideoDecoder> m_decoder;
  std::vector<BYTE> m_frame;
};

}  // namespace

QVComPtr<QVDShowFilterBase> QVDShowCreateAsfReader() { return std::make_shared<QVDShowAsfReader>(); }

QVComPtr<QVDShowFilterBase> QVDShowCreateMjpegDecompressor() {
  return std::make_shared<QVDShowMjpegDecompressor>();
}
