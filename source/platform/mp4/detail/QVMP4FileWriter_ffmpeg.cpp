#include "detail/QVMP4FileWriter.h"

#include "detail/QVFFmpegLog.h"

#include "QVFFmpegHolders.h"

#include "QVFaultInjection.h"
#include "QVFileUtil.h"
#include "QVLogger.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
}

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<int> gOpenEncoders{0};

// An encoder's owner that keeps the count of encoders allocated and not yet freed, so tests
// see that every file's encoders go with it however the file ends.
struct QVCountedEncoderFree {
  void operator()(AVCodecContext* encoder) const {
    avcodec_free_context(&encoder);
    --gOpenEncoders;
  }
};
using QVAVEncoderPtr = std::unique_ptr<AVCodecContext, QVCountedEncoderFree>;

AVCodecContext* NewEncoder(const AVCodec* codec) {
  AVCodecContext* encoder = avcodec_alloc_context3(codec);
  if (encoder) {
    ++gOpenEncoders;
  }
  return encoder;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsH264Level(int level) {
  static const int kLevels[] = {10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51, 52};
  for (int known : kLevels) {
    if (level == known) {
      return true;
    }
  }
  return false;
}

class QVMP4FileWriterFFmpeg final : public QVMP4FileWriter {
 public:
  explicit QVMP4FileWriterFFmpeg(const QVMP4FileParams& params) : m_params(params) {}
  ~QVMP4FileWriterFFmpeg() override {
    if (m_state != kFinished) {
      Discard();
    }
  }

  bool Open();

  bool WriteVideo(const uint8_t* frame, int width, int bitsPerPixel, uint64_t timeNS100,
                  bool keyFrame) override;
  bool WriteAudio(const int16_t* samples, size_t sampleFrames) override;
  bool Finish() override;
  void Discard() override;
  const std::string& GetError() const override { return m_error; }
  const std::string& GetTemporaryPath() const override { return m_tempPath; }

 private:
  enum State { kOpen, kFinished, kClosed };

  bool CreateTemporaryFile();
  // A live file's complete copy with an ordinary index, renamed over it; false (the live
  // file kept as it is) when the copy cannot be made.
  bool IndexLiveFile();
  bool OpenVideo();
  bool OpenAudio();
  // The converter from the caller's pixels to the encoder's, sliced over the writer's
  // threads as x264 is.
  bool OpenScaler(AVPixelFormat input);
  bool EncodeAudioFrame(int samples);
  // Sends a frame (null: the end) to an encoder and writes every packet it gives back.
  bool Encode(AVCodecContext* encoder, AVStream* stream, AVFrame* frame);
  bool Fail(const std::string& what, int code);
  bool Fail(const std::string& what, const std::string& reason);

  QVMP4FileParams m_params;
  State m_state = kOpen;
  std::string m_tempPath;
  std::string m_error;

  QVAVOutputContextPtr m_format;
  QVAVPacketPtr m_packet;

  QVAVEncoderPtr m_video;
  AVStream* m_videoStream = nullptr;
  QVAVFramePtr m_picture;
  QVSwsContextPtr m_scaler;
  AVPixelFormat m_scalerInput = AV_PIX_FMT_NONE;
  QVAVFramePtr m_source;  // the caller's frame, described without a copy
  AVRational m_frameRate{30, 1};
  int64_t m_lastVideoPts = -1;

  QVAVEncoderPtr m_audio;
  AVStream* m_audioStream = nullptr;
  QVAVFramePtr m_sound;
  QVSwrContextPtr m_converter;
  QVAVAudioFifoPtr m_fifo;
  std::vector<std::vector<float>> m_planes;
  int64_t m_audioPts = 0;
};

bool QVMP4FileWriterFFmpeg::Fail(const std::string& what, int code) {
  return Fail(what, QVAVErrorText(code));
}

bool QVMP4FileWriterFFmpeg::Fail(const std::string& what, const std::string& reason) {
  if (m_error.empty()) {
    m_error = what + " '" + m_params.path + "': " + reason;
    QV_LOG("QVMP4Encoder: %s", m_error.c_str());
  }
  return false;
}

// A new empty file beside the target, named so that no listing by the target's extension
// picks it up; it becomes the target only when the file is complete.
bool QVMP4FileWriterFFmpeg::CreateTemporaryFile() {
  errno = 0;
  const QVPath temp = QVFileUtil::GetUniqueTemporaryFile(
      QVPath(FolderOf(m_params.path)), QVString("." + NameOf(m_params.path) + ".tmp"), QVString());
  if (temp.IsEmpty()) {
    return Fail("create", errno ? std::strerror(errno) : "cannot make a temporary file");
  }
  m_tempPath = temp.GetUTF8Path();
  return true;
}

bool QVMP4FileWriterFFmpeg::Open() {
  if (m_params.width <= 0 || m_params.height <= 0 || m_params.width % 2 || m_params.height % 2) {
    return Fail("open", "the picture size must be even and above 0");
  }
  if (!std::isfinite(m_params.frameRate) || m_params.frameRate <= 0) {
    return Fail("open", "the frame rate must be above 0");
  }
  if (!IsH264Level(m_params.level)) {
    return Fail("open", "H.264 level " + std::to_string(m_params.level) + " does not exist");
  }
  if (m_params.live) {
    m_tempPath = m_params.path;
  } else if (!CreateTemporaryFile()) {
    return false;
  }
  AVFormatContext* format = nullptr;
  int code = avformat_alloc_output_context2(&format, nullptr, "mp4", m_tempPath.c_str());
  if (code < 0) {
    return Fail("set up the MP4 muxer for", code);
  }
  m_format.reset(format);
  m_packet.reset(av_packet_alloc());
  if (!m_packet || !OpenVideo() || (m_params.audio && !OpenAudio())) {
    return Fail("open", "out of memory");
  }
  code = avio_open(&m_format->pb, m_tempPath.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) {
    return Fail("open", code);
  }
  AVDictionary* options = nullptr;
  if (m_params.live) {
    // A fragment closes at each key frame and after 1 s at the latest, and its bytes go to
    // the file at once: what a killed process leaves is readable up to its last fragment,
    // about 1 s behind, plus the few frames waiting for the encoding thread.
    av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
    av_dict_set_int(&options, "frag_duration", 1000000, 0);
    m_format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
  } else if (m_params.indexAtFront) {
    av_dict_set(&options, "movflags", "+faststart", 0);
  }
  code = avformat_write_header(m_format.get(), &options);
  av_dict_free(&options);
  if (code < 0) {
    return Fail("write the header of", code);
  }
  return true;
}

bool QVMP4FileWriterFFmpeg::OpenVideo() {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) {
    return Fail("open", "FFmpeg has no libx264 encoder");
  }
  m_video.reset(NewEncoder(codec));
  if (!m_video) {
    return false;
  }
  AVCodecContext* c = m_video.get();
  m_frameRate = av_d2q(m_params.frameRate, 100000);
  c->width = m_params.width;
  c->height = m_params.height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->framerate = m_frameRate;
  c->time_base = av_inv_q(m_frameRate);
  if (m_params.keyFrameInterval > 0) {
    c->gop_size = m_params.keyFrameInterval;
  }
  c->level = m_params.level;
  c->thread_count = m_params.threadCount;
  // The picture is converted with the HD matrix, and the stream says so.
  c->colorspace = AVCOL_SPC_BT709;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->color_range = AVCOL_RANGE_MPEG;
  if (m_format->oformat->flags & AVFMT_GLOBALHEADER) {
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "preset", m_params.preset.c_str(), 0);
  av_dict_set_int(&options, "crf", m_params.rateFactor, 0);
  // A key frame asked for by the caller must be a frame a decoder can start at.
  av_dict_set(&options, "forced-idr", "1", 0);
  if (m_params.live) {
    // Each frame leaves the encoder as soon as it is encoded (no look-ahead, no frame
    // threads waiting on each other), so what a kill loses is the last fragment at most;
    // without B-frames the frames keep their times in a fragmented file, which has no edit
    // list to hide their reordering delay.
    av_dict_set(&options, "tune", "zerolatency", 0);
  }
  const int code = avcodec_open2(c, codec, &options);
  av_dict_free(&options);
  if (code < 0) {
    return Fail("open the H.264 encoder for", code);
  }
  m_videoStream = avformat_new_stream(m_format.get(), nullptr);
  if (!m_videoStream || avcodec_parameters_from_context(m_videoStream->codecpar, c) < 0) {
    return false;
  }
  m_videoStream->time_base = c->time_base;
  m_videoStream->avg_frame_rate = m_frameRate;
  m_picture.reset(av_frame_alloc());
  if (!m_picture) {
    return false;
  }
  m_picture->format = c->pix_fmt;
  m_picture->width = c->width;
  m_picture->height = c->height;
  return av_frame_get_buffer(m_picture.get(), 0) >= 0;
}

