/*
 * Decodes a media file's video into packed BGR rows and its sound into 16-bit PCM, and answers
 * questions about its format and length. Opening checks the box claims, lets FFmpeg read the
 * headers and probe the streams, then fills the file info from the container's index. Frames come
 * through ReceiveFrame, which feeds packets to a decoder until it yields one; Deliver and Convert
 * turn a picture into the caller's rows, and NextAudioFrame fills a buffer that is handed out in
 * pieces. Times are in 100-ns ticks from the stream's start, and a seek needs a key frame time
 * exactly as the packet scan reports it.
 */
#include "detail/QVMP4FileReader.h"

#include "detail/QVFFmpegLog.h"
#include "detail/QVMP4BoxClaims.h"

#include "QVFFmpegHolders.h"

#include "QVLogger.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cstring>

namespace {

constexpr AVRational kTicks = {1, 10000000};  // 100-ns units
constexpr int kSeekRetries = 4;               // each one second further back

// One demuxer over the file, reading only `keepType`'s stream, with a decoder for it.
struct QVDecodingStream {
  QVAVInputContextPtr format;
  QVAVCodecContextPtr codec;
  QVAVPacketPtr packet;
  QVAVFramePtr frame;    // the last frame decoded; kept at the end of the stream
  QVAVFramePtr scratch;  // receives the next one
  // Points into `format`, which owns it, so it is valid only as long as that context is open.
  AVStream* stream = nullptr;
  // The zero point of this stream's tick times; TicksOf subtracts it and PtsOf adds it back.
  int64_t startPts = 0;
};

// What a sound can be. A container's figures for it (the sound entry of an MP4 whose
// decoder configuration is gone is believed as it stands) are claims: each is held to these
// before anything multiplies it into a size.
constexpr int kMostSoundChannels = 64;
constexpr int kLowestSampleRate = 1000;
constexpr int kHighestSampleRate = 768000;
constexpr int kMostBitsPerSample = 64;
// With 64 channels of two bytes the largest packet is 1048576 × 64 × 2 = 134217728 bytes, which
// fits an int. Raise a limit only with that product in mind.
constexpr int kMostSampleFramesPerPacket = 1 << 20;

// Looks at every sound stream, not just the one that would be decoded, so a single impossible one
// refuses the whole file, even for a caller who wants pictures. A sample rate of 0 passes as
// unstated; FillAudioInfo later treats such a stream as no sound.
bool SoundFiguresFit(const AVFormatContext& input, const std::string& path, std::string& error) {
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    const AVCodecParameters* par = input.streams[i]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    const int channels = par->ch_layout.nb_channels;
    const bool fits = channels <= kMostSoundChannels &&
                      (par->sample_rate == 0 || (par->sample_rate >= kLowestSampleRate &&
                                                 par->sample_rate <= kHighestSampleRate)) &&
                      par->bits_per_coded_sample >= 0 &&
                      par->bits_per_coded_sample <= kMostBitsPerSample &&
                      par->frame_size >= 0 && par->frame_size <= kMostSampleFramesPerPacket;
    if (fits) continue;
    error = "the sound of '" + path + "' states " + std::to_string(channels) + " channels at " +
            std::to_string(par->sample_rate) + " Hz of " +
            std::to_string(par->bits_per_coded_sample) + "-bit samples, which no sound has (at most " +
            std::to_string(kMostSoundChannels) + " channels, " +
            std::to_string(kLowestSampleRate) + " to " + std::to_string(kHighestSampleRate) +
            " Hz)";
    return false;
  }
  return true;
}

bool OpenInput(const std::string& path, QVAVInputContextPtr& format, std::string& error) {
  if (!QVMP4BoxClaimsFit(path, error)) return false;
  // avformat_open_input frees the context itself when it fails, so the early return below has
  // nothing to release; after a success the holder owns it.
  AVFormatContext* raw = nullptr;
  int result = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (result < 0) {
    error = "open '" + path + "': " + QVAVErrorText(result);
    return false;
  }
  format.reset(raw);
  // Probing can read packets to fill in parameters the header lacks, so the sound figures are
  // checked after it, on the values the decoders will be given.
  result = avformat_find_stream_info(raw, nullptr);
  if (result < 0) {
    error = "read the streams of '" + path + "': " + QVAVErrorText(result);
    return false;
  }
  return SoundFiguresFit(*raw, path, error);
}

