// Rendering contexts of the WGL layer on the real driver: per-thread current contexts,
// window surfaces that follow the client size, SwapBuffers' presented image, the
// pixel-format extension and entry points.
#include "NamedCases.h"
#include "OpenGLTestSupport.h"
#include "wingdi.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using qvtest::BGRA;

// Runs the WGL entry points against a small window and checks what they return, which error they
// leave and which pixels arrive. SetUp gives the 8 by 6 window's DC a pixel format, which has to
// be in place before wglCreateContext can work; the tests then create a context, make it current,
// draw, and read back either through glReadPixels or from the presented image. Work on other
// threads is joined before its results are compared. TearDown releases the current context, then
// deletes those recorded by NewContext.
class WGLContextTest : public qvtest::OpenGLTest {
 protected:
  void SetUp() override {
    OpenGLTest::SetUp();
    window = qvtest::CreateGLTestWindow(8, 6);
    ASSERT_NE(window, nullptr);
    dc = GetDC(window);
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(SetPixelFormat(dc, qvtest::DoubleBufferedWindowFormat(dc), nullptr));
  }
  void TearDown() override {
    wglMakeCurrent(nullptr, nullptr);
    for (HGLRC context : contexts) {
      wglDeleteContext(context);
    }
    ReleaseDC(window, dc);
  }
  // Records the handle so that TearDown deletes it, even when an assertion ends the test early. A
  // test that deletes its context itself calls wglCreateContext directly, otherwise the handle
  // would be deleted twice.
  HGLRC NewContext() {
    HGLRC context = wglCreateContext(dc);
    contexts.push_back(context);
    return context;
  }

  HWND window = nullptr;
  HDC dc = nullptr;
  std::vector<HGLRC> contexts;
};

TEST_F(WGLContextTest, ContextIsCompatibilityProfileAndCurrentOnlyOnItsThread) {
  HGLRC context = NewContext();
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  EXPECT_EQ(wglGetCurrentContext(), context);
  EXPECT_EQ(wglGetCurrentDC(), dc);
  const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  EXPECT_NE(version.find("Compatibility Profile"), std::string::npos) << version;

  // These start at the opposite of the expected results, so a call that never ran cannot pass for
  // one that was refused.
  HGLRC seenElsewhere = context;
  BOOL madeCurrentElsewhere = TRUE;
  BOOL deletedElsewhere = TRUE;
  DWORD error = 0;
  std::thread([&] {
    seenElsewhere = wglGetCurrentContext();
    madeCurrentElsewhere = wglMakeCurrent(dc, context);
    deletedElsewhere = wglDeleteContext(context);
    // The last error is kept per thread, so it has to be read here and not after the join.
    error = GetLastError();
  }).join();
  EXPECT_EQ(seenElsewhere, nullptr);
  EXPECT_FALSE(madeCurrentElsewhere);
  EXPECT_FALSE(deletedElsewhere);
  EXPECT_EQ(error, ERROR_BUSY);
}

TEST_F(WGLContextTest, ReleasedContextIsDeletedFromAnotherThread) {
  // Not made through NewContext, because the test deletes it itself and then expects no context to
  // remain.
  HGLRC context = wglCreateContext(dc);
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  BOOL deleted = FALSE;
  std::thread([&] { deleted = wglDeleteContext(context); }).join();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(QVWGLContextCountForTesting(), 0);
  EXPECT_FALSE(wglMakeCurrent(dc, context)) << "a deleted handle is not found";
}

TEST_F(WGLContextTest, ContextMadeOnWorkerThreadDrawsThere) {
  BGRA pixel{};
  std::thread([&] {
    HGLRC context = wglCreateContext(dc);
    // A failed assertion leaves only the lambda. The pixel then stays zero and the comparison
    // after the join fails as well.
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    qvtest::ClearTo(0.0f, 0.0f, 1.0f, 1.0f);
    uint8_t bgra[4] = {};
    glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    // Copied out while the context still exists. Blue comes first in BGRA order, so the blue clear
    // reads as 255, 0, 0, 255.
    pixel = {bgra[0], bgra[1], bgra[2], bgra[3]};
    wglDeleteContext(context);
  }).join();
  EXPECT_EQ(pixel, (BGRA{255, 0, 0, 255}));
}

