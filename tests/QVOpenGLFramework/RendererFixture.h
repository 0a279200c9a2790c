// A renderer drawing off screen at 320×240 on a test window, logging into the test's log,
// with helpers for textured quads and read-back frames.
#pragma once

#include "OpenGLTestSupport.h"
#include "IQVRenderEngine.h"
#include "QVOpenGLExtensionsManager.h"
#include "QVOpenGLRenderer.h"
#include "QVOpenGLUtils.h"

#include "QVPrimitiveRenderModel.h"
#include "QVRendererInitializationParams.h"
#include "QVRendererParams.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qvtest {

inline const BGRA kOpaqueBlack{0, 0, 0, 255};
inline const BGRA kOpaqueWhite{255, 255, 255, 255};
inline const BGRA kOpaqueRed{0, 0, 255, 255};
inline const BGRA kOpaqueGreen{0, 255, 0, 255};

inline const bool kRendererErrorCheckResetRegistered =
    (AddStateReset([] { gQVOpenGLErrorCheck = false; }), true);
inline const bool kRendererFastPathsResetRegistered =
    (AddStateReset([] { gQVOpenGLFastPaths = true; }), true);

class RendererTest : public OpenGLTest {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  void SetUp() override {
    OpenGLTest::SetUp();
    window = CreateGLTestWindow(kWidth, kHeight);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override { renderer.reset(); }

  // Initialized, off screen, camera set and the frame cleared to black.
  QVOpenGLRenderer& Start(const QVRendererInitializationParams& settings = {}) {
    renderer = std::make_unique<QVOpenGLRenderer>();
    renderer->Initialize(window, kWidth, kHeight, settings);
    renderer->SetOutputDimension(kWidth, kHeight);
    renderer->SetRenderingMode(kOffScreenRenderingMode);
    renderer->SetViewport(0, 0, kWidth, kHeight);
    renderer->SetPerspective(kWidth, kHeight);
    renderer->PreRender();
    return *renderer;
  }

  const uint8_t* Finish() {
    renderer->PostRender();
    return renderer->GetRenderedFrame();
  }

  // The modelview stack's depth.
  static int MatrixDepth() {
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    return depth;
  }

  // A quad of the plane z = 0 from (left, bottom) to (right, top), in output pixels from the
  // centre.
  static QVRenderObject3D Quad(float left, float bottom, float right, float top,
                               const QVColor4f& color = {1.0f, 1.0f, 1.0f, 1.0f}) {
    QVTexturedQuad3D quad(QVQuad3D({left, bottom, 0.0f}, {right, bottom, 0.0f},
                                   {right, top, 0.0f}, {left, top, 0.0f}));
    QVTransform transform;
    transform.SetColor(color);
    return QVRenderObject3D(quad, transform);
  }

  static QVRenderObject3D FullFrame(const QVColor4f& color = {1.0f, 1.0f, 1.0f, 1.0f}) {
    return Quad(-kWidth / 2.0f, -kHeight / 2.0f, kWidth / 2.0f, kHeight / 2.0f, color);
  }

  // Draws the objects with the given switches.
  void Draw(const std::vector<QVRenderObject3D>& objects, uint32_t flags = 0) {
    QVPrimitiveRenderModel model;
    model.GetRenderObjectVector() = objects;
    QVRendererParams params;
    params.m_flags = flags;
    renderer->Render(model, params);
  }

  // Non-PBO load options of a small test picture with nearest-pixel filtering.
  static QVLoadTextureParams PlainParams(QVPixelFormatEnum format) {
    QVLoadTextureParams params;
    params.m_isPBORequired = false;
    params.m_isLinearFilterRequired = false;
    params.m_pixelFormat = format;
    return params;
  }

  HWND window = nullptr;
  std::unique_ptr<QVOpenGLRenderer> renderer;
};

}  // namespace qvtest
