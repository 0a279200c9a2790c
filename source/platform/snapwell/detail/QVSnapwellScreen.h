// The screen the recorder films and how it fits into the video: the picture of the
// foreground window when that window provides one (QVWin32WindowPicture.h), otherwise a
// moving test pattern; scaled to fit the video keeping its aspect ratio, centred on black.
// Compose may run on several threads at once (the recording thread and a chapter mark).
#pragma once

#include <cstdint>
#include <vector>

namespace snapwell {

// Where the screen lands in the video.
struct Fit {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  float scale = 1.0f;
};

// A screen larger than the video in either direction is scaled by
// min(videoWidth / screenWidth, videoHeight / screenHeight) in single precision and the
// scaled size truncated, as the recording controller computes its capture size; a screen
// that fits keeps its size. Either way it is centred.
Fit FitScreen(int screenWidth, int screenHeight, int videoWidth, int videoHeight);

class Screen {
 public:
  Screen(int screenWidth, int screenHeight, int videoWidth, int videoHeight);

  int VideoWidth() const { return m_videoWidth; }
  int VideoHeight() const { return m_videoHeight; }
  // Frame `frameNumber` as the video shows it: blue-green-red-alpha, top row first.
  // `screen` is scratch room of the caller's. False when scaling fails.
  bool Compose(uint64_t frameNumber, std::vector<uint8_t>* screen,
               std::vector<uint8_t>* video) const;
  // A screen position (clamped to the screen) in video pixels.
  void MapPointer(int screenX, int screenY, int* videoX, int* videoY) const;
  int ScreenWidth() const { return m_screenWidth; }
  int ScreenHeight() const { return m_screenHeight; }

 private:
  void DrawTestPattern(uint64_t frameNumber, std::vector<uint8_t>* screen) const;

  int m_screenWidth;
  int m_screenHeight;
  int m_videoWidth;
  int m_videoHeight;
  Fit m_fit;
};

}  // namespace snapwell
