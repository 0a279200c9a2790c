// The screen the recorder films and how it fits into the video. The pictures come from a
// screen source: the X display's screen when there is a display (QVSnapwellScreen_x11.cpp),
// else the synthetic screen (QVSnapwellScreen_synthetic.cpp); OpenScreenSource picks one.
// The screen is scaled to fit the video keeping its aspect ratio, centred on black.
// Compose may run on several threads at once (the recording thread and a chapter mark).
#pragma once

#include "detail/QVSnapwellInputScript.h"

#include <cstdint>
#include <memory>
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

// Where the screen's pictures, and the user's pointer and control key, come from.
class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  // The whole screen as it is now, for frame `frameNumber`, captured `captureNS100` after
  // the recording began: blue-green-red-alpha, top row first, at the size the source was
  // made for. False, with the reason logged, when there is none.
  // Safe to call from several threads at once.
  virtual bool Grab(uint64_t frameNumber, uint64_t captureNS100,
                    std::vector<uint8_t>* screen) = 0;
  // The user's pointer (screen pixels) and control key now; false when the source cannot
  // see them, and the input script stands in for them. Called by one thread.
  virtual bool ReadInput(InputState* input) = 0;
};

// The synthetic screen: the foreground window's picture when it provides one
// (QVWin32WindowPicture.h), otherwise a moving test pattern that carries its capture time
// (QVCaptureStamp.h). No input of its own.
std::unique_ptr<ScreenSource> MakeSyntheticScreenSource(int screenWidth, int screenHeight);
// The screen of the X display DISPLAY names. Null with `*noDisplay` true when DISPLAY is
// unset or does not open; null with `*noDisplay` false, the reason logged, when the display
// opens but its screen cannot be grabbed at this size.
std::unique_ptr<ScreenSource> OpenX11ScreenSource(int screenWidth, int screenHeight,
                                                  bool* noDisplay);
// The X display's screen when there is a display, else the synthetic screen; null (logged)
// when a display opens but cannot be filmed.
std::unique_ptr<ScreenSource> OpenScreenSource(int screenWidth, int screenHeight);

class Screen {
 public:
  Screen(std::unique_ptr<ScreenSource> source, int screenWidth, int screenHeight,
         int videoWidth, int videoHeight);

  int VideoWidth() const { return m_videoWidth; }
  int VideoHeight() const { return m_videoHeight; }
  // Frame `frameNumber`, grabbed now, `captureNS100` after the recording began, as the
  // video shows it: blue-green-red-alpha, top row first. `screen` is scratch room of the
  // caller's. False when the screen cannot be had (logged) or scaling fails.
  bool Compose(uint64_t frameNumber, uint64_t captureNS100, std::vector<uint8_t>* screen,
               std::vector<uint8_t>* video) const;
  // The user's pointer and control key as the source sees them; false when it cannot.
  bool ReadInput(InputState* input) const { return m_source->ReadInput(input); }
  // A screen position (clamped to the screen) in video pixels.
  void MapPointer(int screenX, int screenY, int* videoX, int* videoY) const;
  int ScreenWidth() const { return m_screenWidth; }
  int ScreenHeight() const { return m_screenHeight; }

 private:
  std::unique_ptr<ScreenSource> m_source;
  int m_screenWidth;
  int m_screenHeight;
  int m_videoWidth;
  int m_videoHeight;
  Fit m_fit;
};

}  // namespace snapwell