// Opens `path` again for the stream of `type`, every other stream discarded.
bool OpenDecodingStream(const std::string& path, AVMediaType type, QVDecodingStream& s,
                        std::string& error) {
  if (!OpenInput(path, s.format, error)) {
    return false;
  }
  const AVCodec* decoder = nullptr;
  // Asking for the decoder as well makes FFmpeg pass over streams it has no decoder for.
  const int index = av_find_best_stream(s.format.get(), type, -1, -1, &decoder, 0);
  if (index < 0 || !decoder) {
    error = std::string("no decodable ") + av_get_media_type_string(type) + " stream in '" + path +
            "'";
    return false;
  }
  // Lets the demuxer skip the data of the other streams. ReceiveFrame still compares the stream
  // index of each packet it gets.
  for (unsigned i = 0; i < s.format->nb_streams; ++i) {
    s.format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT
                                                                 : AVDISCARD_ALL;
  }
  s.stream = s.format->streams[index];
  s.startPts = s.stream->start_time == AV_NOPTS_VALUE ? 0 : s.stream->start_time;
  s.codec.reset(avcodec_alloc_context3(decoder));
  s.packet.reset(av_packet_alloc());
  s.frame.reset(av_frame_alloc());
  s.scratch.reset(av_frame_alloc());
  if (!s.codec || !s.packet || !s.frame || !s.scratch) {
    error = "out of memory opening '" + path + "'";
    return false;
  }
  // The order matters: the stream's parameters fill the context first, then the settings below are
  // made, and avcodec_open2 comes last because it starts the decoder's threads from them.
  int result = avcodec_parameters_to_context(s.codec.get(), s.stream->codecpar);
  if (result >= 0) {
    s.codec->thread_count = 0;  // as many as the machine has
    s.codec->pkt_timebase = s.stream->time_base;
    result = avcodec_open2(s.codec.get(), decoder, nullptr);
  }
  if (result < 0) {
    error = "open the " + std::string(decoder->name) + " decoder for '" + path +
            "': " + QVAVErrorText(result);
    return false;
  }
  return true;
}

// The next decoded frame of `s` into s.frame: 0, 61 at the end (s.frame keeps the last
// one), 1 on a failure (logged).
int ReceiveFrame(QVDecodingStream& s, const std::string& path) {
  for (;;) {
    // Received into the scratch frame because avcodec_receive_frame clears its target before it
    // knows whether there is a frame. Decoding straight into s.frame would lose the last picture
    // at the end of the stream. Asking for output before sending input also keeps the decoder from
    // refusing a packet because it is full.
    int result = avcodec_receive_frame(s.codec.get(), s.scratch.get());
    if (result == 0) {
      av_frame_unref(s.frame.get());
      av_frame_move_ref(s.frame.get(), s.scratch.get());
      return 0;
    }
    if (result == AVERROR_EOF) {
      return 61;
    }
    if (result != AVERROR(EAGAIN)) {
      QV_LOG("QVMP4Decoder: decode '%s': %s", path.c_str(), QVAVErrorText(result).c_str());
      return 1;
    }
    result = av_read_frame(s.format.get(), s.packet.get());
    if (result == AVERROR_EOF) {
      // An empty packet starts draining: frames the decoder held back for reordering come out in
      // the next rounds, and then it reports the end. After that it takes no packets until it is
      // flushed, which SeekBefore does.
      avcodec_send_packet(s.codec.get(), nullptr);
      continue;
    }
    if (result < 0) {
      QV_LOG("QVMP4Decoder: read '%s': %s", path.c_str(), QVAVErrorText(result).c_str());
      return 1;
    }
    if (s.packet->stream_index == s.stream->index) {
      result = avcodec_send_packet(s.codec.get(), s.packet.get());
    }
    // Released before the result is looked at, so the error return below leaves no packet data
    // behind. For a packet of another stream the result is still that of the read, so the loop
    // goes on.
    av_packet_unref(s.packet.get());
    // A packet the decoder refuses as damaged is passed over and the next one is read. The same
    // error from avcodec_receive_frame above ends with 1 instead.
    if (result < 0 && result != AVERROR_INVALIDDATA) {
      QV_LOG("QVMP4Decoder: decode '%s': %s", path.c_str(), QVAVErrorText(result).c_str());
      return 1;
    }
  }
}

