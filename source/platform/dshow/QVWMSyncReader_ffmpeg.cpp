// The synchronous reader over libavformat/libavcodec: one output per stream, video decoded
// to 24-bit blue-green-red rows (the top row first), times in 100-ns units from the start
// of the file. SetRange makes the first video sample the frame on screen at the start time.
#include "wmsdk.h"

#include "QVDShowDevices.h"
#include "QVDShowTesting.h"
#include "QVFFmpegHolders.h"
#include "detail/QVDShowVideoDecoder.h"

#include "QVLogger.h"
#include "QVString.h"

#include <cstring>
#include <deque>
#include <limits>

namespace {

// The length of one time unit in this reader, for av_rescale_q. In a stream that counts
// milliseconds, a time of 40 becomes 400,000.
constexpr AVRational kNS100 = {1, 10000000};

// Holds the bytes of one delivered frame. The pointers it gives out point into m_bytes, so they
// are valid only as long as the caller keeps the buffer object.
class QVWMBuffer : public INSSBuffer {
 public:
  explicit QVWMBuffer(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}
  HRESULT GetLength(DWORD* length) override {
    *length = static_cast<DWORD>(m_bytes.size());
    return S_OK;
  }
  HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override {
    *buffer = m_bytes.data();
    *length = static_cast<DWORD>(m_bytes.size());
    return S_OK;
  }

 private:
  std::vector<BYTE> m_bytes;
};

// Holds its own copy of an output's type, so it can still be read after the reader has been closed
// or has opened another file.
class QVWMOutputProps : public IWMOutputMediaProps {
 public:
  explicit QVWMOutputProps(QVDShowMediaTypeValue type) : m_type(std::move(type)) {}
  HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override { return m_type.CopyTo(type, size); }
  HRESULT SetMediaType(const WM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT GetType(GUID* majorType) override {
    *majorType = m_type.type.majortype;
    return S_OK;
  }

 private:
  QVDShowMediaTypeValue m_type;
};

struct DecodedFrame {
  std::vector<BYTE> bytes;
  QWORD timeNS100 = 0;
};

// Open chooses the streams and ends in SetRange, which seeks and decodes ahead into m_pending.
// GetNextSample empties that queue before it asks DecodeNext for more. SetRange, FindEndOfVideo
// and DecodeNext share one demuxer position, so a call to one of them changes what the next one
// reads.
class QVWMSyncReaderImpl : public IWMSyncReader, public IWMHeaderInfo {
 public:
  HRESULT Open(const char16_t* path) override {
    // Lets a reader be used for one file after another: streams, queue and decoder of the previous
    // file are gone before the new path is stored.
    Close();
    m_path = QVString(path).GetUTF8String();
    AVFormatContext* context = nullptr;
    int error = avformat_open_input(&context, m_path.c_str(), nullptr, nullptr);
    if (error < 0) {
      return Fail("open", error, NS_E_FILE_OPEN_FAILED);
    }
    m_input.reset(context);
    error = avformat_find_stream_info(context, nullptr);
    if (error < 0) {
      return Fail("read stream info", error, NS_E_FILE_OPEN_FAILED);
    }
    // Times in the file may begin above zero. DecodeNext and FindEndOfVideo subtract this offset
    // and SetRange adds it back. A start time of 500,000 microseconds becomes 5,000,000 here.
    m_startNS100 = context->start_time != AV_NOPTS_VALUE
                       ? av_rescale_q(context->start_time, AV_TIME_BASE_Q, kNS100)
                       : 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
      AVStream* stream = context->streams[i];
      // Only the first video stream gets a decoder. This has to run before OutputType below, which
      // compares the stream with m_video and uses the size and frame time OpenVideo sets.
      if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && m_video < 0) {
        const HRESULT hr = OpenVideo(static_cast<int>(i));
        if (FAILED(hr)) {
          Close();
          return hr;
        }
      }
      // Streams of every kind get an entry, so an output number equals the stream index.
      // GetNextSample relies on that when it reports m_video as the output.
      m_outputs.push_back(OutputType(stream));
    }
    // Must come after the loop, since it needs m_video and m_frameDuration, and before SetRange,
    // since the scan leaves the demuxer at the end of the file.
    if (context->duration <= 0 && m_video >= 0) {
      m_dataEndNS100 = FindEndOfVideo();
    }
    return SetRange(0, 0);
  }