bool QVMP4FileWriterFFmpeg::OpenAudio() {
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (!codec) {
    return Fail("open", "FFmpeg has no AAC encoder");
  }
  bool rateKnown = false;
  for (const int* rate = codec->supported_samplerates; rate && *rate; ++rate) {
    rateKnown = rateKnown || *rate == m_params.sampleRate;
  }
  if (!rateKnown || m_params.channels < 1 || m_params.channels > 8 || m_params.bitRate <= 0) {
    return Fail("open", "AAC cannot encode " + std::to_string(m_params.sampleRate) + " Hz, " +
                            std::to_string(m_params.channels) + " channels at " +
                            std::to_string(m_params.bitRate) + " bit/s");
  }
  m_audio.reset(NewEncoder(codec));
  if (!m_audio) {
    return false;
  }
  AVCodecContext* c = m_audio.get();
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->sample_rate = m_params.sampleRate;
  av_channel_layout_default(&c->ch_layout, m_params.channels);
  c->bit_rate = m_params.bitRate;
  c->time_base = AVRational{1, m_params.sampleRate};
  if (m_format->oformat->flags & AVFMT_GLOBALHEADER) {
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  int code = avcodec_open2(c, codec, nullptr);
  if (code < 0) {
    return Fail("open the AAC encoder for", code);
  }
  m_audioStream = avformat_new_stream(m_format.get(), nullptr);
  if (!m_audioStream || avcodec_parameters_from_context(m_audioStream->codecpar, c) < 0) {
    return false;
  }
  m_audioStream->time_base = c->time_base;

  SwrContext* converter = nullptr;
  code = swr_alloc_set_opts2(&converter, &c->ch_layout, AV_SAMPLE_FMT_FLTP, c->sample_rate,
                             &c->ch_layout, AV_SAMPLE_FMT_S16, c->sample_rate, 0, nullptr);
  m_converter.reset(converter);
  if (code < 0 || (code = swr_init(converter)) < 0) {
    return Fail("set up the sample conversion for", code);
  }
  m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_params.channels, c->frame_size * 2));
  m_sound.reset(av_frame_alloc());
  if (!m_fifo || !m_sound) {
    return false;
  }
  m_sound->format = c->sample_fmt;
  m_sound->sample_rate = c->sample_rate;
  m_sound->nb_samples = c->frame_size;
  if (av_channel_layout_copy(&m_sound->ch_layout, &c->ch_layout) < 0) {
    return false;
  }
  m_planes.assign(static_cast<size_t>(m_params.channels), {});
  return av_frame_get_buffer(m_sound.get(), 0) >= 0;
}

