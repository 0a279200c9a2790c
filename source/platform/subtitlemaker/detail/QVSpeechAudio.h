// The sound the recognizer hears: 16 kHz mono 16-bit samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kQVSpeechSampleRate = 16000;
constexpr int kQVSpeechSamplesPerMS = kQVSpeechSampleRate / 1000;

// Mixes the audio library's clip frames (44100 Hz, interleaved stereo) to mono and
// resamples them to 16 kHz; false with the backend's reason.
bool QVToSpeechSamples(const std::vector<int16_t>& stereoFrames, std::vector<int16_t>& speech,
                       std::string& reason);