  HRESULT Close() override {
    m_outputs.clear();
    m_pending.clear();
    m_decoder.reset();
    m_input.reset();
    m_video = -1;
    m_dataEndNS100 = 0;
    return S_OK;
  }

  HRESULT GetOutputCount(DWORD* outputs) override {
    if (!m_input) {
      return NS_E_INVALID_REQUEST;
    }
    *outputs = static_cast<DWORD>(m_outputs.size());
    return S_OK;
  }

  HRESULT GetOutputProps(DWORD output, QVComPtr<IWMOutputMediaProps>* props) override {
    if (output >= m_outputs.size()) {
      return E_INVALIDARG;
    }
    *props = std::make_shared<QVWMOutputProps>(m_outputs[output]);
    return S_OK;
  }

  // Seeks back to a key frame, then decodes forward until a frame lies after the start. That frame
  // and the one before it are queued, so the first sample's time may be earlier than startNS100.
  HRESULT SetRange(QWORD startNS100, LONGLONG durationNS100) override {
    const HRESULT injected = QVDShowTesting::InjectedFailure("SetRange");
    if (FAILED(injected)) {
      return injected;
    }
    if (!m_input) {
      return NS_E_INVALID_REQUEST;
    }
    m_pending.clear();
    m_ended = false;
    // The end is exclusive, and a duration of zero or less means no end. Start 20,000,000 with
    // duration 10,000,000 gives 30,000,000.
    m_rangeEndNS100 = durationNS100 > 0 ? startNS100 + static_cast<QWORD>(durationNS100)
                                        : std::numeric_limits<QWORD>::max();
    if (m_video < 0) {
      return S_OK;
    }
    AVStream* stream = m_input->streams[m_video];
    // Packet times still contain the file's start offset, so it is added before converting to the
    // stream's own time base.
    const int64_t target = av_rescale_q(static_cast<int64_t>(startNS100) + m_startNS100, kNS100,
                                        stream->time_base);
    // Back to the key frame before the start, then forward to the frame on screen there.
    int error = av_seek_frame(m_input.get(), m_video, target, AVSEEK_FLAG_BACKWARD);
    // When the demuxer finds nothing at the wanted time, decoding starts from time 0 instead; the
    // loop below then skips forward to the start, only more slowly.
    if (error < 0 && startNS100 > 0) {
      error = av_seek_frame(m_input.get(), m_video, 0, AVSEEK_FLAG_BACKWARD);
    }
    if (error < 0) {
      return Fail("seek", error, E_FAIL);
    }
    // Frames and references from the old position must not mix with packets read after the seek. A
    // decoder that was drained at the end of the file also takes no packets until it is flushed.
    m_decoder->Flush();
    DecodedFrame onScreen;
    bool haveOnScreen = false;
    for (;;) {
      DecodedFrame frame;
      const HRESULT hr = DecodeNext(&frame);
      // Reaching the end of the file is a normal outcome here; the last frame found is queued
      // after the loop.
      if (hr == NS_E_NO_MORE_SAMPLES) {
        break;
      }
      if (FAILED(hr)) {
        return hr;
      }
      // A frame exactly at the start counts as on screen. With frames at 0, 400,000 and 800,000
      // and a start of 500,000, the frame at 400,000 is kept, the one at 800,000 ends the loop,
      // and both are queued in that order.
      if (frame.timeNS100 <= startNS100) {
        onScreen = std::move(frame);
        haveOnScreen = true;
        continue;
      }
      // Nothing is on screen yet when the first decoded frame already lies after the start; then
      // only that later frame is queued.
      if (haveOnScreen) {
        m_pending.push_back(std::move(onScreen));
      }
      m_pending.push_back(std::move(frame));
      return S_OK;
    }
    // The start lies at or after the last frame, so that frame becomes the single sample of the
    // range.
    if (haveOnScreen) {
      m_pending.push_back(std::move(onScreen));
    }
    return S_OK;
  }

