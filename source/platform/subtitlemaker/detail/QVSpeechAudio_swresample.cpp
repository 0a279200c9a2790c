/*
 * Turns the clip's stereo frames into the recogniser's mono samples through a libswresample
 * context. Create sets the context up, Convert mixes each window and hands it to Run, and Flush
 * calls Run without input to drain the filter. The context carries filter history from call to
 * call, so windows must come in order and Flush last.
 */
#include "detail/QVSpeechAudio.h"

#include "QVAudioFormat.h"

#include "QVFFmpegHolders.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

std::string AVError(int code) { return "libswresample: " + QVAVErrorText(code); }

}  // namespace

struct QVSpeechResampler::State {
  QVSwrContextPtr swr;
  std::vector<int16_t> mono;

  // Converts `frames` mono samples (none: the filter's tail) into `speech`.
  bool Run(const int16_t* samples, int frames, std::vector<int16_t>& speech,
           std::string& reason) {
    // An upper bound that counts the samples the filter still holds, so it can exceed what this
    // window alone would give.
    const int capacity = swr_get_out_samples(swr.get(), frames);
    if (capacity < 0) {
      reason = AVError(capacity);
      return false;
    }
    // The spare sample keeps the buffer non-empty, with a valid pointer, even when the bound is 0.
    speech.resize(static_cast<size_t>(capacity) + 1);
    auto* out = reinterpret_cast<uint8_t*>(speech.data());
    const auto* in = reinterpret_cast<const uint8_t*>(samples);
    // A null input with a count of 0 tells libswresample that the sound has ended.
    const int got = swr_convert(swr.get(), &out, capacity + 1, samples ? &in : nullptr, frames);
    if (got < 0) {
      reason = AVError(got);
      return false;
    }
    speech.resize(static_cast<size_t>(got));
    return true;
  }
};

QVSpeechResampler::QVSpeechResampler(std::unique_ptr<State> state) : m_state(std::move(state)) {}

QVSpeechResampler::~QVSpeechResampler() = default;

std::unique_ptr<QVSpeechResampler> QVSpeechResampler::Create(std::string& reason) {
  AVChannelLayout layout;
  av_channel_layout_default(&layout, 1);
  SwrContext* raw = nullptr;
  int result = swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_S16, kQVSpeechSampleRate, &layout,
                                   AV_SAMPLE_FMT_S16, kQVAudioClipSampleRate, 0, nullptr);
  auto state = std::make_unique<State>();
  // Owned before the result is checked, so the failure return below frees it too.
  state->swr.reset(raw);
  av_channel_layout_uninit(&layout);
  if (result < 0 || (result = swr_init(state->swr.get())) < 0) {
    reason = AVError(result);
    return nullptr;
  }
  return std::unique_ptr<QVSpeechResampler>(new QVSpeechResampler(std::move(state)));
}

bool QVSpeechResampler::Convert(const int16_t* stereoFrames, int64_t frames,
                                std::vector<int16_t>& speech, std::string& reason) {
  speech.clear();
  // Run takes a null pointer for the end of the sound, and an empty mono buffer may have one.
  if (frames <= 0) return true;
  // Mixed here as the mean of the two channels: the resampler's own down-mix adds them at
  // 0.7 each, which clips a mono recording the audio library has doubled.
  std::vector<int16_t>& mono = m_state->mono;
  mono.resize(static_cast<size_t>(frames));
  for (int64_t i = 0; i < frames; ++i) {
    // The sum is an int, so 32767 + 32767 = 65534 does not overflow, and its half fits 16 bits
    // again.
    mono[i] = static_cast<int16_t>((stereoFrames[2 * i] + stereoFrames[2 * i + 1]) / 2);
  }
  return m_state->Run(mono.data(), static_cast<int>(frames), speech, reason);
}

bool QVSpeechResampler::Flush(std::vector<int16_t>& speech, std::string& reason) {
  return m_state->Run(nullptr, 0, speech, reason);
}