// Rounds down, and gives 0 for a missing time or one at or before the start. With a time base of
// 1/15360 and a start of 1024, pts 1536 is 512 units in, or 333333.3 ticks, and becomes 333333.
uint64_t TicksOf(int64_t pts, const QVDecodingStream& s) {
  if (pts == AV_NOPTS_VALUE || pts <= s.startPts) {
    return 0;
  }
  return static_cast<uint64_t>(
      av_rescale_q_rnd(pts - s.startPts, s.stream->time_base, kTicks, AV_ROUND_DOWN));
}

// Rounds up to undo the rounding of TicksOf: 333333 ticks are 511.9995 units of 1/15360, which
// become 512 again, while rounding down would give 511 and aim a seek before the key frame. The
// round trip is exact as long as the time base is no finer than 100 ns.
int64_t PtsOf(uint64_t ticks, const QVDecodingStream& s) {
  return s.startPts + av_rescale_q_rnd(static_cast<int64_t>(ticks), kTicks, s.stream->time_base,
                                       AV_ROUND_UP);
}

// Keeps two separate positions in the file, one for pictures and one for sound, so calls for one
// do not move the other. Nothing here locks: two picture calls, or two sound calls, must not
// overlap.
class QVMP4FileReaderFFmpeg final : public QVMP4FileReader {
 public:
  QVMP4FileReaderFFmpeg(std::string path, int bitsPerPixel)
      : m_path(std::move(path)), m_bitsPerPixel(bitsPerPixel) {}

  bool Open(std::string& error);

  const QVMP4FileInfo& GetInfo() const override { return m_info; }
  bool ScanVideoPackets(std::vector<QVMP4VideoPacket>& packets) override;
  int SeekAndDecode(uint64_t keyTimeNS100, int64_t framesAfterKey, uint8_t* out) override;
  int DecodeNextFrame(uint8_t* out) override;
  int DecodeNextAudio(uint8_t* out, int size, int& got) override;

 private:
  void FillVideoInfo();
  void FillAudioInfo();
  bool SeekBefore(int64_t pts);
  int Deliver(int result, uint8_t* out);
  int Convert(uint8_t* out);
  int NextAudioFrame();

  std::string m_path;
  // Has to be 24 or 32: Convert picks BGR24 for 24 and BGRA for any other value, but works out the
  // row length from the number itself.
  int m_bitsPerPixel;
  QVMP4FileInfo m_info;
  QVDecodingStream m_video;
  QVSwsContextPtr m_scaler;

  QVDecodingStream m_audio;  // opened at the first audio request
  bool m_audioOpened = false;
  // Set when opening the sound fails and not cleared again, so later requests fail at once without
  // another try.
  bool m_audioFailed = false;
  QVSwrContextPtr m_resampler;
  std::vector<uint8_t> m_audioRest;  // PCM of the last packet not handed out yet
  // How much of m_audioRest has been handed out. Both start empty, so the first request decodes a
  // frame.
  size_t m_audioRestAt = 0;
};

bool QVMP4FileReaderFFmpeg::Open(std::string& error) {
  if (!OpenDecodingStream(m_path, AVMEDIA_TYPE_VIDEO, m_video, error)) {
    return false;
  }
  if (m_video.stream->codecpar->width <= 0 || m_video.stream->codecpar->height <= 0) {
    error = "the video of '" + m_path + "' has no picture size";
    return false;
  }
  FillVideoInfo();
  if (m_info.frameCount <= 0) {
    error = "the video of '" + m_path + "' has no frames";
    return false;
  }
  // Missing or undecodable sound is not an error; the reader then works with pictures alone.
  FillAudioInfo();
  return true;
}

