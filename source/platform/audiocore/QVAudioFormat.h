// The one format of the audio library's clips: 44100 sample frames per second, two
// interleaved channels of signed 16-bit samples.
#pragma once

#include <cstdint>

constexpr int kQVAudioClipSampleRate = 44100;
constexpr int kQVAudioClipChannels = 2;
constexpr int kQVAudioClipBitsPerSample = 16;
constexpr int kQVAudioClipFrameBytes = kQVAudioClipChannels * kQVAudioClipBitsPerSample / 8;
