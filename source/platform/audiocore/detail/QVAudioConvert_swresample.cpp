#include "detail/QVAudioConvert.h"

#include "QVAudioFormat.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

struct SwrFree {
  void operator()(SwrContext* context) const { swr_free(&context); }
};
using SwrHolder = std::unique_ptr<SwrContext, SwrFree>;

std::string AVError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

AVSampleFormat SampleFormatOf(const QVSampleLayout& format) {
  if (format.isFloat) return format.bytesPerSample == 8 ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_FLT;
  switch (format.bytesPerSample) {
    case 1: return AV_SAMPLE_FMT_U8;
    case 2: return AV_SAMPLE_FMT_S16;
    default: return AV_SAMPLE_FMT_S32;  // 24-bit samples are widened first
  }
}

// 24-bit samples have no libswresample format: widen them to the top of 32 bits.
std::vector<uint8_t> Widen24To32(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> wide(data.size() / 3 * 4);
  for (size_t i = 0, j = 0; i + 2 < data.size(); i += 3, j += 4) {
    wide[j] = 0;
    std::memcpy(&wide[j + 1], &data[i], 3);
  }
  return wide;
}

}  // namespace

bool QVConvertToClipFormat(const std::vector<uint8_t>& data, const QVSampleLayout& format,
                           std::vector<int16_t>& out, std::string& reason) {
  const int64_t frames =
      static_cast<int64_t>(data.size()) / (format.channels * format.bytesPerSample);
  if (frames == 0) {  // an empty data chunk: an empty clip, with no copy from no bytes
    out.clear();
    return true;
  }
  // 16-bit mono at the clips' rate is only doubled. (Files already in the clips' format
  // never come here: the importer reads them itself.)
  if (!format.isFloat && format.bytesPerSample == 2 &&
      format.sampleRate == kQVAudioClipSampleRate && format.channels == 1) {
    out.resize(static_cast<size_t>(frames) * kQVAudioClipChannels);
    const auto* in = reinterpret_cast<const int16_t*>(data.data());
    for (int64_t i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = in[i];
    return true;
  }

  const std::vector<uint8_t> wide = format.bytesPerSample == 3 ? Widen24To32(data) : data;
  // Mono stays mono through the resampler (its up-mix would lower the level) and is
  // doubled afterwards; more channels are mixed down to stereo.
  const int outChannels = format.channels == 1 ? 1 : 2;
  AVChannelLayout inLayout;
  av_channel_layout_default(&inLayout, format.channels);
  AVChannelLayout outLayout;
  av_channel_layout_default(&outLayout, outChannels);
  SwrContext* raw = nullptr;
  int result = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_S16, kQVAudioClipSampleRate,
                                   &inLayout, SampleFormatOf(format), format.sampleRate, 0,
                                   nullptr);
  SwrHolder swr(raw);
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  if (result < 0 || (result = swr_init(swr.get())) < 0) {
    reason = "libswresample: " + AVError(result);
    return false;
  }
  const int64_t capacity =
      av_rescale_rnd(frames, kQVAudioClipSampleRate, format.sampleRate, AV_ROUND_UP) + 256;
  std::vector<int16_t> converted(static_cast<size_t>(capacity) * outChannels);
  auto* outPtr = reinterpret_cast<uint8_t*>(converted.data());
  const uint8_t* inPtr = wide.data();
  const int got = swr_convert(swr.get(), &outPtr, static_cast<int>(capacity), &inPtr,
                              static_cast<int>(frames));
  if (got < 0) {
    reason = "libswresample: " + AVError(got);
    return false;
  }
  uint8_t* tailPtr = outPtr + static_cast<size_t>(got) * outChannels * sizeof(int16_t);
  const int tail = swr_convert(swr.get(), &tailPtr, static_cast<int>(capacity - got), nullptr, 0);
  if (tail < 0) {
    reason = "libswresample: " + AVError(tail);
    return false;
  }
  const int64_t total = got + tail;
  out.resize(static_cast<size_t>(total) * kQVAudioClipChannels);
  for (int64_t i = 0; i < total; ++i) {
    if (outChannels == 2) {
      out[2 * i] = converted[2 * i];
      out[2 * i + 1] = converted[2 * i + 1];
    } else {
      out[2 * i] = out[2 * i + 1] = converted[i];
    }
  }
  return true;
}