// Frame count and spacing come from the container's index, which the demuxer read with
// the header: no packet needs to be read for them.
void QVMP4FileReaderFFmpeg::FillVideoInfo() {
  AVStream* st = m_video.stream;
  m_info.width = st->codecpar->width;
  m_info.height = st->codecpar->height;
  const int entries = avformat_index_get_entries_count(st);
  int64_t count = 0;
  int64_t firstDelta = -1;
  int64_t previous = AV_NOPTS_VALUE;
  for (int i = 0; i < entries; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(st, i);
    // Entries marked for discarding are not counted, just as ScanVideoPackets leaves out packets
    // flagged so; the two counts would otherwise disagree.
    if (!entry || (entry->flags & AVINDEX_DISCARD_FRAME)) {
      continue;
    }
    ++count;
    if (previous != AV_NOPTS_VALUE) {
      const int64_t delta = entry->timestamp - previous;
      // The first distance is the measure for the rest: distances of 512, 512 and 1024 clear
      // evenlySpaced at the third.
      if (firstDelta < 0) {
        firstDelta = delta;
      } else if (delta != firstDelta) {
        m_info.evenlySpaced = false;
      }
    }
    previous = entry->timestamp;
  }
  // Without index entries the count stated by the stream is taken; if that is 0 too, Open refuses
  // the file.
  m_info.frameCount = count > 0 ? count : st->nb_frames;
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    m_info.durationSec = static_cast<double>(st->duration) * av_q2d(st->time_base);
  } else if (m_video.format->duration > 0) {
    m_info.durationSec = static_cast<double>(m_video.format->duration) / AV_TIME_BASE;
  }
  // An even distance of 512 at a time base of 1/15360 gives 1 / (512 / 15360) = 30 frames a
  // second. With uneven distances, 300 frames in 12 seconds give a mean of 25. A single index
  // entry, or none, has no distance and falls through to the stream's own average.
  if (m_info.evenlySpaced && firstDelta > 0) {
    m_info.frameRate = 1.0 / (static_cast<double>(firstDelta) * av_q2d(st->time_base));
  } else if (!m_info.evenlySpaced && m_info.durationSec > 0.0) {
    m_info.frameRate = static_cast<double>(m_info.frameCount) / m_info.durationSec;
  } else if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0) {
    m_info.frameRate = av_q2d(st->avg_frame_rate);
  } else {
    m_info.frameRate = 30.0;  // a single frame with nothing to say
  }
}

void QVMP4FileReaderFFmpeg::FillAudioInfo() {
  const int index = av_find_best_stream(m_video.format.get(), AVMEDIA_TYPE_AUDIO, -1, -1,
                                        nullptr, 0);
  if (index < 0) {
    return;
  }
  const AVStream* st = m_video.format->streams[index];
  const AVCodecParameters* par = st->codecpar;
  // Returning here leaves hasAudio false, and DecodeNextAudio then answers 61, as for sound that
  // has ended, not a failure.
  if (!avcodec_find_decoder(par->codec_id) || par->sample_rate <= 0 ||
      par->ch_layout.nb_channels <= 0) {
    return;
  }
  m_info.hasAudio = true;
  m_info.sampleRate = par->sample_rate;
  m_info.channels = par->ch_layout.nb_channels;
  m_info.audioPacketCount = st->nb_frames > 0 ? st->nb_frames
                                              : avformat_index_get_entries_count(st);
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    m_info.audioDurationSec = static_cast<double>(st->duration) * av_q2d(st->time_base);
  }
  // A packet's worth: an AAC packet decodes to 1024 sample frames. A codec that decodes
  // more at once (2048 with spectral band replication) is handed out in pieces of this size,
  // so callers that fill a buffer packet by packet fill it to the byte.
  const int frames = par->frame_size > 0 ? par->frame_size : 1024;
  // Both held to what a sound can be when the file was opened: the product fits an int.
  m_info.maxAudioPacketBytes = frames * m_info.channels * 2;
}

