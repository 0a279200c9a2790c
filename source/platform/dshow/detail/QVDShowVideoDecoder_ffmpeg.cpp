/*
 * Wraps an FFmpeg decoder so that packets go in and packed BGR frames of one fixed size come out,
 * and encodes single BGR frames as JPEG. Open or OpenMjpeg must succeed before the other decoder
 * calls, since they use the codec, frame and packet it creates. Send or SendBytes then feeds the
 * decoder, and Receive is called until it answers 0 to collect the frames. The handles are reused
 * from frame to frame.
 */
#include "detail/QVDShowVideoDecoder.h"

#include "QVFFmpegHolders.h"

#include "QVLogger.h"

#include <cstring>

// packet serves only SendBytes; Send passes on the caller's own packet.
struct QVDShowVideoDecoder::Handles {
  QVAVCodecContextPtr codec;
  QVAVFramePtr frame;
  QVSwsContextPtr scaler;
  QVAVPacketPtr packet;
};

QVDShowVideoDecoder::QVDShowVideoDecoder() : m_handles(std::make_unique<Handles>()) {}

QVDShowVideoDecoder::~QVDShowVideoDecoder() = default;

namespace {

// Returns false so that a caller can log and fail in one statement.
bool Fail(const std::string& what, const char* step, int error) {
  QV_LOG("%s: %s: %s", what.c_str(), step, QVAVErrorText(error).c_str());
  return false;
}

}  // namespace

bool QVDShowVideoDecoder::Open(const AVCodecParameters* parameters, const std::string& what) {
  m_what = what;
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  if (decoder == nullptr) {
    return Fail(m_what, "find decoder", AVERROR_DECODER_NOT_FOUND);
  }
  m_handles->codec.reset(avcodec_alloc_context3(decoder));
  int error = avcodec_parameters_to_context(m_handles->codec.get(), parameters);
  if (error >= 0) {
    error = avcodec_open2(m_handles->codec.get(), decoder, nullptr);
  }
  if (error < 0) {
    return Fail(m_what, "open decoder", error);
  }
  m_handles->frame.reset(av_frame_alloc());
  m_handles->packet.reset(av_packet_alloc());
  // This size is the output size for every frame: Receive scales to it even if the decoded
  // pictures differ.
  m_width = parameters->width;
  m_height = parameters->height;
  return true;
}

bool QVDShowVideoDecoder::OpenMjpeg(int width, int height, const std::string& what) {
  QVAVCodecParametersPtr parameters(avcodec_parameters_alloc());
  parameters->codec_type = AVMEDIA_TYPE_VIDEO;
  parameters->codec_id = AV_CODEC_ID_MJPEG;
  parameters->width = width;
  parameters->height = height;
  return Open(parameters.get(), what);
}

// End of stream, as from a repeated drain, does not count as a decoding failure. A decoder with
// frames waiting may take no packet and answer EAGAIN, so collect frames until Receive gives 0
// before sending the next.
bool QVDShowVideoDecoder::Send(const AVPacket* packet) {
  const int error = avcodec_send_packet(m_handles->codec.get(), packet);
  if (error < 0 && error != AVERROR(EAGAIN) && error != AVERROR_EOF) {
    return Fail(m_what, "decode", error);
  }
  return true;
}

bool QVDShowVideoDecoder::SendBytes(const BYTE* data, size_t size) {
  AVPacket* packet = m_handles->packet.get();
  // Copies into a packet of FFmpeg's own because decoders may read past the end of the data;
  // av_new_packet adds the padding for that, which the caller's buffer need not have.
  if (av_new_packet(packet, static_cast<int>(size)) < 0) {
    return false;
  }
  std::memcpy(packet->data, data, size);
  const bool sent = Send(packet);
  av_packet_unref(packet);
  return sent;
}

int QVDShowVideoDecoder::Receive(std::vector<BYTE>* bgr, int64_t* pts) {
  AVFrame* frame = m_handles->frame.get();
  const int error = avcodec_receive_frame(m_handles->codec.get(), frame);
  if (error == AVERROR(EAGAIN)) {
    return 0;
  }
  if (error == AVERROR_EOF) {
    return -1;
  }
  if (error < 0) {
    Fail(m_what, "decode", error);
    return -2;
  }
  *pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
  // release hands the old scaler to sws_getCachedContext, which returns it if the sizes and format
  // still match and otherwise frees it and makes a new one. Passing it with get instead would make
  // reset free it a second time.
  m_handles->scaler.reset(sws_getCachedContext(
      m_handles->scaler.release(), frame->width, frame->height,
      static_cast<AVPixelFormat>(frame->format), m_width, m_height, AV_PIX_FMT_BGR24,
      SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!m_handles->scaler) {
    av_frame_unref(frame);
    Fail(m_what, "convert", AVERROR(EINVAL));
    return -2;
  }
  bgr->resize(static_cast<size_t>(m_width) * m_height * 3);
  uint8_t* planes[4] = {bgr->data(), nullptr, nullptr, nullptr};
  // Rows are packed without padding, so a 640 by 480 frame has 1920 bytes a row and 921600 in all.
  int strides[4] = {m_width * 3, 0, 0, 0};
  sws_scale(m_handles->scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
  av_frame_unref(frame);
  return 1;
}

// Drops frames still buffered, as needed after a jump in the stream, and lets a drained decoder
// take packets again.
void QVDShowVideoDecoder::Flush() { avcodec_flush_buffers(m_handles->codec.get()); }

// Builds an encoder for each call, so calls share no state. The output vector is written only at
// the end and keeps its old content on failure.
bool QVDShowEncodeMjpegFrame(const BYTE* bgr, int width, int height, std::vector<BYTE>* jpeg) {
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (encoder == nullptr) {
    return false;
  }
  QVAVCodecContextPtr codec(avcodec_alloc_context3(encoder));
  codec->width = width;
  codec->height = height;
  codec->pix_fmt = AV_PIX_FMT_YUVJ420P;
  // The encoder needs a time base to open; with a single picture it has no bearing on the image.
  codec->time_base = AVRational{1, 30};
  if (avcodec_open2(codec.get(), encoder, nullptr) < 0) {
    return false;
  }
  QVAVFramePtr frame(av_frame_alloc());
  frame->format = codec->pix_fmt;
  frame->width = width;
  frame->height = height;
  // Format and size must be set first, because the buffer is laid out from them.
  if (av_frame_get_buffer(frame.get(), 0) < 0) {
    return false;
  }
  QVSwsContextPtr scaler(sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height,
                                     codec->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr));
  const uint8_t* planes[4] = {bgr, nullptr, nullptr, nullptr};
  const int strides[4] = {width * 3, 0, 0, 0};
  sws_scale(scaler.get(), planes, strides, 0, height, frame->data, frame->linesize);
  frame->pts = 0;
  QVAVPacketPtr packet(av_packet_alloc());
  // One frame in gives one packet out without draining, since MJPEG codes each picture on its own.
  if (avcodec_send_frame(codec.get(), frame.get()) < 0 ||
      avcodec_receive_packet(codec.get(), packet.get()) < 0) {
    return false;
  }
  jpeg->assign(packet->data, packet->data + packet->size);
  return true;
}
