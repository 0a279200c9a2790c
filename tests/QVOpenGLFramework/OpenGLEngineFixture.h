// An engine on a small test window, with logging on and the error-check switch reset
// between tests, for the OpenGL library's tests.
#pragma once

#include "OpenGLTestSupport.h"
#include "QVOpenGLExtensionsManager.h"
#include "QVOpenGLUtils.h"
#include "WQVOpenGLEngine.h"

#include "QVRendererInitializationParams.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qvtest {

inline const bool kErrorCheckResetRegistered =
    (AddStateReset([] { gQVOpenGLErrorCheck = false; }), true);

class OpenGLEngineTest : public OpenGLTest {
 protected:
  static constexpr int kWidth = 16;
  static constexpr int kHeight = 12;

  void SetUp() override {
    OpenGLTest::SetUp();
    window = CreateGLTestWindow(kWidth, kHeight);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override { engine.reset(); }

  WQVOpenGLEngine& Engine() {
    if (!engine) {
      engine.reset(static_cast<WQVOpenGLEngine*>(GetOpenGLEngine()));
      engine->Initialize(window, kWidth, kHeight);
    }
    return *engine;
  }
  QVOpenGLExtensionsManager& Extensions() { return *Engine().GetExtensionsManager(); }

  // The renderer's way: the dimension right before each mode.
  void EnterModes(const std::vector<QVRenderingMode>& modes, int width = kWidth,
                  int height = kHeight) {
    for (const QVRenderingMode mode : modes) {
      Engine().SetOutputDimension(width, height);
      Engine().SetRenderingMode(mode, params);
    }
  }

  // A black frame with one green pixel at (3, 1), read back.
  const uint8_t* DrawMarkedFrame() {
    ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
    FillPixel(3, 1, 0.0f, 1.0f, 0.0f, 1.0f);
    glFlush();
    Engine().PostRendering();
    return Engine().GetRenderedFrame();
  }

  static void ExpectMarkedFrame(const uint8_t* frame) {
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(PixelAt(frame, kWidth, 3, 1), (BGRA{0, 255, 0, 255}));
    EXPECT_EQ(CountOtherPixels(frame, kWidth, kHeight, BGRA{0, 0, 0, 255}), 1);
  }

  HWND window = nullptr;
  QVRendererInitializationParams params;
  std::unique_ptr<WQVOpenGLEngine> engine;
};

}  // namespace qvtest