// Reads through a demuxer of its own, so the position of the picture decoder stays where it was.
// Packets are appended to the list, and those read before a failure remain in it.
bool QVMP4FileReaderFFmpeg::ScanVideoPackets(std::vector<QVMP4VideoPacket>& packets) {
  QVDecodingStream scan;
  std::string error;
  if (!OpenInput(m_path, scan.format, error)) {
    QV_LOG("QVMP4Decoder: %s", error.c_str());
    return false;
  }
  const int index = m_video.stream->index;
  // The index was found in an earlier opening of the path, so it is checked against what this
  // opening found.
  if (index >= static_cast<int>(scan.format->nb_streams)) {
    return false;
  }
  for (unsigned i = 0; i < scan.format->nb_streams; ++i) {
    scan.format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT
                                                                    : AVDISCARD_ALL;
  }
  scan.stream = scan.format->streams[index];
  // Uses the decoder's zero point, since SeekAndDecode compares these times for equality with
  // those of decoded frames.
  scan.startPts = m_video.startPts;
  QVAVPacketPtr packet(av_packet_alloc());
  if (!packet) {
    return false;
  }
  for (;;) {
    const int result = av_read_frame(scan.format.get(), packet.get());
    if (result == AVERROR_EOF) {
      return true;
    }
    if (result < 0) {
      QV_LOG("QVMP4Decoder: scan '%s': %s", m_path.c_str(), QVAVErrorText(result).c_str());
      return false;
    }
    if (packet->stream_index == index && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
      // A packet without a presentation time is placed by its decode time.
      const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      packets.push_back({TicksOf(pts, scan), (packet->flags & AV_PKT_FLAG_KEY) != 0});
    }
    av_packet_unref(packet.get());
  }
}

bool QVMP4FileReaderFFmpeg::SeekBefore(int64_t pts) {
  const int result = av_seek_frame(m_video.format.get(), m_video.stream->index, pts,
                                   AVSEEK_FLAG_BACKWARD);
  // Flushed even when the seek failed: the decoder may hold frames from the old position, or may
  // have been drained and would take no more packets.
  avcodec_flush_buffers(m_video.codec.get());
  if (result < 0) {
    QV_LOG("QVMP4Decoder: seek in '%s': %s", m_path.c_str(), QVAVErrorText(result).c_str());
    return false;
  }
  return true;
}

// The demuxer seeks by decode times, so it may land one key frame late (or, with a damaged
// index, anywhere): frames before the key frame are passed over, and a landing past it
// seeks a second further back, then from the start.
int QVMP4FileReaderFFmpeg::SeekAndDecode(uint64_t keyTimeNS100, int64_t framesAfterKey,
                                         uint8_t* out) {
  const int64_t keyPts = PtsOf(keyTimeNS100, m_video);
  const int64_t second = av_rescale_q(1, AVRational{1, 1}, m_video.stream->time_base);
  bool found = false;
  for (int attempt = 0; attempt <= kSeekRetries && !found; ++attempt) {
    // With a key frame at 30720 and 15360 units a second, the targets are 30720, 15360, 0 and
    // -15360, then the start of the file. INT64_MIN itself is avoided because it is FFmpeg's mark
    // for a missing time.
    const int64_t target = attempt < kSeekRetries ? keyPts - attempt * second : INT64_MIN + 1;
    if (!SeekBefore(target)) {
      return 1;
    }
    for (;;) {
      // The end of the stream counts as a failure here too, so 61 from this method can only come
      // from the frames past the key frame.
      if (ReceiveFrame(m_video, m_path) != 0) {
        return 1;  // the key frame itself is not there
      }
      // The best-effort time also covers frames whose packets carried no usable presentation time.
      const uint64_t ticks = TicksOf(m_video.frame->best_effort_timestamp, m_video);
      if (ticks < keyTimeNS100) {
        continue;
      }
      // An equal time is the key frame; a later one means the seek landed past it, and the next
      // attempt starts further back.
      found = ticks == keyTimeNS100;
      break;
    }
  }
  if (!found) {
    QV_LOG("QVMP4Decoder: no frame at the key frame time %llu of '%s'",
           static_cast<unsigned long long>(keyTimeNS100), m_path.c_str());
    return 1;
  }
  int result = 0;
  // Frames on the way are decoded but not converted. To reach frame 37 from a key frame numbered
  // 30, framesAfterKey is 7; with 0 the key frame itself is delivered. If the stream ends on the
  // way, the loop stops with 61 and Deliver gives the last frame decoded.
  for (int64_t i = 0; i < framesAfterKey && result == 0; ++i) {
    result = ReceiveFrame(m_video, m_path);
  }
  return Deliver(result, out);
}

