// The OpenGL engine on llvmpipe: both modes, the state after every change, presenting,
// reading frames back on both off-screen paths, the pixel-format search and its driver
// profiles, the error check and every failure leaving as "kQVTNOpenGLError".
#include "OpenGLEngineFixture.h"

#include "ExpectKey.h"
#include "NamedCases.h"
#include "QVWGLTesting.h"
#include "QVWin32Testing.h"
#include "WQVOpenGLUtils.h"

#include <gtest/gtest.h>

#include <string>

#include <thread>

namespace {

using qvtest::BGRA;
using qvtest::OpenGLEngineTest;

using qvtest::kOpenGLErrorKey;

// Engine() builds and initializes the engine on its first call, and no mode is set here, so the
// checks describe an engine before any SetRenderingMode: no device context, no detected
// extensions, no WGL context. The bit width comes from the pointer size, so 8-byte pointers give
// "64-bit.".
TEST_F(OpenGLEngineTest, NewEngineLogsTheProductAndHoldsNoContext) {
  Engine();
  EXPECT_TRUE(LogHas("OpenGL Engine created for " +
                     GetWindowsProductName().GetUTF8String() + " " +
                     std::to_string(sizeof(void*) * 8) + "-bit."));
  EXPECT_EQ(Engine().GetRenderingMode(), kNullRenderingMode);
  EXPECT_EQ(Engine().GetDeviceContext(), nullptr);
  EXPECT_EQ(Extensions().m_supportedExtensions, 0u);
  EXPECT_EQ(QVWGLContextCountForTesting(), 0);
}

// The modes are entered in order and only the state after the last one is checked; the earlier
// ones are there to leave contexts and objects behind that the last change has to replace.
struct ModeCase {
  const char* name;
  std::vector<QVRenderingMode> modes;
};
QV_PRINT_CASE_NAME(ModeCase)

const ModeCase kModeCases[] = {
    {"screen", {kScreenRenderingMode}},
    {"off_screen_after_screen", {kScreenRenderingMode, kOffScreenRenderingMode}},
    {"off_screen_first", {kOffScreenRenderingMode}},
    {"screen_after_publishing",
     {kScreenRenderingMode, kOffScreenRenderingMode, kScreenRenderingMode}},
    {"screen_again", {kScreenRenderingMode, kScreenRenderingMode}},
};

class EngineModeTest : public OpenGLEngineTest, public ::testing::WithParamInterface<ModeCase> {};

// Whatever path leads to the mode, the GL state must come out the same, because drawing code
// relies on these values without setting them first.
TEST_P(EngineModeTest, ComesUpWithTheStateReset) {
  EnterModes(GetParam().modes);
  const QVRenderingMode mode = GetParam().modes.back();
  EXPECT_EQ(Engine().GetRenderingMode(), mode);
  EXPECT_NE(Engine().GetDeviceContext(), nullptr);
  // The glGet calls below query whatever context is current on this thread, so the engine has to
  // leave its own one current after the change.
  EXPECT_EQ(wglGetCurrentDC(), Engine().GetDeviceContext());
  EXPECT_TRUE(LogHas(std::string("\tSetRenderingMode:") + QVRenderingModeName(mode)));
  EXPECT_TRUE(LogHas("\tOpenGL Version:"));
  EXPECT_TRUE(LogHas("Compatibility Profile"));
  EXPECT_EQ(QVWGLContextCountForTesting(), 1) << "a change releases the previous contexts";

  GLint value = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &value);
  EXPECT_EQ(value, GL_LEQUAL);
  glGetIntegerv(GL_PACK_ALIGNMENT, &value);
  EXPECT_EQ(value, 1);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
  EXPECT_EQ(value, 1);
  // Starting at -1 keeps a query that writes nothing from passing as the expected opaque black (0,
  // 0, 0, 1).
  GLfloat color[4] = {-1, -1, -1, -1};
  glGetFloatv(GL_CURRENT_COLOR, color);
  EXPECT_EQ(color[0], 0.0f);
  EXPECT_EQ(color[1], 0.0f);
  EXPECT_EQ(color[2], 0.0f);
  EXPECT_EQ(color[3], 1.0f);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &value);
  EXPECT_EQ(value, GL_NICEST);
  // Multisampling depends on the settings, the driver and the path taken, so the enable is checked
  // only where the manager reports the flag.
  if (Extensions().Has(kMSAA)) {
    EXPECT_TRUE(glIsEnabled(GL_MULTISAMPLE));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineModeTest, ::testing::ValuesIn(kModeCases),
                         qvtest::CaseName());

