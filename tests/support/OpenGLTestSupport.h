// Shared pieces of the OpenGL tests (the WGL layer's and the OpenGL library's): a window of
// a given client size, the log as text, drawing marks with exact pixels and reading pixels
// of a frame that holds blue, green, red, alpha with the bottom row first. Header-only, so
// only the test programs that link the WGL layer use it.
#pragma once

#include "QVLogger.h"
#include "QVWGLOpenGL.h"
#include "QVWGLTesting.h"
#include "TestEnvironment.h"
#include "windows.h"
#include "wingdi.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace qvtest {

// The key of the error the OpenGL layer raises.
inline constexpr const char* kOpenGLErrorKey = "kQVTNOpenGLError";

// Every test starts with the WGL layer's tables empty and its switches off.
inline const bool kWGLResetRegistered = (AddStateReset([] { QVWGLResetForTesting(); }), true);

inline HWND CreateGLTestWindow(int width, int height) {
  static const char16_t kClass[] = u"QVOpenGLTestWindow";
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(WNDCLASSEXW);
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = kClass;
  RegisterClassExW(&windowClass);  // already registered in this test: fine
  return CreateWindowExW(0, kClass, u"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                         nullptr, nullptr);
}

inline std::string ReadLog() {
  std::ifstream file(gQVLogger.GetLogFilePath().GetUTF8String());
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The first format the table offers for a window, double-buffered, with a depth buffer.
inline int DoubleBufferedWindowFormat(HDC dc) {
  PIXELFORMATDESCRIPTOR request{};
  request.nSize = sizeof(request);
  request.nVersion = 1;
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  request.iPixelType = PFD_TYPE_RGBA;
  request.cColorBits = 32;
  request.cDepthBits = 24;
  return ChoosePixelFormat(dc, &request);
}

// Fills one pixel (x from the left, y from the bottom) of the current draw target.
inline void FillPixel(int x, int y, float red, float green, float blue, float alpha) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, 1, 1);
  glClearColor(red, green, blue, alpha);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

inline void ClearTo(float red, float green, float blue, float alpha) {
  glClearColor(red, green, blue, alpha);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

using BGRA = std::array<int, 4>;

// The pixel at (x, y), y counted from the bottom, of a bottom-row-first BGRA frame.
inline BGRA PixelAt(const uint8_t* frame, int width, int x, int y) {
  const uint8_t* p = frame + (static_cast<size_t>(y) * width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// How many pixels of the frame differ from `expected`.
inline int CountOtherPixels(const uint8_t* frame, int width, int height, const BGRA& expected) {
  int other = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (PixelAt(frame, width, x, y) != expected) {
        ++other;
      }
    }
  }
  return other;
}

// Logging on, into the test's own log file.
class OpenGLTest : public ::testing::Test {
 protected:
  void SetUp() override { gQVLogger.LogEnableAtRuntime(true); }
  static bool LogHas(const std::string& text) {
    return ReadLog().find(text) != std::string::npos;
  }
};

}  // namespace qvtest