  HRESULT GetNextSample(WORD streamNumber, QVComPtr<INSSBuffer>* sample, QWORD* timeNS100,
                        QWORD* durationNS100, DWORD* flags, DWORD* output,
                        WORD* sampleStreamNumber) override {
    const HRESULT injected = QVDShowTesting::InjectedFailure("GetNextSample");
    if (FAILED(injected)) {
      return injected;
    }
    if (!m_input) {
      return NS_E_INVALID_REQUEST;
    }
    // Stream number 0 accepts the video stream without naming it. Other values are compared with
    // StreamNumber, not with the stream index.
    if (m_video < 0 || (streamNumber != 0 && streamNumber != StreamNumber(m_video))) {
      return NS_E_NO_MORE_SAMPLES;  // only video is delivered
    }
    DecodedFrame frame;
    // The decoder already stands behind the queued frames, so they have to go out first to keep
    // the times in order.
    if (!m_pending.empty()) {
      frame = std::move(m_pending.front());
      m_pending.pop_front();
    } else {
      const HRESULT hr = DecodeNext(&frame);
      if (FAILED(hr)) {
        return hr;
      }
    }
    // A frame that begins exactly at the range end is outside it. Such a frame is dropped, and a
    // new SetRange is needed to see it.
    if (frame.timeNS100 >= m_rangeEndNS100) {
      m_pending.clear();
      return NS_E_NO_MORE_SAMPLES;
    }
    *timeNS100 = frame.timeNS100;
    // From here on the results are optional and may be null, except for sample, which like
    // timeNS100 must be given.
    if (durationNS100 != nullptr) {
      *durationNS100 = static_cast<QWORD>(m_frameDuration);
    }
    if (flags != nullptr) {
      *flags = 0;
    }
    if (output != nullptr) {
      *output = static_cast<DWORD>(m_video);
    }
    if (sampleStreamNumber != nullptr) {
      *sampleStreamNumber = StreamNumber(m_video);
    }
    *sample = std::make_shared<QVWMBuffer>(std::move(frame.bytes));
    return S_OK;
  }

  // Answers for "Duration" only, for the whole file (stream null or 0). It is meant to be called
  // twice: with a null value to learn the size, then with a buffer and its capacity in length.
  HRESULT GetAttributeByName(WORD* stream, const char16_t* name, WMT_ATTR_DATATYPE* type,
                             BYTE* value, WORD* length) override {
    const HRESULT injected = QVDShowTesting::InjectedFailure("GetAttributeByName");
    if (FAILED(injected)) {
      return injected;
    }
    if (!m_input || name == nullptr || std::u16string(name) != u"Duration" ||
        (stream != nullptr && *stream != 0)) {
      return E_INVALIDARG;
    }
    *type = WMT_TYPE_QWORD;
    if (value == nullptr) {
      *length = sizeof(QWORD);
      return S_OK;
    }
    if (*length < sizeof(QWORD)) {
      return E_INVALIDARG;
    }
    // The container counts in microseconds: 12,500,000 becomes 125,000,000. Without a container
    // duration the scanned end of the video is used, which is 0 for a file without video.
    const QWORD duration = m_input->duration > 0
                               ? static_cast<QWORD>(av_rescale_q(m_input->duration, AV_TIME_BASE_Q, kNS100))
                               : m_dataEndNS100;
    // Copied bytewise because the caller's BYTE buffer need not be aligned for a QWORD.
    std::memcpy(value, &duration, sizeof(duration));
    *length = sizeof(QWORD);
    return S_OK;
  }

