// The extensions manager on llvmpipe: detection from the settings, the whole-token
// extension test, the pixel-buffer pool, the frame-buffer objects and texture units.
#include "OpenGLEngineFixture.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "QVTexture2D.h"
#include "QVWGLTesting.h"
#include "WQVOpenGLExtensionsManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using qvtest::OpenGLEngineTest;

using qvtest::kOpenGLErrorKey;
// The flags the driver is expected to offer when no setting turns them off. It serves both as the
// expected value and as a mask, which keeps flags outside the set, such as kMSAA, from affecting
// the comparisons.
constexpr uint32_t kDriverFeatures = kFBO | kNPOT | kPBO | kAF | kMultitexture;

// Asks the driver directly, to compare with what the manager recorded. It needs a current context;
// a query that GL rejects leaves the 0.
GLint DriverInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

TEST_F(OpenGLEngineTest, DetectsWhatTheDriverOffers) {
  EnterModes({kScreenRenderingMode});
  EXPECT_EQ(Extensions().m_supportedExtensions & kDriverFeatures, kDriverFeatures);
  EXPECT_FALSE(Extensions().Has(kTextureBorders));
  EXPECT_EQ(Extensions().m_maxAnisotropyLevel, DriverInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT));
  // 1 is also the value for filtering that is off, so equality with the driver alone would not
  // show that it was detected. The texture units are checked the same way.
  EXPECT_GT(Extensions().m_maxAnisotropyLevel, 1);
  EXPECT_EQ(Extensions().m_maxTextureUnits, DriverInteger(GL_MAX_TEXTURE_UNITS_ARB));
  EXPECT_GT(Extensions().m_maxTextureUnits, 1);
  EXPECT_TRUE(LogHas("\tFBO:1\n\tPBO:1\n\tAF:1\n\tMax AF Level:" +
                     std::to_string(Extensions().m_maxAnisotropyLevel) + "\n"));
  EXPECT_FALSE(LogHas("No FBO"));
}

// A case changes the params, then names the exact flags that must remain and a piece of the log.
// An excerpt with several lines also fixes their order.
struct SettingsCase {
  const char* name;
  void (*configure)(QVRendererInitializationParams&);
  uint32_t expectedSet;    // of kDriverFeatures and the three setting flags
  const char* logExcerpt;
};
QV_PRINT_CASE_NAME(SettingsCase)

const SettingsCase kSettingsCases[] = {
    {"force_disable",
     [](QVRendererInitializationParams& p) { p.m_forceDisableExtensions = true; }, 0,
     "\tNo FBO. All OpenGL extensions are disabled.\n\tNPOT:0\n\tFBO:0\n\tPBO:0\n\tAF:0\n"
     "\tMax AF Level:1\n\tMultitexture:0\n\tMax Texture Units:1\n"},
    {"fbo_off", [](QVRendererInitializationParams& p) { p.m_frameBufferObjects = "off"; }, 0,
     "\tNo FBO. All OpenGL extensions are disabled."},
    {"fbo_is_case_sensitive",
     [](QVRendererInitializationParams& p) { p.m_frameBufferObjects = "OFF"; }, kDriverFeatures,
     "\tFBO:1"},
    {"npot_off", [](QVRendererInitializationParams& p) { p.m_npotTextures = "off"; },
     kDriverFeatures & ~kNPOT, "\tNPOT:0"},
    {"pbo_off", [](QVRendererInitializationParams& p) { p.m_pixelBufferObjects = "off"; },
     kDriverFeatures & ~kPBO, "\tPBO:0"},
    {"af_off", [](QVRendererInitializationParams& p) { p.m_anisotropicFiltering = "off"; },
     kDriverFeatures & ~kAF, "\tAF:0\n\tMax AF Level:1\n"},
    {"multitexture_off", [](QVRendererInitializationParams& p) { p.m_multitexturing = "off"; },
     kDriverFeatures & ~kMultitexture, "\tMultitexture:0\n\tMax Texture Units:1\n"},
    {"three_flags",
     [](QVRendererInitializationParams& p) {
       // These flags come straight from the settings and add to the driver's features instead of
       // replacing them.
       p.m_textureBordersEnabled = p.m_stageMipmapEnabled = p.m_publishMipmapEnabled = true;
     },
     kDriverFeatures | kTextureBorders | kStageMipMap | kPublishMipMap,
     "\tkTextureBorders:1\n\tkStageMipMap:1\n\tkPublishMipMap:1\n"},
    {"flags_survive_force_disable",
     [](QVRendererInitializationParams& p) {
       // Force-disable clears what the driver offers, not what the settings ask for, so
       // kStageMipMap is the only masked flag left.
       p.m_forceDisableExtensions = p.m_stageMipmapEnabled = true;
     },
     kStageMipMap, "\tkStageMipMap:1"},
};