bool QVMP4FileWriterFFmpeg::OpenScaler(AVPixelFormat input) {
  m_scaler.reset(sws_alloc_context());
  if (!m_source) {
    m_source.reset(av_frame_alloc());
  }
  if (!m_scaler || !m_source) {
    return Fail("set up the picture conversion for", AVERROR(ENOMEM));
  }
  SwsContext* scaler = m_scaler.get();
  av_opt_set_int(scaler, "srcw", m_params.width, 0);
  av_opt_set_int(scaler, "srch", m_params.height, 0);
  av_opt_set_int(scaler, "src_format", input, 0);
  av_opt_set_int(scaler, "dstw", m_params.width, 0);
  av_opt_set_int(scaler, "dsth", m_params.height, 0);
  av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR, 0);
  // libswscale 5.1 loses the two frames of a context whose automatic thread count comes to
  // one (a one-core machine): one thread is asked for by name there.
  const int threads = m_params.threadCount > 0 ? m_params.threadCount : av_cpu_count() > 1 ? 0 : 1;
  av_opt_set_int(scaler, "threads", threads, 0);
  const int code = sws_init_context(scaler, nullptr, nullptr);
  if (code < 0) {
    m_scaler.reset();
    return Fail("set up the picture conversion for", code);
  }
  const int* matrix = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(scaler, matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
  m_scalerInput = input;
  m_source->format = input;
  m_source->width = m_params.width;
  m_source->height = m_params.height;
  return true;
}