// The setting goes into m_frameBufferObjects before the first change; framebufferPath says whether
// a frame-buffer object must then be bound for drawing. With "auto" the order of the modes
// decides: off screen after screen uses one, off screen first does not.
struct ReadBackCase {
  const char* name;
  std::vector<QVRenderingMode> modes;
  const char* fboSetting;
  bool framebufferPath;
};
QV_PRINT_CASE_NAME(ReadBackCase)

const ReadBackCase kReadBackCases[] = {
    {"frame_buffer_objects", {kScreenRenderingMode, kOffScreenRenderingMode}, "auto", true},
    {"bitmap_when_off_screen_comes_first", {kOffScreenRenderingMode}, "auto", false},
    {"bitmap_when_frame_buffers_are_off",
     {kScreenRenderingMode, kOffScreenRenderingMode}, "off", false},
};

class EngineReadBackTest : public OpenGLEngineTest,
                           public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(EngineReadBackTest, FrameIsBlueGreenRedAlphaBottomRowFirst) {
  // The params are handed over with every mode change, so the setting must be in place before
  // EnterModes to have an effect.
  params.m_frameBufferObjects = GetParam().fboSetting;
  EnterModes(GetParam().modes);
  // The bitmap path draws through a context of the memory DC.
  EXPECT_EQ(wglGetCurrentDC() == Engine().GetDeviceContext(), true);
  // Binding 0 is the default framebuffer of the context, so a non-zero name means that drawing
  // goes to a frame-buffer object, and 0 means the bitmap path.
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  EXPECT_EQ(framebuffer != 0, GetParam().framebufferPath);

  ExpectMarkedFrame(DrawMarkedFrame());

  // A second frame shows that new pixels are read and not the marked ones again. Red comes back as
  // {0, 0, 255, 255} since blue is the first byte, and a count of 0 other pixels means that (3,
  // 1), green a moment ago, is red too.
  qvtest::ClearTo(1.0f, 0.0f, 0.0f, 1.0f);
  glFlush();
  Engine().PostRendering();
  const uint8_t* frame = Engine().GetRenderedFrame();
  EXPECT_EQ(qvtest::CountOtherPixels(frame, kWidth, kHeight, BGRA{0, 0, 255, 255}), 0);
  // The pointer stays the same from read to read, so a caller that wants to keep a frame has to
  // copy it before the next one.
  EXPECT_EQ(Engine().GetRenderedFrame(), frame) << "the same buffer every frame";
  EXPECT_TRUE(QVWGLPresentedImageForTesting(window).pixels.empty())
      << "PostRendering presents nothing off screen";
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineReadBackTest, ::testing::ValuesIn(kReadBackCases),
                         qvtest::CaseName());

// On screen the frame leaves through PostRendering, and the presented image is the only place to
// look at it: reading back is refused in this mode. The blue clear shows up as {255, 0, 0, 255} in
// the image's byte order.
TEST_F(OpenGLEngineTest, ScreenModePresentsTheDrawnFrame) {
  EnterModes({kScreenRenderingMode});
  qvtest::ClearTo(0.0f, 0.0f, 1.0f, 1.0f);
  glFlush();
  Engine().PostRendering();
  const QVWGLPresentedImage image = QVWGLPresentedImageForTesting(window);
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  EXPECT_EQ(qvtest::CountOtherPixels(image.pixels.data(), kWidth, kHeight, BGRA{255, 0, 0, 255}),
            0);
  QV_EXPECT_KEY(Engine().GetRenderedFrame(), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas("WQVOpenGLEngine::GetRenderedFrameForPlatform, kOffScreen != "
                     "m_renderingMode || !m_extensionsManager"));
}

