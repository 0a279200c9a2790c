// What the camera encoder found out about a recording's frame rate. The core owns the record
// and clears it before each recording; the encoder only sets bits when it stops.
#pragma once

struct QVCaptureQuality {
  static constexpr int kBadAverageFps = 1;  // the average frame rate was too low
  static constexpr int kBadBlockFps = 2;    // a block of frames came too slowly
  static constexpr int kDroppedSamples = 4;

  int m_flags = 0;
};