// Goes on from wherever the last picture call left the decoder; before any seek that is the start
// of the file.
int QVMP4FileReaderFFmpeg::DecodeNextFrame(uint8_t* out) {
  return Deliver(ReceiveFrame(m_video, m_path), out);
}

// Past the last frame the caller gets the last one again, with 61; with no frame decoded at
// all there is none to give, and that is a failure (61 always comes with a picture).
int QVMP4FileReaderFFmpeg::Deliver(int result, uint8_t* out) {
  if (result == 1 || !m_video.frame->data[0]) {
    return 1;
  }
  const int converted = Convert(out);
  // A failed conversion takes precedence over 61, as no picture was written.
  return converted != 0 ? converted : result;
}

// Packed rows, top row first, in the colours the stream is tagged with.
int QVMP4FileReaderFFmpeg::Convert(uint8_t* out) {
  const AVFrame* frame = m_video.frame.get();
  // The caller sizes `out` from GetInfo, so a frame whose size differs from that is refused, not
  // written over the end.
  if (frame->width != m_info.width || frame->height != m_info.height) {
    QV_LOG("QVMP4Decoder: a frame of '%s' is %dx%d, not %dx%d", m_path.c_str(), frame->width,
           frame->height, m_info.width, m_info.height);
    return 1;
  }
  const AVPixelFormat target = m_bitsPerPixel == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
  // sws_getCachedContext takes over the old context and returns it if it still fits, or frees it
  // and makes a new one. The holder therefore releases it first and takes the result; keeping hold
  // of it would free it twice.
  m_scaler.reset(sws_getCachedContext(m_scaler.release(), frame->width, frame->height,
                                      static_cast<AVPixelFormat>(frame->format), frame->width,
                                      frame->height, target, SWS_BILINEAR, nullptr, nullptr,
                                      nullptr));
  if (!m_scaler) {
    QV_LOG("QVMP4Decoder: no conversion from %s for '%s'",
           av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format)), m_path.c_str());
    return 1;
  }
  // Only frames tagged BT.709 get that matrix; other tags, and untagged frames, get the library's
  // default. The details are set for every frame because the cached context is not matched on
  // them. The output is full range, and 1 << 16 is 1.0 in fixed point, so contrast and saturation
  // are unchanged.
  const int matrix = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
  const int* coefficients = sws_getCoefficients(matrix);
  sws_setColorspaceDetails(m_scaler.get(), coefficients,
                           frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0, coefficients, 1, 0,
                           1 << 16, 1 << 16);
  uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
  // Rows follow each other without padding: 1920 pixels at 24 bits make 5760 bytes.
  int strides[4] = {frame->width * m_bitsPerPixel / 8, 0, 0, 0};
  sws_scale(m_scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
  return 0;
}