// Going to the null mode from a working screen mode must release the context and leave none
// current. PostRendering is still allowed then and presents nothing, while GetRenderedFrame
// raises.
TEST_F(OpenGLEngineTest, NullModeKeepsOnlyTheWindowDC) {
  EnterModes({kScreenRenderingMode, kNullRenderingMode});
  EXPECT_EQ(Engine().GetRenderingMode(), kNullRenderingMode);
  EXPECT_EQ(QVWGLContextCountForTesting(), 0);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(Engine().GetDeviceContext(), nullptr);
  Engine().PostRendering();
  EXPECT_TRUE(QVWGLPresentedImageForTesting(window).pixels.empty());
  QV_EXPECT_KEY(Engine().GetRenderedFrame(), kOpenGLErrorKey);
}

// The second Free finds everything released already and must neither raise nor release twice.
TEST_F(OpenGLEngineTest, FreeReleasesEverythingAndCanBeRepeated) {
  EnterModes({kScreenRenderingMode, kOffScreenRenderingMode});
  Engine().Free();
  Engine().Free();
  EXPECT_EQ(QVWGLContextCountForTesting(), 0);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  // Initialize again gives a working engine.
  Engine().Initialize(window, kWidth, kHeight);
  // Screen before off screen matters: with the default setting this order takes the frame-buffer
  // path, so the engine's extension objects are rebuilt as well, not just its contexts.
  EnterModes({kScreenRenderingMode, kOffScreenRenderingMode});
  ExpectMarkedFrame(DrawMarkedFrame());
}

// One missing dimension is enough to fail: the width is 0 while the height is a valid 240. The
// screen change before it succeeds, so there are real objects to lose.
TEST_F(OpenGLEngineTest, MissingSizeFailsTheOffScreenChangeAndTheScreenRebuilds) {
  EnterModes({kScreenRenderingMode});
  QV_EXPECT_KEY(EnterModes({kOffScreenRenderingMode}, 0, 240), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas("WQVOpenGLEngine::InitializeOffScreenRenderingContext, "
                     "!m_screenDeviceContext || !m_extensionsManager || m_outputWidth == 0 || "
                     "m_outputHeight == 0"));
  // The previous mode's objects are gone, so the engine says it is in no mode.
  EXPECT_EQ(Engine().GetRenderingMode(), kNullRenderingMode);
  EXPECT_EQ(QVWGLContextCountForTesting(), 0);

  // A failed change must not leave anything that blocks the next one, so the screen mode is built
  // again and has to present a full green frame.
  EnterModes({kScreenRenderingMode});
  EXPECT_EQ(Engine().GetRenderingMode(), kScreenRenderingMode);
  qvtest::ClearTo(0.0f, 1.0f, 0.0f, 1.0f);
  glFlush();
  Engine().PostRendering();
  const QVWGLPresentedImage image = QVWGLPresentedImageForTesting(window);
  EXPECT_EQ(qvtest::CountOtherPixels(image.pixels.data(), kWidth, kHeight, BGRA{0, 255, 0, 255}),
            0);
}

