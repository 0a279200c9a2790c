// The engine on a driver without frame-buffer objects: Mesa hides the two extensions, and
// the WGL layer then gives no entry points for them, as such a driver would.
#include "OpenGLEngineFixture.h"

#include "ExpectKey.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Mesa reads the variable once, at its first context in the process; this runs before
// main, so before any test makes one.
const bool kDriverProfile =
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_framebuffer_object -GL_EXT_framebuffer_multisample",
           1) == 0;

using qvtest::OpenGLEngineTest;

TEST_F(OpenGLEngineTest, DriverWithoutFrameBuffersDisablesEveryExtension) {
  ASSERT_TRUE(kDriverProfile);
  EnterModes({kScreenRenderingMode});
  EXPECT_FALSE(QVOpenGLExtensionsManager::IsExtensionSupported("GL_EXT_framebuffer_object"));
  EXPECT_EQ(Extensions().m_supportedExtensions & (kFBO | kNPOT | kPBO | kAF | kMultitexture | kMSAA),
            0u);
  EXPECT_TRUE(LogHas("\tNo FBO. All OpenGL extensions are disabled.\n"));
  EXPECT_EQ(wglGetProcAddress("glGenFramebuffersEXT"), nullptr);
}

TEST_F(OpenGLEngineTest, AutomaticSettingFallsBackToTheBitmapPath) {
  EnterModes({kScreenRenderingMode, kOffScreenRenderingMode});
  EXPECT_NE(Engine().GetDeviceContext(), nullptr);
  ExpectMarkedFrame(DrawMarkedFrame());
}

TEST_F(OpenGLEngineTest, FrameBuffersForcedOnFailTheOffScreenChange) {
  params.m_frameBufferObjects = "on";
  EnterModes({kScreenRenderingMode});
  EXPECT_TRUE(Extensions().Has(kFBO)) << "forced on by the setting";
  QV_EXPECT_KEY(EnterModes({kOffScreenRenderingMode}), "kQVTNOpenGLError");
  EXPECT_TRUE(LogHas("WQVOpenGLExtensionsManager::InitializeFBO, wglGetProcAddress( "
                     "\"glGenFramebuffersEXT\" ) returned NULL.\n"));
  EXPECT_TRUE(LogHas("WQVOpenGLEngine::InitializeOffScreenRenderingContext, InitializeFBO "
                     "failed.\n"));
  EXPECT_EQ(Engine().GetRenderingMode(), kNullRenderingMode);
}

}  // namespace