class DetectionSettingsTest : public OpenGLEngineTest,
                              public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(DetectionSettingsTest, SettingsShapeTheFlags) {
  GetParam().configure(params);
  EnterModes({kScreenRenderingMode});
  // Covers the flags in expectedSet and no others. With "npot_off", for example, the result must
  // be kFBO, kPBO, kAF and kMultitexture without kNPOT.
  const uint32_t mask = kDriverFeatures | kTextureBorders | kStageMipMap | kPublishMipMap;
  EXPECT_EQ(Extensions().m_supportedExtensions & mask, GetParam().expectedSet);
  // A feature that is off must also drop its limit to 1, so code that reads only the limit stays
  // within what is enabled.
  if (!(GetParam().expectedSet & kAF)) {
    EXPECT_EQ(Extensions().m_maxAnisotropyLevel, 1);
  }
  if (!(GetParam().expectedSet & kMultitexture)) {
    EXPECT_EQ(Extensions().m_maxTextureUnits, 1);
  }
  EXPECT_TRUE(LogHas(GetParam().logExcerpt));
}

INSTANTIATE_TEST_SUITE_P(Cases, DetectionSettingsTest, ::testing::ValuesIn(kSettingsCases),
                         qvtest::CaseName());

// Entering the same mode again runs detection again. The flags must be built afresh: adding to the
// old ones would keep kNPOT after its setting went off.
TEST_F(OpenGLEngineTest, RedetectionClearsWhatASettingNowTurnsOff) {
  EnterModes({kScreenRenderingMode});
  ASSERT_TRUE(Extensions().Has(kNPOT));
  params.m_npotTextures = "off";
  EnterModes({kScreenRenderingMode});
  EXPECT_FALSE(Extensions().Has(kNPOT));
  EXPECT_TRUE(Extensions().Has(kFBO));
}

// The driver's extension string is a list separated by spaces, so a plain substring search would
// wrongly accept "GL_EXT_framebuffer", the start of a longer name, or two neighbouring names
// joined by a space. Empty and null names must answer false.
struct ExtensionNameCase {
  const char* name;
  const char* extension;
  bool supported;
};
QV_PRINT_CASE_NAME(ExtensionNameCase)

const ExtensionNameCase kExtensionNameCases[] = {
    {"whole_token", "GL_EXT_framebuffer_object", true},
    {"prefix_of_a_token", "GL_EXT_framebuffer", false},
    {"inside_a_token", "framebuffer_object", false},
    {"with_a_space", "GL_EXT_framebuffer_object GL_ARB_multitexture", false},
    {"trailing_space", "GL_ARB_multitexture ", false},
    {"empty", "", false},
    {"null", nullptr, false},
    {"unknown", "GL_QV_nothing", false},
};

class ExtensionNameTest : public OpenGLEngineTest,
                          public ::testing::WithParamInterface<ExtensionNameCase> {};

TEST_P(ExtensionNameTest, MatchesWholeTokensOnly) {
  // The extension string can only be read with a current context, so a mode has to be entered
  // first.
  EnterModes({kScreenRenderingMode});
  EXPECT_EQ(QVOpenGLExtensionsManager::IsExtensionSupported(GetParam().extension),
            GetParam().supported);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtensionNameTest, ::testing::ValuesIn(kExtensionNameCases),
                         qvtest::CaseName());

// Engine() is not called, so no context is current and there is no extension string to search. The
// recorder has to exist before the call to catch the assertion.
TEST_F(OpenGLEngineTest, ExtensionTestWithoutAContextReportsAndAnswersNo) {
  qvtest::AssertRecorder asserts;
  EXPECT_FALSE(QVOpenGLExtensionsManager::IsExtensionSupported("GL_ARB_multitexture"));
  EXPECT_TRUE(asserts.Saw("!extensions"));
}