// A WGL context is current on one thread at a time, so the worker creates, draws, reads and
// destroys all on its own thread. The fixture's Engine() is not called, which leaves the worker's
// engine as the only one in the test.
TEST_F(OpenGLEngineTest, EngineOnAWorkerThreadRendersAndReadsBackThere) {
  // Zeroed values have alpha 0 and so match neither expected pixel if the worker fails to fill
  // them in.
  BGRA marked{};
  BGRA corner{};
  std::thread([&] {
    // Owned inside the lambda, so the engine is destroyed on the worker thread before join
    // returns; the context count of 0 at the end depends on that.
    std::unique_ptr<QVOpenGLEngine> worker(GetOpenGLEngine());
    worker->Initialize(window, kWidth, kHeight);
    for (const QVRenderingMode mode : {kScreenRenderingMode, kOffScreenRenderingMode}) {
      worker->SetOutputDimension(kWidth, kHeight);
      worker->SetRenderingMode(mode, params);
    }
    qvtest::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
    qvtest::FillPixel(3, 1, 0.0f, 1.0f, 0.0f, 1.0f);
    glFlush();
    worker->PostRendering();
    const uint8_t* frame = worker->GetRenderedFrame();
    // The pixels are copied out by value because the frame buffer belongs to the engine, which is
    // gone when the expectations run.
    marked = qvtest::PixelAt(frame, kWidth, 3, 1);
    corner = qvtest::PixelAt(frame, kWidth, 0, 0);
  }).join();
  EXPECT_EQ(marked, (BGRA{0, 255, 0, 255}));
  EXPECT_EQ(corner, (BGRA{0, 0, 0, 255}));
  EXPECT_EQ(QVWGLContextCountForTesting(), 0);
}

// The level that the search recorded must be the sample count of the context actually in use, so
// it is compared with GL_SAMPLES and not with a fixed number that would tie the test to one
// driver.
TEST_F(OpenGLEngineTest, PixelFormatSearchFindsTheDriversMultisampling) {
  EnterModes({kScreenRenderingMode});
  EXPECT_TRUE(Extensions().Has(kMSAA));
  EXPECT_FALSE(Extensions().Has(kAccum));
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  EXPECT_EQ(Extensions().m_msaaLevel, samples);
  EXPECT_TRUE(LogHas("\tSupported MSAA Level:" + std::to_string(samples) + "\n"));
  EXPECT_TRUE(LogHas("\tkMSAA:1\n"));
  EXPECT_TRUE(LogHas("\tkAccum:0\n"));
}

// Each case turns multisampling off by another route: three change the params, and the last leaves
// them alone and takes the extension away from the WGL layer. The lambdas capture nothing, so they
// convert to the plain function pointer.
struct NoMultisampleCase {
  const char* name;
  void (*configure)(QVRendererInitializationParams&);
};
QV_PRINT_CASE_NAME(NoMultisampleCase)

const NoMultisampleCase kNoMultisampleCases[] = {
    {"msaa_off", [](QVRendererInitializationParams& p) { p.m_multisampling = "off"; }},
    {"force_disable", [](QVRendererInitializationParams& p) { p.m_forceDisableExtensions = true; }},
    {"fbo_off", [](QVRendererInitializationParams& p) { p.m_frameBufferObjects = "off"; }},
    {"no_pixel_format_extension",
     [](QVRendererInitializationParams&) { QVWGLSetNoChoosePixelFormatARBForTesting(true); }},
};

class EngineNoMultisampleTest : public OpenGLEngineTest,
                                public ::testing::WithParamInterface<NoMultisampleCase> {};

TEST_P(EngineNoMultisampleTest, TakesASingleSampledFormat) {
  GetParam().configure(params);
  EnterModes({kScreenRenderingMode});
  EXPECT_FALSE(Extensions().Has(kMSAA));
  EXPECT_EQ(Extensions().m_msaaLevel, 0);
  // Starts at -1 so that the expected 0 must come from the driver.
  GLint samples = -1;
  glGetIntegerv(GL_SAMPLES, &samples);
  EXPECT_EQ(samples, 0);
  EXPECT_FALSE(LogHas("Supported MSAA Level"));
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineNoMultisampleTest, ::testing::ValuesIn(kNoMultisampleCases),
                         qvtest::CaseName());