bool QVMP4FileWriterFFmpeg::WriteVideo(const uint8_t* frame, int width, int bitsPerPixel,
                                       uint64_t timeNS100, bool keyFrame) {
  if (m_state != kOpen || !m_error.empty()) {
    return false;
  }
  const AVPixelFormat input = bitsPerPixel == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
  if ((!m_scaler || input != m_scalerInput) && !OpenScaler(input)) {
    return false;
  }
  int code = av_frame_make_writable(m_picture.get());
  if (code < 0) {
    return Fail("write a frame to", code);
  }
  // Rows of the caller's width; a wider picture is cut on the right by reading only the
  // file's width of each row.
  const int stride = width * (bitsPerPixel / 8);
  // The caller's memory lent as a read-only buffer, so the converter does not copy it.
  m_source->buf[0] = av_buffer_create(
      const_cast<uint8_t*>(frame), static_cast<size_t>(stride) * m_params.height,
      [](void*, uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
  if (!m_source->buf[0]) {
    return Fail("convert a frame for", AVERROR(ENOMEM));
  }
  m_source->data[0] = const_cast<uint8_t*>(frame);
  m_source->linesize[0] = stride;
  if (m_params.bottomUpFrames) {
    m_source->data[0] += static_cast<ptrdiff_t>(m_params.height - 1) * stride;
    m_source->linesize[0] = -stride;
  }
  code = sws_scale_frame(m_scaler.get(), m_picture.get(), m_source.get());
  av_buffer_unref(&m_source->buf[0]);
  if (code < 0) {
    return Fail("convert a frame for", code);
  }

  // The frame's place in frames of the file's rate; a time that does not move forward
  // still gets the next place, so the stream stays in order.
  const long double place = static_cast<long double>(timeNS100) * m_frameRate.num /
                            (static_cast<long double>(m_frameRate.den) * 10000000.0L);
  int64_t pts = std::llround(place);
  if (pts <= m_lastVideoPts) {
    pts = m_lastVideoPts + 1;
  }
  m_lastVideoPts = pts;
  m_picture->pts = pts;
  m_picture->pict_type = keyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  return Encode(m_video.get(), m_videoStream, m_picture.get());
}

bool QVMP4FileWriterFFmpeg::WriteAudio(const int16_t* samples, size_t sampleFrames) {
  if (m_state != kOpen || !m_error.empty() || !m_audio) {
    return false;
  }
  if (sampleFrames == 0) {
    return true;
  }
  std::vector<uint8_t*> planes;
  for (auto& plane : m_planes) {
    plane.resize(sampleFrames);
    planes.push_back(reinterpret_cast<uint8_t*>(plane.data()));
  }
  const uint8_t* input[1] = {reinterpret_cast<const uint8_t*>(samples)};
  const int count = static_cast<int>(sampleFrames);
  const int converted = swr_convert(m_converter.get(), planes.data(), count, input, count);
  if (converted < 0) {
    return Fail("convert audio for", converted);
  }
  if (av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(planes.data()), converted) <
      converted) {
    return Fail("queue audio for", AVERROR(ENOMEM));
  }
  while (av_audio_fifo_size(m_fifo.get()) >= m_audio->frame_size) {
    if (!EncodeAudioFrame(m_audio->frame_size)) {
      return false;
    }
  }
  return true;
}

bool QVMP4FileWriterFFmpeg::EncodeAudioFrame(int samples) {
  int code = av_frame_make_writable(m_sound.get());
  if (code < 0) {
    return Fail("encode audio for", code);
  }
  m_sound->nb_samples = samples;
  if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_sound->data), samples) <
      samples) {
    return Fail("encode audio for", AVERROR_BUG);
  }
  m_sound->pts = m_audioPts;
  m_audioPts += samples;
  return Encode(m_audio.get(), m_audioStream, m_sound.get());
}

