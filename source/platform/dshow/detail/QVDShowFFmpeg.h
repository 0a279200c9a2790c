// RAII holders of FFmpeg's handles and the one place FFmpeg errors become text, shared by
// the layer's FFmpeg-backed files.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

// Owns a muxing context together with the output it writes to. avformat_free_context leaves pb
// open, so the file is closed first, while the context still holds it; formats flagged
// AVFMT_NOFILE do their own I/O and are left alone.
struct QVAVFormatOutputDeleter {
  void operator()(AVFormatContext* context) const {
    if (context->pb != nullptr && !(context->oformat->flags & AVFMT_NOFILE)) {
      avio_closep(&context->pb);
    }
    avformat_free_context(context);
  }
};
struct QVAVFormatInputDeleter {
  // avformat_close_input also closes the input and frees the context. It sets the pointer it is
  // given to null, which here is only the by-value parameter; the deleters below that pass an
  // address rely on the same thing.
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct QVAVCodecContextDeleter {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct QVAVFrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct QVAVPacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct QVAVCodecParametersDeleter {
  void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
struct QVSwsContextDeleter {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using QVAVFormatOutput = std::unique_ptr<AVFormatContext, QVAVFormatOutputDeleter>;
using QVAVFormatInput = std::unique_ptr<AVFormatContext, QVAVFormatInputDeleter>;
using QVAVCodecContext = std::unique_ptr<AVCodecContext, QVAVCodecContextDeleter>;
using QVAVFrame = std::unique_ptr<AVFrame, QVAVFrameDeleter>;
using QVAVPacket = std::unique_ptr<AVPacket, QVAVPacketDeleter>;
using QVAVCodecParameters = std::unique_ptr<AVCodecParameters, QVAVCodecParametersDeleter>;
using QVSwsContext = std::unique_ptr<SwsContext, QVSwsContextDeleter>;

inline std::string QVAVErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  // The result can be ignored: for a code it does not know, av_strerror still writes a generic
  // message with the number.
  av_strerror(error, text, sizeof(text));
  return text;
}
