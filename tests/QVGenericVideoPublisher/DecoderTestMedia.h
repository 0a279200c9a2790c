// Media for the decoder tests, written by the project's own writers at 160 × 90: MP4 files
// and recording folders whose frame i carries its number i in painted bars.
#pragma once

#include "IQVMediaDecoder.h"

#include "TempFiles.h"

#include <filesystem>
#include <string>

class IQVGenericVideoDecoder;

namespace qvtest {

constexpr int kFrameWidth = 160;
constexpr int kFrameHeight = 90;
constexpr int kFrameBytes24 = kFrameWidth * kFrameHeight * 3;
constexpr auto kDecoderMode = static_cast<IQVMediaDecoder::QVMediaDecoderMode>(2);

// An MP4 of `frames` numbered frames at 10 frames a second (frame i at i / 10 s), with
// `audioSeconds` of stereo 44.1 kHz AAC when above 0.
void WriteTenFPSMP4(const std::filesystem::path& file, int frames, double audioSeconds = 0.0);
// A recording folder: "SubRecordingVideo.mp4" as above (no sound inside), two mouse
// states at 0.1 s and 0.4 s, two control-key states, and "SubAudioData.wav" with
// `wavBytes` when not empty.
void WriteRecording(const std::filesystem::path& folder, int frames,
                    const std::string& wavBytes = std::string());

// The painted number of the frame the decoder gives for the time (24-bit frames); -1 when
// the read fails or no number is painted.
int FrameNumberAt(IQVGenericVideoDecoder& decoder, double seconds);

}  // namespace qvtest