TEST_F(WGLContextTest, SwapBuffersPresentsBottomRowFirstAndFollowsResize) {
  HGLRC context = NewContext();
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  qvtest::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  qvtest::FillPixel(2, 1, 1.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(SwapBuffers(dc));
  QVWGLPresentedImage image = QVWGLPresentedImageForTesting(window);
  ASSERT_EQ(image.width, 8);
  ASSERT_EQ(image.height, 6);
  // GL counts rows from the bottom. Pixel (2, 1) is found at row 1 of the image only if the bottom
  // row is stored first; with the top row first it would be at row 6 - 1 - 1 = 4.
  EXPECT_EQ(qvtest::PixelAt(image.pixels.data(), 8, 2, 1), (BGRA{0, 0, 255, 255}));
  EXPECT_EQ(qvtest::CountOtherPixels(image.pixels.data(), 8, 6, BGRA{0, 0, 0, 255}), 1);

  // The next frame after a resize is drawn at the new size: a pixel beyond it is not there.
  ASSERT_TRUE(MoveWindow(window, 0, 0, 5, 4, FALSE));
  // Ends the frame begun at 8 by 6, so that the clear and fill below belong to the first frame at
  // 5 by 4.
  ASSERT_TRUE(SwapBuffers(dc));
  qvtest::ClearTo(0.0f, 1.0f, 0.0f, 1.0f);
  // Column 6, row 5 lies inside the old 8 by 6 surface but outside the new 5 by 4 one.
  qvtest::FillPixel(6, 5, 1.0f, 0.0f, 0.0f, 1.0f);
  // glReadPixels is expected to leave bytes outside the surface untouched, so the marker survives.
  // On a surface still 8 by 6, the red byte at index 2 would read 255.
  uint8_t beyond[4] = {0x11, 0x11, 0x11, 0x11};
  glReadPixels(6, 5, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, beyond);
  EXPECT_EQ(beyond[2], 0x11) << "nothing to read outside the new size";
  ASSERT_TRUE(SwapBuffers(dc));
  image = QVWGLPresentedImageForTesting(window);
  EXPECT_EQ(image.width, 5);
  EXPECT_EQ(image.height, 4);
  EXPECT_EQ(qvtest::CountOtherPixels(image.pixels.data(), 5, 4, BGRA{0, 255, 0, 255}), 0);
}

TEST_F(WGLContextTest, SwapBuffersNeedsTheWindowsContextOnThisThread) {
  // SetUp sets a pixel format but makes no context current, so the swap has to fail and store no
  // image.
  EXPECT_FALSE(SwapBuffers(dc));
  EXPECT_TRUE(QVWGLPresentedImageForTesting(window).pixels.empty());
}

TEST_F(WGLContextTest, ContextNeedsTheDCsPixelFormat) {
  HWND other = qvtest::CreateGLTestWindow(4, 4);
  HDC otherDC = GetDC(other);
  EXPECT_EQ(wglCreateContext(otherDC), nullptr) << "no pixel format set";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
  HGLRC context = NewContext();
  PIXELFORMATDESCRIPTOR request{};
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  // Asks for depth and no double buffering to get a format unlike the fixture's. The assertion
  // below guards this, since equal formats would leave the mismatch untested.
  request.cDepthBits = 16;
  const int otherFormat = ChoosePixelFormat(otherDC, &request);
  ASSERT_NE(otherFormat, GetPixelFormat(dc));
  ASSERT_TRUE(SetPixelFormat(otherDC, otherFormat, nullptr));
  // Both DCs have a format by now, so the refusal comes from the difference between them and not
  // from a missing one.
  EXPECT_FALSE(wglMakeCurrent(otherDC, context));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
  ReleaseDC(other, otherDC);
}

TEST_F(WGLContextTest, ProcAddressesNeedAContextAndFollowTheSwitches) {
  EXPECT_EQ(wglGetProcAddress("glGenFramebuffersEXT"), nullptr) << "no current context";
  ASSERT_TRUE(wglMakeCurrent(dc, NewContext()));
  EXPECT_NE(wglGetProcAddress("glGenFramebuffersEXT"), nullptr);
  EXPECT_NE(wglGetProcAddress("wglChoosePixelFormatARB"), nullptr);
  EXPECT_NE(wglGetProcAddress("wglGetExtensionsStringARB"), nullptr);
  EXPECT_EQ(wglGetProcAddress("wglSwapIntervalEXT"), nullptr);

  QVWGLHideProcAddressForTesting("glGenFramebuffersEXT");
  QVWGLSetNoChoosePixelFormatARBForTesting(true);
  EXPECT_EQ(wglGetProcAddress("glGenFramebuffersEXT"), nullptr);
  EXPECT_EQ(wglGetProcAddress("wglChoosePixelFormatARB"), nullptr);
  const auto extensionsString = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(
      wglGetProcAddress("wglGetExtensionsStringARB"));
  // The extension string has to agree with the lookup: once the entry point is hidden, its
  // extension is no longer advertised.
  EXPECT_EQ(std::string(extensionsString(dc)).find("WGL_ARB_pixel_format"), std::string::npos);
}

// One request and its expected answer. A valid request that nothing matches still succeeds with a
// count of 0, while an unknown attribute makes the call itself fail. The sample count is compared
// only when a format was found.
struct ARBCase {
  const char* name;
  std::vector<int> attributes;  // without the terminator
  BOOL result;
  UINT count;
  int samples;  // of the format found
};
QV_PRINT_CASE_NAME(ARBCase)

const ARBCase kARBCases[] = {
    {"window_without_samples", {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_DOUBLE_BUFFER_ARB, 1}, TRUE, 1, 0},
    {"window_with_four_samples",
     {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_DOUBLE_BUFFER_ARB, 1, WGL_SAMPLE_BUFFERS_ARB, 1,
      WGL_SAMPLES_ARB, 4},
     TRUE, 1, 4},
    {"sixty_four_samples_are_not_there",
     {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 64}, TRUE, 0, 0},
    {"no_double_buffered_bitmap", {WGL_DRAW_TO_BITMAP_ARB, 1, WGL_DOUBLE_BUFFER_ARB, 1}, TRUE, 0, 0},
    {"no_software_formats", {WGL_ACCELERATION_ARB, WGL_NO_ACCELERATION_ARB}, TRUE, 0, 0},
    {"no_accumulation_buffer", {WGL_ACCUM_BITS_ARB, 8}, TRUE, 0, 0},
    {"unknown_attribute_is_refused", {0x20A9, 1}, FALSE, 0, 0},
};

// WithParamInterface adds just the parameter, because the fixture already derives from the test
// base class.
class WGLChoosePixelFormatARBTest : public WGLContextTest,
                                    public ::testing::WithParamInterface<ARBCase> {};

TEST_P(WGLChoosePixelFormatARBTest, AnswersWhatTheDriverCanMake) {
  // The entry point can be looked up only while a context is current.
  ASSERT_TRUE(wglMakeCurrent(dc, NewContext()));
  const auto choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
      wglGetProcAddress("wglChoosePixelFormatARB"));
  ASSERT_NE(choose, nullptr);
  std::vector<int> attributes = GetParam().attributes;
  // The list is attribute and value pairs closed by a zero, which the table rows leave out.
  attributes.push_back(0);
  const FLOAT floats[] = {0.0f};
  int format = 0;
  // No case expects 99, so a count the call never wrote is noticed.
  UINT count = 99;
  // Room for one format is offered, so the count can only be 0 or 1 on success.
  EXPECT_EQ(choose(dc, attributes.data(), floats, 1, &format, &count), GetParam().result);
  if (!GetParam().result) {
    return;
  }
  ASSERT_EQ(count, GetParam().count);
  if (count == 1) {
    // The format is usable: a context made for it draws into the window.
    HWND other = qvtest::CreateGLTestWindow(4, 4);
    HDC otherDC = GetDC(other);
    // Set on a fresh window, because the fixture's window already has its own format, which may
    // differ from the one chosen.
    ASSERT_TRUE(SetPixelFormat(otherDC, format, nullptr));
    HGLRC context = wglCreateContext(otherDC);
    ASSERT_TRUE(wglMakeCurrent(otherDC, context));
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, GetParam().samples);
    // This context is not in the fixture's list, so it is released and deleted here, before its DC
    // goes.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    ReleaseDC(other, otherDC);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WGLChoosePixelFormatARBTest, ::testing::ValuesIn(kARBCases),
                         qvtest::CaseName());

}  // namespace