// Without wglChoosePixelFormatARB the engine logs a hint, skips the multisampling search and still
// comes up with a double-buffered format.
TEST_F(OpenGLEngineTest, WithoutThePixelFormatExtensionTheLegacyFormatIsUsed) {
  QVWGLSetNoChoosePixelFormatARBForTesting(true);
  EnterModes({kScreenRenderingMode});
  EXPECT_TRUE(LogHas("!wglChoosePixelFormatARB. Please check if graphics card drivers are up to "
                     "date.\n"));
  EXPECT_FALSE(LogHas("\tkMSAA:")) << "the search ends before multisampling";
  PIXELFORMATDESCRIPTOR pfd{};
  // Describes the format really set on the current device context, so the check does not depend on
  // what the engine says it chose.
  DescribePixelFormat(wglGetCurrentDC(), GetPixelFormat(wglGetCurrentDC()), sizeof(pfd), &pfd);
  EXPECT_TRUE(pfd.dwFlags & PFD_DOUBLEBUFFER);
}

// Single-buffered formats are a fallback and not an error: the change succeeds with a warning,
// without multisampling, and PostRendering must still present an image.
TEST_F(OpenGLEngineTest, OnlySingleBufferedFormatsAreUsedWithAWarning) {
  QVWGLSetSingleBufferedOnlyForTesting(true);
  EnterModes({kScreenRenderingMode});
  EXPECT_TRUE(LogHas("Double-buffered pixel format not found. Please check if graphics card "
                     "drivers are up to date.\n"));
  EXPECT_FALSE(Extensions().Has(kMSAA));
  qvtest::ClearTo(1.0f, 0.0f, 0.0f, 1.0f);
  glFlush();
  Engine().PostRendering();
  EXPECT_FALSE(QVWGLPresentedImageForTesting(window).pixels.empty());
}

TEST_F(OpenGLEngineTest, ErrorCheckRaisesOnlyWhileSwitchedOn) {
  EnterModes({kScreenRenderingMode});
  glEnable(0x7FFF);  // not a capability: GL_INVALID_ENUM
  EXPECT_NO_THROW(CheckGLError("Test, glEnable( 0x7FFF ) failed."));
  // Reading the error also clears it, so the check that follows, with the switch on, starts with
  // nothing pending.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM)) << "a check that is off reads nothing";

  gQVOpenGLErrorCheck = true;
  EXPECT_NO_THROW(CheckGLError("nothing pending"));
  glEnable(0x7FFF);
  // The message is formatted like printf, so %X turns 0x7FFF into "7FFF" in the log. The logged
  // code 1280 is 0x0500, GL_INVALID_ENUM.
  QV_EXPECT_KEY(CheckGLError("Test, glEnable( 0x%X ) failed.", 0x7FFF), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas("Test, glEnable( 0x7FFF ) failed.\nCHECK_GL_ERROR, errorCode = 1280\n"));
}

// GL keeps an error until it is read, so the failure surfaces in the next checked engine call and
// not at the glEnable that caused it. A raised key therefore only says that something went wrong
// before that check.
TEST_F(OpenGLEngineTest, InducedErrorFailsTheNextEngineCallWithChecksOn) {
  EnterModes({kScreenRenderingMode, kOffScreenRenderingMode});
  gQVOpenGLErrorCheck = true;
  glEnable(0x7FFF);
  QV_EXPECT_KEY(Engine().GetRenderedFrame(), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas("CHECK_GL_ERROR, errorCode = 1280"));
}

// The named WGL layer function fails for the next count calls. The pixel-format case allows for 6
// failed wglCreateContext calls, since the search tries more than one format before it gives up.
struct FailureCase {
  const char* name;
  std::vector<QVRenderingMode> modes;  // the last change is the one that fails
  const char* function;                // WGL layer call that fails
  int count;
  const char* logLine;
};
QV_PRINT_CASE_NAME(FailureCase)