// The next decoded audio frame into m_audioRest as interleaved 16-bit PCM.
int QVMP4FileReaderFFmpeg::NextAudioFrame() {
  for (;;) {
    const int result = ReceiveFrame(m_audio, m_path);
    if (result != 0) {
      return result;
    }
    AVFrame* frame = m_audio.frame.get();
    if (frame->nb_samples <= 0) {
      continue;
    }
    // Made from the first frame with samples and then kept. Layout and rate are the same on both
    // sides; only the sample format changes, to interleaved 16-bit.
    if (!m_resampler) {
      SwrContext* raw = nullptr;
      if (swr_alloc_set_opts2(&raw, &frame->ch_layout, AV_SAMPLE_FMT_S16, frame->sample_rate,
                              &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                              frame->sample_rate, 0, nullptr) < 0 ||
          swr_init(raw) < 0) {
        swr_free(&raw);
        QV_LOG("QVMP4Decoder: no sample conversion for '%s'", m_path.c_str());
        return 1;
      }
      m_resampler.reset(raw);
    }
    const int channels = frame->ch_layout.nb_channels;
    // Room for one output sample frame per input one: 1024 stereo sample frames take 1024 × 2 × 2
    // = 4096 bytes. The resize after the conversion cuts this to what was really written.
    m_audioRest.resize(static_cast<size_t>(frame->nb_samples) * channels * 2);
    uint8_t* planes[1] = {m_audioRest.data()};
    const int converted = swr_convert(m_resampler.get(), planes, frame->nb_samples,
                                      const_cast<const uint8_t**>(frame->extended_data),
                                      frame->nb_samples);
    if (converted < 0) {
      QV_LOG("QVMP4Decoder: convert the sound of '%s': %s", m_path.c_str(),
             QVAVErrorText(converted).c_str());
      return 1;
    }
    m_audioRest.resize(static_cast<size_t>(converted) * channels * 2);
    m_audioRestAt = 0;
    // A conversion that gave nothing goes round for the next frame, so 0 is returned only with PCM
    // in the buffer.
    if (!m_audioRest.empty()) {
      return 0;
    }
  }
}

// Hands out the decoded PCM in pieces and decodes another frame only when the buffer is used up.
// If a packet counts as 1024 stereo sample frames but decodes to 2048, its 8192 bytes go out in
// two calls of 4096, given that `size` allows it.
int QVMP4FileReaderFFmpeg::DecodeNextAudio(uint8_t* out, int size, int& got) {
  got = 0;
  if (!m_info.hasAudio || m_audioFailed) {
    return m_audioFailed ? 1 : 61;
  }
  if (!m_audioOpened) {
    std::string error;
    // Set before the attempt, so the stream is opened once at most.
    m_audioOpened = true;
    if (!OpenDecodingStream(m_path, AVMEDIA_TYPE_AUDIO, m_audio, error)) {
      QV_LOG("QVMP4Decoder: %s", error.c_str());
      m_audioFailed = true;
      return 1;
    }
  }
  if (m_audioRestAt >= m_audioRest.size()) {
    const int result = NextAudioFrame();
    if (result != 0) {
      return result;
    }
  }
  // A negative `size` is raised to 0 first; cast as it is, it would become a huge limit. With 0
  // nothing is copied and the call still returns 0, with `got` 0.
  const size_t count =
      std::min({m_audioRest.size() - m_audioRestAt, static_cast<size_t>(std::max(size, 0)),
                static_cast<size_t>(m_info.maxAudioPacketBytes)});
  std::memcpy(out, m_audioRest.data() + m_audioRestAt, count);
  m_audioRestAt += count;
  got = static_cast<int>(count);
  return 0;
}

}  // namespace

// Decode order differs from presentation order when frames are reordered, so the times are sorted
// to number the frames. For times 0, 1333333, 666666, 333333 and 1000000 with the first two as
// keys, the sorted places are 0 and 4, and those are the key frames' numbers.
std::vector<QVMP4KeyFrame> QVMP4KeyFramesOf(const std::vector<QVMP4VideoPacket>& packets) {
  std::vector<uint64_t> times;
  times.reserve(packets.size());
  for (const QVMP4VideoPacket& packet : packets) {
    times.push_back(packet.timeNS100);
  }
  std::sort(times.begin(), times.end());
  std::vector<QVMP4KeyFrame> keys;
  for (const QVMP4VideoPacket& packet : packets) {
    if (packet.key) {
      // Finds the first place of a time, so packets sharing a time get the same number.
      const auto at = std::lower_bound(times.begin(), times.end(), packet.timeNS100);
      keys.push_back({at - times.begin(), packet.timeNS100});
    }
  }
  std::sort(keys.begin(), keys.end(),
            [](const QVMP4KeyFrame& a, const QVMP4KeyFrame& b) { return a.frame < b.frame; });
  // std::unique drops only neighbours that are equal, hence the sort by frame before it. It
  // removes key frames that ended up with one number.
  keys.erase(std::unique(keys.begin(), keys.end(),
                         [](const QVMP4KeyFrame& a, const QVMP4KeyFrame& b) {
                           return a.frame == b.frame;
                         }),
             keys.end());
  return keys;
}

