// Owners of FFmpeg's handles, one small RAII holder per kind, and FFmpeg's error text: shared
// by the *_ffmpeg.cpp files of the layers that stand on FFmpeg (MP4, DirectShow).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

struct QVAVCodecContextFree {
  void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct QVAVFrameFree {
  void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct QVAVPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct QVSwsContextFree {
  void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct QVAVCodecParametersFree {
  void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
struct QVSwrContextFree {
  void operator()(SwrContext* p) const { swr_free(&p); }
};
struct QVAVAudioFifoFree {
  void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
};
// An input format context: closes the file and frees the context.
struct QVAVInputContextFree {
  void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
// An output format context together with its file: closes the file, then frees the context.
struct QVAVOutputContextFree {
  void operator()(AVFormatContext* p) const {
    if (p->pb && !(p->oformat->flags & AVFMT_NOFILE)) {
      avio_closep(&p->pb);
    }
    avformat_free_context(p);
  }
};

using QVAVCodecContextPtr = std::unique_ptr<AVCodecContext, QVAVCodecContextFree>;
using QVAVFramePtr = std::unique_ptr<AVFrame, QVAVFrameFree>;
using QVAVPacketPtr = std::unique_ptr<AVPacket, QVAVPacketFree>;
using QVSwsContextPtr = std::unique_ptr<SwsContext, QVSwsContextFree>;
using QVAVCodecParametersPtr = std::unique_ptr<AVCodecParameters, QVAVCodecParametersFree>;
using QVSwrContextPtr = std::unique_ptr<SwrContext, QVSwrContextFree>;
using QVAVAudioFifoPtr = std::unique_ptr<AVAudioFifo, QVAVAudioFifoFree>;
using QVAVInputContextPtr = std::unique_ptr<AVFormatContext, QVAVInputContextFree>;
using QVAVOutputContextPtr = std::unique_ptr<AVFormatContext, QVAVOutputContextFree>;

// FFmpeg's text for an error code.
inline std::string QVAVErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