const FailureCase kFailureCases[] = {
    {"window_dc", {kScreenRenderingMode}, "GetDC", 1,
     "WQVOpenGLEngine::SetRenderingModeForPlatform, GetDC( inClientWindow ) failed."},
    {"no_pixel_format_at_all", {kScreenRenderingMode}, "wglCreateContext", 6,
     "ChooseBestPixelFormat, !isPixelFormatFound"},
    {"bitmap_section", {kOffScreenRenderingMode}, "CreateDIBSection", 1,
     "WQVOpenGLEngine::InitializeOffScreenRenderingContext, !m_offScreenBitmapHandle"},
    {"memory_dc", {kOffScreenRenderingMode}, "CreateCompatibleDC", 1,
     "WQVOpenGLEngine::InitializeOffScreenRenderingContext, CreateCompatibleDC( NULL ) failed."},
    {"select_bitmap", {kOffScreenRenderingMode}, "SelectObject", 1,
     "WQVOpenGLEngine::InitializeOffScreenRenderingContext, SelectObject() failed."},
};

class EngineFailureTest : public OpenGLEngineTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EngineFailureTest, LogsTheConditionAndRaisesTheLibrarysKey) {
  // Creates the engine before the failure is armed, so that its set-up cannot use up the calls
  // meant for the mode change.
  Engine();
  QVWGLFailNextCallsForTesting(GetParam().function, GetParam().count);
  QV_EXPECT_KEY(EnterModes(GetParam().modes), kOpenGLErrorKey);
  // Failures still armed would hit the recovery below, which has to run on a working layer.
  QVWGLFailNextCallsForTesting(GetParam().function, 0);  // whatever the driver left unused
  EXPECT_TRUE(LogHas(std::string(GetParam().logLine) + "\n"));
  EXPECT_EQ(Engine().GetRenderingMode(), kNullRenderingMode);
  // The next change builds a working mode.
  EnterModes({kScreenRenderingMode, kOffScreenRenderingMode});
  ExpectMarkedFrame(DrawMarkedFrame());
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineFailureTest, ::testing::ValuesIn(kFailureCases),
                         qvtest::CaseName());

// A present that fails is raised to the caller, unlike a failed release, which is only logged.
TEST_F(OpenGLEngineTest, FailedPresentRaisesTheLibrarysKey) {
  EnterModes({kScreenRenderingMode});
  QVWGLFailNextCallsForTesting("SwapBuffers", 1);
  QV_EXPECT_KEY(Engine().PostRendering(), kOpenGLErrorKey);
  EXPECT_TRUE(LogHas("WQVOpenGLEngine::DoSwapBuffers, SwapBuffers() failed.\n"));
}

// Raising during a release would stop the change halfway, so the engine logs the Windows code,
// goes on and still ends in the null mode. ERROR_INVALID_HANDLE is 6, so the line ends in "failed
// with 6".
TEST_F(OpenGLEngineTest, FailedReleaseIsLoggedWithTheWindowsCodeAndNotRaised) {
  EnterModes({kScreenRenderingMode});
  QVWGLFailNextCallsForTesting("wglDeleteContext", 1);
  EXPECT_NO_THROW(EnterModes({kNullRenderingMode}));
  EXPECT_TRUE(LogHas("WQVOpenGLEngine::FreeForPlatform, wglDeleteContext failed with " +
                     std::to_string(ERROR_INVALID_HANDLE) + "\n"));
  EXPECT_EQ(Engine().GetRenderingMode(), kNullRenderingMode);
}

TEST_F(OpenGLEngineTest, UnreadableProductNameFailsCreationWhileLogging) {
  QVWin32FailNextCallsForTesting("RegOpenKeyExW", 1);
  // The delete frees the engine in case creation succeeds against expectation, so a failing test
  // does not leak it.
  QV_EXPECT_KEY(delete GetOpenGLEngine(), kOpenGLErrorKey);
  // The product name is needed just for the log line at creation, so with logging off the same
  // registry failure, armed again, must not stop the engine from being created.
  gQVLogger.LogEnableAtRuntime(false);
  QVWin32FailNextCallsForTesting("RegOpenKeyExW", 1);
  std::unique_ptr<QVOpenGLEngine> quiet(GetOpenGLEngine());
  EXPECT_NE(quiet, nullptr);
}

}  // namespace