std::unique_ptr<QVMP4FileReader> QVMP4FileReader::Open(const std::string& path,
                                                       int bitsPerPixel, std::string& error) {
  // Comes before any other FFmpeg use, so that messages from opening the file reach the logger
  // too.
  QVRouteFFmpegLogToLogger();
  auto reader = std::make_unique<QVMP4FileReaderFFmpeg>(path, bitsPerPixel);
  if (!reader->Open(error)) {
    return nullptr;
  }
  return reader;
}

namespace {

// The longest stream's length the context knows, in seconds; 0 when it knows none. A
// stream's length is its samples' (the MP4 demuxer holds a track's header to the times of
// its sample table); the container's own claim (an MP4's movie header) is taken only when
// no stream states one, as it may say anything.
double LongestStreamSeconds(const AVFormatContext& input) {
  // Streams of 10.0 and 10.24 seconds give 10.24, even if the container claims 3600.
  double seconds = 0.0;
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    const AVStream* stream = input.streams[i];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
      seconds = std::max(seconds,
                         static_cast<double>(stream->duration) * av_q2d(stream->time_base));
    }
  }
  if (seconds <= 0.0 && input.duration != AV_NOPTS_VALUE && input.duration > 0) {
    seconds = static_cast<double>(input.duration) / AV_TIME_BASE;
  }
  return seconds;
}

}  // namespace

bool QVMP4FileReader::ProbeDuration(const std::string& path, double& seconds) {
  QVRouteFFmpegLogToLogger();
  seconds = 0.0;
  std::string refused;
  // Called directly because OpenInput, which does it elsewhere, would also probe the streams, and
  // that is needed here only when the headers give no length.
  if (!QVMP4BoxClaimsFit(path, refused)) {
    QV_LOG("QVMP4ReaderUtils: %s", refused.c_str());
    return false;
  }
  AVFormatContext* raw = nullptr;
  const int opened = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (opened < 0) {
    QV_LOG("QVMP4ReaderUtils: open '%s': %s", path.c_str(), QVAVErrorText(opened).c_str());
    return false;
  }
  QVAVInputContextPtr input(raw);
  seconds = LongestStreamSeconds(*input);
  // Probing may estimate lengths the headers left out, so the same search is run again after it.
  if (seconds <= 0.0 && avformat_find_stream_info(input.get(), nullptr) >= 0) {
    seconds = LongestStreamSeconds(*input);
  }
  return seconds > 0.0;
}

// Codec names are appended, so the caller should pass a fresh `format`. A failure is both logged
// and returned in `error`.
bool QVMP4FileReader::ProbeFormat(const std::string& path, QVMP4FileFormat& format,
                                  std::string& error) {
  QVRouteFFmpegLogToLogger();
  QVAVInputContextPtr input;
  if (!OpenInput(path, input, error)) {
    QV_LOG("QVMP4ReaderUtils: %s", error.c_str());
    return false;
  }
  // The one demuxer reads MP4, MOV and their 3GPP and audio-only relatives; the major
  // brand tells those apart.
  const AVDictionaryEntry* brand = av_dict_get(input->metadata, "major_brand", nullptr, 0);
  const std::string brandText = brand ? brand->value : "";
  // FFmpeg names this demuxer with a list starting "mov,", so the prefix is compared. A brand of
  // "isom" passes, "3gp4" and "M4A " do not, and a file without a brand counts as MP4 or MOV.
  format.isMP4OrMOV = std::strncmp(input->iformat->name, "mov,", 4) == 0 &&
                      brandText.rfind("3g", 0) != 0 && brandText.rfind("M4A", 0) != 0;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVCodecParameters* par = input->streams[i]->codecpar;
    // Cover art is also stored as a video stream; leaving it out keeps a song with a cover from
    // being listed with a video codec.
    if (par->codec_type == AVMEDIA_TYPE_VIDEO &&
        !(input->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      format.videoCodecs.push_back(avcodec_get_name(par->codec_id));
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      format.audioCodecs.push_back(avcodec_get_name(par->codec_id));
    }
  }
  return true;
}