bool QVMP4FileWriterFFmpeg::Encode(AVCodecContext* encoder, AVStream* stream, AVFrame* frame) {
  int code = avcodec_send_frame(encoder, frame);
  if (code < 0) {
    return Fail(encoder == m_video.get() ? "encode a frame for" : "encode audio for", code);
  }
  for (;;) {
    code = avcodec_receive_packet(encoder, m_packet.get());
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
      return true;
    }
    if (code < 0) {
      return Fail("encode", code);
    }
    // libx264 leaves packet durations at 0, which would make the last frame last nothing.
    if (m_packet->duration == 0 && encoder == m_video.get()) {
      m_packet->duration = 1;
    }
    av_packet_rescale_ts(m_packet.get(), encoder->time_base, stream->time_base);
    m_packet->stream_index = stream->index;
    // A full disk, as tests make one: the foundation's stream-write switch on the file's name.
    const auto size = static_cast<uint64_t>(m_packet->size);
    if (QVFaultInjection::BytesAllowed(QVFaultOperation::kStreamWrite, m_params.path, size) <
        size) {
      av_packet_unref(m_packet.get());
      return Fail("write", std::strerror(ENOSPC));
    }
    code = av_interleaved_write_frame(m_format.get(), m_packet.get());
    if (code < 0) {
      return Fail("write", code);
    }
  }
}

bool QVMP4FileWriterFFmpeg::Finish() {
  if (m_state != kOpen) {
    return false;
  }
  bool ok = m_error.empty();
  // The audio tail: the samples short of a whole AAC frame, then the encoder's own delay.
  if (ok && m_audio) {
    const int rest = av_audio_fifo_size(m_fifo.get());
    ok = (rest == 0 || EncodeAudioFrame(rest)) && Encode(m_audio.get(), m_audioStream, nullptr);
  }
  ok = ok && Encode(m_video.get(), m_videoStream, nullptr);
  if (ok) {
    const int code = av_write_trailer(m_format.get());
    ok = code >= 0 || Fail("finish", code);
  }
  if (ok) {
    const int code = avio_closep(&m_format->pb);
    ok = code >= 0 || Fail("close", code);
  }
  if (m_params.live) {
    m_format.reset();
    if (!ok) {
      m_state = kClosed;
      return false;
    }
    m_state = kFinished;
    if (!IndexLiveFile()) {
      QV_LOG("QVMP4Encoder: '%s' stays fragmented", m_params.path.c_str());
    }
    return true;
  }
  if (ok) {
    // The data must be on disk before the rename makes it the target's content.
    const int fd = ::open(m_tempPath.c_str(), O_RDONLY | O_CLOEXEC);
    ok = (fd >= 0 && ::fsync(fd) == 0) || Fail("sync", std::strerror(errno));
    if (fd >= 0) {
      ::close(fd);
    }
  }
  if (ok && m_params.checkBeforeNaming) {
    // Read back while an earlier file of the name is still there: a file that does not
    // stand never replaces it.
    const std::string wrong = m_params.checkBeforeNaming(m_tempPath);
    if (!wrong.empty()) {
      m_error = wrong;
      QV_LOG("QVMP4Encoder: '%s' is not kept: %s", m_params.path.c_str(), wrong.c_str());
      ok = false;
    }
  }
  if (ok && QVFaultInjection::ShouldFail(QVFaultOperation::kFileRename, m_params.path)) {
    ok = Fail("rename to", "failure injected for testing");
  }
  if (ok && ::rename(m_tempPath.c_str(), m_params.path.c_str()) != 0) {
    ok = Fail("rename to", std::strerror(errno));
  }
  if (!ok) {
    Discard();
    return false;
  }
  m_state = kFinished;
  m_format.reset();
  return true;
}

void QVMP4FileWriterFFmpeg::Discard() {
  if (m_state == kClosed) {
    return;
  }
  if (m_params.live && m_state == kOpen && m_error.empty()) {
    // What the muxer holds becomes the last fragment; the encoders' delay is not waited for.
    av_write_trailer(m_format.get());
  }
  m_format.reset();
  if (m_params.live) {
    m_state = kClosed;
    return;
  }
  if (m_state == kOpen && !m_tempPath.empty()) {
    ::unlink(m_tempPath.c_str());
  }
  m_state = kClosed;
}

