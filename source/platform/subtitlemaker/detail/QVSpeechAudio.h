// The sound the recognizer hears: 16 kHz mono 16-bit samples, made from the audio library's
// clip frames a window at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kQVSpeechSampleRate = 16000;
constexpr int kQVSpeechSamplesPerMS = kQVSpeechSampleRate / 1000;

// Mixes clip frames (44100 Hz, interleaved stereo) to mono and resamples them to 16 kHz as
// they come: the windows given one after another give the samples one conversion of the
// whole sound would.
class QVSpeechResampler {
 public:
  // Null, with the backend's reason, when the resampler cannot be made.
  static std::unique_ptr<QVSpeechResampler> Create(std::string& reason);
  ~QVSpeechResampler();
  QVSpeechResampler(const QVSpeechResampler&) = delete;
  QVSpeechResampler& operator=(const QVSpeechResampler&) = delete;

  // Replaces `speech` with the samples the next `frames` frames give; false with the reason.
  bool Convert(const int16_t* stereoFrames, int64_t frames, std::vector<int16_t>& speech,
               std::string& reason);
  // Replaces `speech` with what the filter still holds once the sound has ended.
  bool Flush(std::vector<int16_t>& speech, std::string& reason);

 private:
  struct State;
  explicit QVSpeechResampler(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};
