// The poster of a movie: its first decoded picture, as a PNG (FFmpeg decodes, stb_image_write
// encodes).
#include "detail/QVPowerpointApp.h"

#include "QVFFmpegHolders.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <string>
#include <vector>

namespace {

// Takes the first picture a movie's decoder gives, turns it into packed RGB and leaves it as PNG
// bytes in the caller's vector. Opening the file, choosing the stream and setting up the decoder
// run in this order because each needs the result of the one before. The PNG encoder hands its
// output over in pieces, and the callback here appends them to the vector passed as its context. A
// failing step returns false with a text in `error`; `width` and `height` are written on success
// alone.
void AppendBytes(void* context, void* data, int size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(context);
  const auto* begin = static_cast<const uint8_t*>(data);
  bytes->insert(bytes->end(), begin, begin + size);
}

bool Fail(std::string* error, const std::string& what, int code) {
  *error = what + ": " + QVAVErrorText(code);
  return false;
}

}  // namespace

bool QVMakePosterFrame(const std::string& mp4Path, std::vector<uint8_t>* png, int* width,
                       int* height, std::string* error) {
  AVFormatContext* opened = nullptr;
  int rc = avformat_open_input(&opened, mp4Path.c_str(), nullptr, nullptr);
  if (rc < 0) {
    return Fail(error, "open", rc);
  }
  // A failed open leaves nothing to free, so the holder takes the context over only after success.
  QVAVInputContextPtr input(opened);
  if ((rc = avformat_find_stream_info(input.get(), nullptr)) < 0) {
    return Fail(error, "read stream information", rc);
  }
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (stream < 0) {
    return Fail(error, "find a video stream", stream);
  }
  QVAVCodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder) {
    return Fail(error, "allocate a decoder", AVERROR(ENOMEM));
  }
  if ((rc = avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar)) < 0 ||
      (rc = avcodec_open2(decoder.get(), codec, nullptr)) < 0) {
    return Fail(error, "open the decoder", rc);
  }
  QVAVPacketPtr packet(av_packet_alloc());
  QVAVFramePtr frame(av_frame_alloc());
  bool draining = false;
  // Asks for a picture first and feeds a packet only on EAGAIN, since a decoder may need several
  // packets before its first picture.
  while (true) {
    rc = avcodec_receive_frame(decoder.get(), frame.get());
    if (rc == 0) {
      break;
    }
    if (rc != AVERROR(EAGAIN) || draining) {
      return Fail(error, "decode the first picture", rc);
    }
    rc = av_read_frame(input.get(), packet.get());
    if (rc == AVERROR_EOF) {
      draining = true;
      // The null packet starts draining: a decoder that held pictures back now gives them out, and
      // any further failure ends the search.
      avcodec_send_packet(decoder.get(), nullptr);
      continue;
    }
    if (rc < 0) {
      return Fail(error, "read", rc);
    }
    if (packet->stream_index == stream) {
      rc = avcodec_send_packet(decoder.get(), packet.get());
    }
    av_packet_unref(packet.get());
    if (rc < 0 && rc != AVERROR(EAGAIN)) {
      return Fail(error, "decode", rc);
    }
  }
  const int w = frame->width;
  const int h = frame->height;
  // Source and target have the same size, so only the pixel format changes.
  QVSwsContextPtr scaler(sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                        AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler) {
    return Fail(error, "convert the picture", AVERROR(EINVAL));
  }
  // Rows are packed without padding: 640 x 480 takes 921600 bytes, 1920 per row.
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  uint8_t* planes[1] = {rgb.data()};
  const int strides[1] = {w * 3};
  sws_scale(scaler.get(), frame->data, frame->linesize, 0, h, planes, strides);
  // The callback only appends, so old bytes would otherwise stand before the PNG.
  png->clear();
  if (stbi_write_png_to_func(AppendBytes, png, w, h, 3, rgb.data(), w * 3) == 0) {
    *error = "encode the poster as PNG";
    return false;
  }
  *width = w;
  *height = h;
  return true;
}