// Fills in only the name, size and format. No GL texture is created, so names such as 7 and 8 are
// just keys for the pool.
QVTexture2D Texture(uint32_t name, int width, int height, QVPixelFormatEnum format) {
  QVTexture2D texture;
  texture.m_textureName = name;
  texture.m_width = width;
  texture.m_height = height;
  texture.m_loadParams.m_pixelFormat = format;
  return texture;
}

// The pool is keyed by texture name. With false GetPBOForTexture only looks up and gives 0 for an
// unknown texture; with true it creates the buffer once and returns the same one from then on.
TEST_F(OpenGLEngineTest, PixelBufferPoolGivesOneBufferPerTexture) {
  EnterModes({kScreenRenderingMode});
  QVOpenGLExtensionsManager& manager = Extensions();
  QVTexture2D texture = Texture(7, 4, 2, kQVPixelFormatBGRA);
  EXPECT_EQ(manager.GetPBOForTexture(texture, false), 0u);
  const unsigned buffer = manager.GetPBOForTexture(texture, true);
  ASSERT_NE(buffer, 0u);
  EXPECT_EQ(manager.GetPBOForTexture(texture, true), buffer);
  QVTexture2D resized = Texture(7, 99, 99, kQVPixelFormatBGRA);
  EXPECT_EQ(manager.GetPBOForTexture(resized, false), buffer) << "kept with its first size";
  // Without a pixel format there are 0 bytes per pixel and so no size to allocate. The failure
  // must come before the texture is recorded, or a later lookup would find a useless entry.
  QVTexture2D unformatted = Texture(8, 4, 2, kQVPixelFormatNone);
  QV_EXPECT_KEY(manager.GetPBOForTexture(unformatted, true), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas("WQVOpenGLExtensionsManager::GetPBOForTexture, numBytesPerPixel = 0\n"));
  EXPECT_EQ(manager.GetPBOForTexture(unformatted, false), 0u) << "nothing recorded";

  // Upload through the buffer into a texture and read it back.
  uint8_t* memory = static_cast<uint8_t*>(manager.GetMappedPBOBuffer(buffer, 4, 2));
  ASSERT_NE(memory, nullptr);
  // 4 x 2 pixels of 4 bytes each make 32 bytes, the whole mapped range.
  for (int i = 0; i < 4 * 2 * 4; ++i) {
    memory[i] = static_cast<uint8_t>(i);
  }
  // GL may not read from a buffer while it is mapped, so this has to come before the upload.
  manager.UnmapPBOBuffer();
  GLuint glTexture = 0;
  glGenTextures(1, &glTexture);
  glBindTexture(GL_TEXTURE_2D, glTexture);
  // The buffer is still bound after the unmap, so the null pointer is offset 0 into it and the
  // texture is filled from the buffer.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 2, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  // While a buffer is bound, GL takes the pointer as an offset into it, so it must be unbound
  // before uploading from ordinary memory such as the array below.
  manager.SetDefaultUnpackBuffer();
  uint8_t empty[32] = {};
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 2, GL_BGRA, GL_UNSIGNED_BYTE, empty);
  EXPECT_EQ(DriverInteger(GL_PIXEL_UNPACK_BUFFER_BINDING), 0);
  manager.GetMappedPBOBuffer(buffer, 4, 2);
  manager.UnmapPBOBuffer();
  EXPECT_EQ(DriverInteger(GL_PIXEL_UNPACK_BUFFER_BINDING), static_cast<GLint>(buffer))
      << "the buffer stays bound for the upload";
  glDeleteTextures(1, &glTexture);
  manager.SetDefaultUnpackBuffer();

  unsigned list[] = {buffer};
  manager.DeletePixelBufferObjects(1, list);
  EXPECT_EQ(manager.GetPBOForTexture(texture, false), 0u);
  // The first deletion removed the entry, so deleting the same buffer again is reported as an
  // error and not ignored. A null list is refused too.
  QV_EXPECT_KEY(manager.DeletePixelBufferObjects(1, list), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas("WQVOpenGLExtensionsManager::DeletePixelBufferObjects, PBO was not present "
                     "in the map.\n"));
  QV_EXPECT_KEY(manager.DeletePixelBufferObjects(1, nullptr), kOpenGLErrorKey);
}

