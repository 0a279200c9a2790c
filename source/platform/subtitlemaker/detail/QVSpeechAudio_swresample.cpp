#include "detail/QVSpeechAudio.h"

#include "QVAudioFormat.h"

#include "QVFFmpegHolders.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

std::string AVError(int code) { return "libswresample: " + QVAVErrorText(code); }

}  // namespace

bool QVToSpeechSamples(const std::vector<int16_t>& stereoFrames, std::vector<int16_t>& speech,
                       std::string& reason) {
  speech.clear();
  const int64_t frames = static_cast<int64_t>(stereoFrames.size()) / kQVAudioClipChannels;
  if (frames == 0) return true;
  // Mixed here as the mean of the two channels: the resampler's own down-mix adds them at
  // 0.7 each, which clips a mono recording the audio library has doubled.
  std::vector<int16_t> mono(static_cast<size_t>(frames));
  for (int64_t i = 0; i < frames; ++i) {
    mono[i] = static_cast<int16_t>((stereoFrames[2 * i] + stereoFrames[2 * i + 1]) / 2);
  }
  AVChannelLayout layout;
  av_channel_layout_default(&layout, 1);
  SwrContext* raw = nullptr;
  int result = swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_S16, kQVSpeechSampleRate, &layout,
                                   AV_SAMPLE_FMT_S16, kQVAudioClipSampleRate, 0, nullptr);
  QVSwrContextPtr swr(raw);
  av_channel_layout_uninit(&layout);
  if (result < 0 || (result = swr_init(swr.get())) < 0) {
    reason = AVError(result);
    return false;
  }
  const int64_t capacity =
      av_rescale_rnd(frames, kQVSpeechSampleRate, kQVAudioClipSampleRate, AV_ROUND_UP) + 256;
  speech.resize(static_cast<size_t>(capacity));
  auto* out = reinterpret_cast<uint8_t*>(speech.data());
  const auto* in = reinterpret_cast<const uint8_t*>(mono.data());
  const int got =
      swr_convert(swr.get(), &out, static_cast<int>(capacity), &in, static_cast<int>(frames));
  if (got < 0) {
    reason = AVError(got);
    return false;
  }
  uint8_t* tail = reinterpret_cast<uint8_t*>(speech.data() + got);
  const int flushed = swr_convert(swr.get(), &tail, static_cast<int>(capacity - got), nullptr, 0);
  if (flushed < 0) {
    reason = AVError(flushed);
    return false;
  }
  speech.resize(static_cast<size_t>(got + flushed));
  return true;
}