 private:
  // Returns the result it is given, so that a caller can log and leave in one statement.
  HRESULT Fail(const char* what, int error, HRESULT result) {
    QV_LOG("WM sync reader: %s '%s': %s", what, m_path.c_str(), QVAVErrorText(error).c_str());
    return result;
  }

  // Prefers the number the container gives the stream. The fallback counts from 1, because
  // GetNextSample takes 0 as "no particular stream".
  WORD StreamNumber(int index) const {
    const int id = m_input->streams[index]->id;
    return static_cast<WORD>(id > 0 ? id : index + 1);
  }

  // m_video is set last, so a failure leaves it at -1; Open then closes everything.
  HRESULT OpenVideo(int index) {
    AVStream* stream = m_input->streams[index];
    m_decoder = std::make_unique<QVDShowVideoDecoder>();
    if (!m_decoder->Open(stream->codecpar, "WM sync reader '" + m_path + "'")) {
      return E_FAIL;
    }
    m_width = stream->codecpar->width;
    m_height = stream->codecpar->height;
    AVRational rate = stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0) {
      rate = stream->avg_frame_rate;
    }
    // Whole 100-ns units, truncated: 15 frames a second give 666,666.
    m_frameDuration = rate.num > 0 && rate.den > 0 ? 10000000LL * rate.den / rate.num : 0;
    m_video = index;
    return S_OK;
  }

  QVDShowMediaTypeValue OutputType(AVStream* stream) const {
    if (stream->index == m_video) {
      return QVDShowMediaTypeValue::Video(MEDIASUBTYPE_RGB24, m_width, m_height, 24, m_frameDuration);
    }
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      return QVDShowMediaTypeValue::Audio(static_cast<DWORD>(stream->codecpar->sample_rate), 16,
                                          static_cast<WORD>(stream->codecpar->ch_layout.nb_channels));
    }
    // Other kinds of streams, and video streams after the first, keep a default type so that the
    // output numbers do not shift.
    QVDShowMediaTypeValue other;
    return other;
  }

  // A file cut short (a copy that stopped, a recording that never finished) no longer
  // matches the size its header gives, and libavformat then trusts none of the header's
  // times: the duration is unknown. The end of the last video frame that is there stands
  // in for it, rounded up to a whole millisecond (the container's times are whole
  // milliseconds), so that the last frame lies inside. Reads from the last key frame on,
  // or the whole file when the demuxer finds nothing there; 0 when there is no video
  // packet. The caller seeks back to the start afterwards.
  QWORD FindEndOfVideo() {
    int64_t last = AV_NOPTS_VALUE;
    // A time later than any the file can hold: the seek lands on the last key frame.
    const int64_t pastTheEnd = std::numeric_limits<int64_t>::max() / 2;
    if (av_seek_frame(m_input.get(), m_video, pastTheEnd, AVSEEK_FLAG_BACKWARD) >= 0) {
      last = LastVideoTimeFromHere();
    }
    // Also reached when the first seek succeeded but no video packet with a time followed it.
    if (last == AV_NOPTS_VALUE &&
        av_seek_frame(m_input.get(), m_video, 0, AVSEEK_FLAG_BACKWARD) >= 0) {
      last = LastVideoTimeFromHere();
    }
    if (last == AV_NOPTS_VALUE) {
      return 0;
    }
    // The last packet time marks where the last frame begins, so one frame duration is added to
    // reach its end.
    const int64_t end = av_rescale_q(last, m_input->streams[m_video]->time_base, kNS100) -
                        m_startNS100 + m_frameDuration;
    QV_LOG("WM sync reader: '%s' has no duration; its video ends at %lld ms", m_path.c_str(),
           static_cast<long long>((end + 9999) / 10000));
    // At 15 frames a second a last frame at 4,933 ms ends at 49,330,000 + 666,666 = 49,996,666,
    // which rounds up to 50,000,000.
    return end > 0 ? static_cast<QWORD>((end + 9999) / 10000 * 10000) : 0;
  }

  // The latest video packet time from the demuxer's position to the end of the file.
  int64_t LastVideoTimeFromHere() {
    QVAVPacketPtr packet(av_packet_alloc());
    int64_t last = AV_NOPTS_VALUE;
    // Any read error ends the scan just as the end of the file does, so a damaged tail still
    // yields the last time before it.
    while (av_read_frame(m_input.get(), packet.get()) >= 0) {
      // Packets come in decoding order, where a later packet can have an earlier display time, so
      // the largest time is kept and not the last one read.
      if (packet->stream_index == m_video && packet->pts != AV_NOPTS_VALUE &&
          (last == AV_NOPTS_VALUE || packet->pts > last)) {
        last = packet->pts;
      }
      av_packet_unref(packet.get());
    }
    return last;
  }

  // The next decoded video frame, or NS_E_NO_MORE_SAMPLES after the last.
  HRESULT DecodeNext(DecodedFrame* out) {
    QVAVPacketPtr packet(av_packet_alloc());
    for (;;) {
      int64_t pts = 0;
      const int got = m_decoder->Receive(&out->bytes, &pts);
      if (got == 1) {
        const int64_t time = av_rescale_q(pts, m_input->streams[m_video]->time_base, kNS100) - m_startNS100;
        // A frame from before the file's start time would be negative and wrap in the unsigned
        // QWORD, so it is placed at 0.
        out->timeNS100 = time > 0 ? static_cast<QWORD>(time) : 0;
        return S_OK;
      }
      // Once the end has been read, 0 also means finished; without m_ended the loop would keep
      // reading at the end of the file.
      if (got == -1 || (got == 0 && m_ended)) {
        return NS_E_NO_MORE_SAMPLES;
      }
      if (got < 0) {
        return E_FAIL;
      }
      const int error = av_read_frame(m_input.get(), packet.get());
      if (error == AVERROR_EOF) {
        m_ended = true;
        m_decoder->Send(nullptr);  // drain what the decoder holds
        continue;
      }
      if (error < 0) {
        return Fail("read", error, E_FAIL);
      }
      // Packets of other streams count as sent and are skipped. The packet is released before the
      // result is tested, so both paths free it.
      const bool sent = packet->stream_index != m_video || m_decoder->Send(packet.get());
      av_packet_unref(packet.get());
      if (!sent) {
        return E_FAIL;
      }
    }
  }

  std::string m_path;
  QVAVInputContextPtr m_input;
  std::unique_ptr<QVDShowVideoDecoder> m_decoder;
  std::vector<QVDShowMediaTypeValue> m_outputs;
  // Filled by SetRange with at most two frames, in time order.
  std::deque<DecodedFrame> m_pending;
  // Index of the decoded stream in m_input, or -1 without video.
  int m_video = -1;
  int m_width = 0;
  int m_height = 0;
  int64_t m_frameDuration = 0;
  int64_t m_startNS100 = 0;
  QWORD m_rangeEndNS100 = std::numeric_limits<QWORD>::max();
  QWORD m_dataEndNS100 = 0;  // "Duration" of a file whose container gives none
  // Set when the demuxer has reached the end of the file, cleared by SetRange.
  bool m_ended = false;
};

}  // namespace

// A missing runtime is reported by an exception, as a delay-loaded DLL would do it, and an
// injected failure by its HRESULT. Callers have to handle both, and reader is left untouched in
// either case.
HRESULT WMCreateSyncReader(IUnknown*, DWORD, QVComPtr<IWMSyncReader>* reader) {
  if (!QVDShowTesting::RuntimeAvailable()) {
    throw QVDelayLoadException("WMVCore.DLL could not be loaded");
  }
  const HRESULT injected = QVDShowTesting::InjectedFailure("WMCreateSyncReader");
  if (FAILED(injected)) {
    return injected;
  }
  *reader = std::make_shared<QVWMSyncReaderImpl>();
  return S_OK;
}