TEST_F(OpenGLEngineTest, PoolWithoutEntryPointsFailsToAllocate) {
  // Entry points are loaded during the mode change, so the function must be hidden before it.
  QVWGLHideProcAddressForTesting("glMapBufferARB");
  EnterModes({kScreenRenderingMode});
  EXPECT_FALSE(Extensions().Has(kPBO));
  EXPECT_TRUE(LogHas("WQVOpenGLExtensionsManager::InitializePBO, wglGetProcAddress( "
                     "\"glMapBufferARB\" ) returned NULL.\n"));
  // Buffer 1 was never created; the missing entry points are noticed before the name matters.
  QV_EXPECT_KEY(Extensions().GetMappedPBOBuffer(1, 4, 2), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas("WQVOpenGLExtensionsManager::GetMappedPBOBuffer, m_glBindBufferARB || "
                     "m_glBufferDataARB || m_glMapBufferARB is NULL.\n"));
}

TEST_F(OpenGLEngineTest, OffScreenDrawsIntoTheMultisampledFrameBuffer) {
  EnterModes({kScreenRenderingMode, kOffScreenRenderingMode});
  EXPECT_TRUE(LogHas("\tOpenGL FBO Max Samples:" + std::to_string(DriverInteger(GL_MAX_SAMPLES)) +
                     "\n"));
  const GLint drawing = DriverInteger(GL_DRAW_FRAMEBUFFER_BINDING);
  ASSERT_NE(drawing, 0);
  EXPECT_EQ(DriverInteger(GL_SAMPLES), DriverInteger(GL_MAX_SAMPLES));
  // Reading back has to move the framebuffer bindings, so the drawing one must be restored, or the
  // next frame would be drawn into the wrong target.
  Engine().GetRenderedFrame();
  EXPECT_EQ(DriverInteger(GL_DRAW_FRAMEBUFFER_BINDING), drawing) << "bound again after reading";
  Extensions().CleanUp();
  EXPECT_EQ(DriverInteger(GL_FRAMEBUFFER_BINDING), 0);
  // The test loads this entry point itself to ask the driver whether the name is still a
  // framebuffer; a binding of 0 alone would not prove that it was deleted.
  const auto isFramebuffer =
      reinterpret_cast<PFNGLISFRAMEBUFFEREXTPROC>(wglGetProcAddress("glIsFramebufferEXT"));
  ASSERT_NE(isFramebuffer, nullptr);
  EXPECT_FALSE(isFramebuffer(static_cast<GLuint>(drawing)));
}

// The screen change succeeds, since the frame-buffer entry points are required only when going off
// screen; that is where the missing one raises.
TEST_F(OpenGLEngineTest, MissingBlitEntryPointFailsTheOffScreenChange) {
  QVWGLHideProcAddressForTesting("glBlitFramebufferEXT");
  EnterModes({kScreenRenderingMode});
  QV_EXPECT_KEY(EnterModes({kOffScreenRenderingMode}), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas("WQVOpenGLExtensionsManager::InitializeFBO, wglGetProcAddress( "
                     "\"glBlitFramebufferEXT\" ) returned NULL.\n"));
  EXPECT_TRUE(LogHas("WQVOpenGLEngine::InitializeOffScreenRenderingContext, InitializeFBO "
                     "failed.\n"));
}

TEST_F(OpenGLEngineTest, TextureUnitsSwitchThroughTheLoadedEntryPoints) {
  EnterModes({kScreenRenderingMode});
  // Different units, 2 and 1, show that the server and client selections are separate states and
  // that neither call changes the other's.
  Extensions().SetActiveTexture(GL_TEXTURE0_ARB + 2);
  Extensions().SetClientActiveTexture(GL_TEXTURE0_ARB + 1);
  EXPECT_EQ(DriverInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
  EXPECT_EQ(DriverInteger(GL_CLIENT_ACTIVE_TEXTURE), GL_TEXTURE1);
}

// With the setting off the entry points stay null, and even selecting unit 0, the default one,
// raises. Callers therefore have to test kMultitexture before switching units.
TEST_F(OpenGLEngineTest, TextureUnitsFailWhenMultitexturingWasNeverLoaded) {
  params.m_multitexturing = "off";
  EnterModes({kScreenRenderingMode});
  QV_EXPECT_KEY(Extensions().SetActiveTexture(GL_TEXTURE0_ARB), kOpenGLErrorKey);
  QV_EXPECT_KEY(Extensions().SetClientActiveTexture(GL_TEXTURE0_ARB), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas("WQVOpenGLExtensionsManager::SetActiveTexture, m_glActiveTextureARB is "
                     "NULL.\n"));
}

}  // namespace