bool QVMP4FileWriterFFmpeg::IndexLiveFile() {
  const std::string& live = m_params.path;
  AVFormatContext* opened = nullptr;
  int code = avformat_open_input(&opened, live.c_str(), nullptr, nullptr);
  QVAVInputContextPtr input(opened);
  if (code < 0 || (code = avformat_find_stream_info(input.get(), nullptr)) < 0) {
    QV_LOG("QVMP4Encoder: cannot read back '%s': %s", live.c_str(), QVAVErrorText(code).c_str());
    return false;
  }
  errno = 0;
  const QVPath temp = QVFileUtil::GetUniqueTemporaryFile(QVPath(FolderOf(live)),
                                                         QVString("." + NameOf(live) + ".tmp"),
                                                         QVString());
  if (temp.IsEmpty()) {
    QV_LOG("QVMP4Encoder: no temporary file beside '%s': %s", live.c_str(),
           errno ? std::strerror(errno) : "cannot make one");
    return false;
  }
  const std::string copy = temp.GetUTF8Path();
  const auto fail = [&](const char* what, const std::string& reason) {
    QV_LOG("QVMP4Encoder: %s '%s': %s", what, copy.c_str(), reason.c_str());
    ::unlink(copy.c_str());
    return false;
  };
  AVFormatContext* made = nullptr;
  code = avformat_alloc_output_context2(&made, nullptr, "mp4", copy.c_str());
  if (code < 0) {
    return fail("set up the MP4 muxer for", QVAVErrorText(code));
  }
  QVAVOutputContextPtr output(made);
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream* from = input->streams[i];
    AVStream* to = avformat_new_stream(output.get(), nullptr);
    if (!to || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0) {
      return fail("copy the streams into", "out of memory");
    }
    to->codecpar->codec_tag = 0;
    to->time_base = from->time_base;
    to->avg_frame_rate = from->avg_frame_rate;
  }
  if ((code = avio_open(&output->pb, copy.c_str(), AVIO_FLAG_WRITE)) < 0) {
    return fail("open", QVAVErrorText(code));
  }
  AVDictionary* options = nullptr;
  if (m_params.indexAtFront) {
    av_dict_set(&options, "movflags", "+faststart", 0);
  }
  code = avformat_write_header(output.get(), &options);
  av_dict_free(&options);
  if (code < 0) {
    return fail("write the header of", QVAVErrorText(code));
  }
  QVAVPacketPtr packet(av_packet_alloc());
  if (!packet) {
    return fail("copy into", "out of memory");
  }
  while ((code = av_read_frame(input.get(), packet.get())) >= 0) {
    const unsigned index = static_cast<unsigned>(packet->stream_index);
    av_packet_rescale_ts(packet.get(), input->streams[index]->time_base,
                         output->streams[index]->time_base);
    packet->pos = -1;
    const auto size = static_cast<uint64_t>(packet->size);
    if (QVFaultInjection::BytesAllowed(QVFaultOperation::kStreamWrite, copy, size) < size) {
      return fail("write", std::strerror(ENOSPC));
    }
    if ((code = av_interleaved_write_frame(output.get(), packet.get())) < 0) {
      return fail("write", QVAVErrorText(code));
    }
  }
  if (code != AVERROR_EOF) {
    return fail("read back into", QVAVErrorText(code));
  }
  if ((code = av_write_trailer(output.get())) < 0 || (code = avio_closep(&output->pb)) < 0) {
    return fail("finish", QVAVErrorText(code));
  }
  output.reset();
  const int fd = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) {
    ::close(fd);
  }
  if (!synced) {
    return fail("sync", std::strerror(errno));
  }
  if (::rename(copy.c_str(), live.c_str()) != 0) {
    return fail("rename over the recording", std::strerror(errno));
  }
  return true;
}

}  // namespace

int QVMP4FileWriter::OpenEncodersForTesting() { return gOpenEncoders.load(); }

std::unique_ptr<QVMP4FileWriter> QVMP4FileWriter::Create(const QVMP4FileParams& params,
                                                         std::string& error) {
  QVRouteFFmpegLogToLogger();
  auto writer = std::make_unique<QVMP4FileWriterFFmpeg>(params);
  if (!writer->Open()) {
    error = writer->GetError();
    return nullptr;
  }
  return writer;
}
