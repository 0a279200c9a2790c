/*
 * Sets up OpenGL on Windows: picks a pixel format, creates the context that draws to the client
 * window, a frame-buffer object or a bitmap, and presents or reads back the frames. A mode change
 * first frees the old handles, then tries formats on a throwaway window, and only then makes the
 * real context current. The output size must be stored before off-screen mode is set, because its
 * buffers are sized from it. Later calls choose their path by the mode and by which handles that
 * change left in the engine.
 */
#include "WQVOpenGLEngine.h"

#include "QVOpenGLExtensionsManager.h"
#include "QVOpenGLUtils.h"
#include "WQVOpenGLExtensionsManager.h"
#include "WQVOpenGLUtils.h"

#include "QVLogger.h"
#include "QVRendererInitializationParams.h"
#include "QVWGLOpenGL.h"
#include "windows.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

const char16_t kDummyClassName[] = u"DummyGLWindowClass";

// The window, DC and temporary context used while a pixel format is chosen; one set per
// process, alive only inside one ChooseBestPixelFormat call.
struct DummyGLWindow {
  // The handles are filled in this order and released in reverse, so a null one means that those
  // after it are null too.
  HWND window = nullptr;
  HDC deviceContext = nullptr;
  HGLRC renderingContext = nullptr;
};
DummyGLWindow gDummyGLWindow;

// Every display this system runs on composes windows.
bool IsWindowsVistaOrLater() { return true; }

// Releases whatever part of the dummy set exists, so it also serves after an attempt that failed
// halfway. The context stops being current before it is deleted, and the window goes before its
// class, because Windows does not unregister a class that still has windows.
void DestroyDummyGLWindow() {
  if (gDummyGLWindow.window) {
    if (gDummyGLWindow.deviceContext) {
      if (gDummyGLWindow.renderingContext) {
        wglMakeCurrent(gDummyGLWindow.deviceContext, nullptr);
        wglDeleteContext(gDummyGLWindow.renderingContext);
      }
      ReleaseDC(gDummyGLWindow.window, gDummyGLWindow.deviceContext);
    }
    DestroyWindow(gDummyGLWindow.window);
  }
  UnregisterClassW(kDummyClassName, nullptr);
  // Stale handles would be released a second time if the next attempt failed before creating its
  // window.
  gDummyGLWindow = DummyGLWindow{};
}

// Makes one attempt at a window, a pixel format and a current context for the given depth and
// buffering. It returns false at the first step that fails and leaves the partial set behind; the
// caller must then run DestroyDummyGLWindow, or the next RegisterClassExW would fail on the class
// name still in use. On success the context stays current for the caller's extension queries.
bool CreateDummyGLWindow(DWORD drawTarget, int colorBits, int alphaBits, int depthBits,
                         bool doubleBuffer, PIXELFORMATDESCRIPTOR* descriptor, int* format) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(WNDCLASSEXW);
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = kDummyClassName;
  if (!RegisterClassExW(&windowClass)) {
    return false;
  }
  gDummyGLWindow.window = CreateWindowExW(0, kDummyClassName, u"", WS_OVERLAPPEDWINDOW, 0, 0, 0,
                                          0, nullptr, nullptr, nullptr, nullptr);
  if (!gDummyGLWindow.window) {
    return false;
  }
  gDummyGLWindow.deviceContext = GetDC(gDummyGLWindow.window);
  if (!gDummyGLWindow.deviceContext) {
    return false;
  }

  PIXELFORMATDESCRIPTOR request{};
  request.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  request.nVersion = 1;
  request.dwFlags = PFD_SUPPORT_OPENGL | drawTarget;
  if (doubleBuffer) {
    request.dwFlags |= PFD_DOUBLEBUFFER;
  }
  // Composition is requested for windows only and is missing from the flags checked below, so a
  // format without it is still accepted.
  if (IsWindowsVistaOrLater() && drawTarget != PFD_DRAW_TO_BITMAP) {
    request.dwFlags |= PFD_SUPPORT_COMPOSITION;
  }
  request.iPixelType = PFD_TYPE_RGBA;
  // The legacy request counts alpha as part of the colour depth: 24 colour bits and 8 alpha bits
  // ask for 32.
  request.cColorBits = static_cast<BYTE>(colorBits + alphaBits);
  request.cAlphaBits = 0;
  request.cDepthBits = static_cast<BYTE>(depthBits);
  request.iLayerType = PFD_MAIN_PLANE;

  *format = ChoosePixelFormat(gDummyGLWindow.deviceContext, &request);
  if (*format == 0) {
    return false;
  }
  PIXELFORMATDESCRIPTOR offered{};
  if (!DescribePixelFormat(gDummyGLWindow.deviceContext, *format,
                           sizeof(PIXELFORMATDESCRIPTOR), &offered)) {
    return false;
  }
  const DWORD needed = drawTarget | PFD_SUPPORT_OPENGL | (doubleBuffer ? PFD_DOUBLEBUFFER : 0);
  // ChoosePixelFormat returns the nearest format, not an exact one, so the offer is compared with
  // the request. A 24-bit depth buffer offered for a 32-bit request is refused here, and the
  // caller comes back asking for 24.
  if (offered.cColorBits != request.cColorBits || offered.cDepthBits != request.cDepthBits ||
      offered.iPixelType != request.iPixelType || offered.iLayerType != request.iLayerType ||
      (offered.dwFlags & needed) != needed) {
    return false;
  }
  *descriptor = offered;

  // A window's pixel format can be set only once, which is why each attempt gets a new window and
  // the client window is not used for trials. It must be set before wglCreateContext, which builds
  // the context for the format of the device context.
  if (!SetPixelFormat(gDummyGLWindow.deviceContext, *format, descriptor)) {
    return false;
  }
  gDummyGLWindow.renderingContext = wglCreateContext(gDummyGLWindow.deviceContext);
  if (!gDummyGLWindow.renderingContext ||
      !wglMakeCurrent(gDummyGLWindow.deviceContext, gDummyGLWindow.renderingContext)) {
    return false;
  }
  gQVLogger.Log("while(GL_NO_ERROR != glGetError()) ...");
  // Each glGetError call returns and clears one recorded error, so it is repeated until none is
  // left.
  while (glGetError() != GL_NO_ERROR) {
  }
  gQVLogger.Log("while(GL_NO_ERROR != glGetError()) OK");
  return true;
}

// Looks for the multisample extension in the driver's lists. It needs a current context, here the
// dummy one, both to find the WGL function and to read the strings.
bool IsWGLMultisampleSupported() {
  const char* extensions = nullptr;
  const auto getExtensionsString = reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(
      wglGetProcAddress("wglGetExtensionsStringARB"));
  if (getExtensionsString) {
    extensions = getExtensionsString(wglGetCurrentDC());
  }
  if (!extensions) {
    // Without the WGL function, or when it returns nothing, the general OpenGL extension string is
    // searched instead.
    extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  }
  if (!extensions) {
    return false;
  }
  const std::string text(extensions);
  const std::string token = "WGL_ARB_multisample";
  // Accepts the name only as a whole word between spaces or the ends of the text. In
  // "WGL_ARB_multisample_x WGL_ARB_multisample" the first hit is followed by an underscore and is
  // skipped, and the search goes on from the next character to find the second.
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 1)) {
    const bool starts = at == 0 || text[at - 1] == ' ';
    const size_t end = at + token.size();
    if (starts && (end == text.size() || text[end] == ' ')) {
      return true;
    }
  }
  return false;
}

// The legacy choice: double-buffered first, then the deepest depth buffer. Leaves the dummy
// context current.
int ChooseLegacyPixelFormat(DWORD drawTarget, int colorBits, int alphaBits,
                            PIXELFORMATDESCRIPTOR* descriptor) {
  // Buffering is the outer loop, so a double-buffered format with 16 depth bits wins over a
  // single-buffered one with 32. After six failed attempts the result is 0, with no dummy window
  // left.
  for (const bool doubleBuffer : {true, false}) {
    for (const int depthBits : {32, 24, 16}) {
      int format = 0;
      if (CreateDummyGLWindow(drawTarget, colorBits, alphaBits, depthBits, doubleBuffer,
                              descriptor, &format)) {
        if (!doubleBuffer) {
          gQVLogger.Log("ChooseBestPixelFormat, Double-buffered pixel format not found. "
                        "Please check if graphics card drivers are up to date.");
        }
        return format;
      }
      DestroyDummyGLWindow();
    }
  }
  return 0;
}

}  // namespace

// Chooses the best pixel format the driver offers for the draw target, multisampled when
// it can; fills the descriptor for SetPixelFormat and sets kMSAA and kAccum.
int ChooseBestPixelFormat(DWORD drawTarget, int colorBits, int alphaBits,
                          const QVRendererInitializationParams& params,
                          QVOpenGLExtensionsManager* extensionsManager,
                          PIXELFORMATDESCRIPTOR* descriptor) {
  if (!extensionsManager) {
    QVOpenGLFail("ChooseBestPixelFormat, !inExtensionsManager");
  }
  // Cleared first, so that a multisampling bit from an earlier mode change does not survive a
  // choice that finds none.
  extensionsManager->m_supportedExtensions &= ~(kMSAA | kAccum);

  // This does two jobs: it finds a format to fall back on, and it leaves a context current,
  // without which wglGetProcAddress finds no extension functions.
  const int legacyFormat = ChooseLegacyPixelFormat(drawTarget, colorBits, alphaBits, descriptor);
  if (legacyFormat == 0) {
    QVOpenGLFail("ChooseBestPixelFormat, !isPixelFormatFound");
  }

  const auto choosePixelFormatARB = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
      wglGetProcAddress("wglChoosePixelFormatARB"));
  if (!choosePixelFormatARB) {
    gQVLogger.Log("ChooseBestPixelFormat, !wglChoosePixelFormatARB. Please check if graphics "
                  "card drivers are up to date.");
    DestroyDummyGLWindow();
    return legacyFormat;
  }

  // Lists the sample counts to try, best first: 64, 32, 16, 8, 4, 2 and then 0 when multisampling
  // is possible and allowed by the settings, otherwise just 0. The extension checks have to come
  // before the dummy context is destroyed.
  std::vector<int> sampleCounts;
  if (IsWGLMultisampleSupported() && params.m_multisampling.GetUTF8String() != "off" &&
      !params.m_forceDisableExtensions &&
      QVOpenGLExtensionsManager::IsExtensionSupported("GL_EXT_framebuffer_object") &&
      QVOpenGLExtensionsManager::IsExtensionSupported("GL_EXT_framebuffer_multisample") &&
      params.m_frameBufferObjects.GetUTF8String() != "off") {
    for (int samples = 64; samples > 1; samples /= 2) {
      sampleCounts.push_back(samples);
    }
  }
  sampleCounts.push_back(0);
  const int accumCounts[] = {0};

  // Stays the result if the driver matches none of the requests below.
  int format = legacyFormat;
  int acceptedSamples = 0;
  int acceptedAccum = 0;
  bool found = false;
  // Acceleration is the outer loop, so a fully accelerated format without multisampling is
  // preferred to an unaccelerated one with 64 samples.
  for (const int acceleration : {WGL_FULL_ACCELERATION_ARB, WGL_NO_ACCELERATION_ARB}) {
    for (const int samples : sampleCounts) {
      for (const int accum : accumCounts) {
        // The list holds pairs of attribute and value. Colour and alpha are given separately here,
        // 24 and 8, unlike the legacy request's sum of 32. The depth of 16 is a minimum, so a
        // deeper buffer also matches.
        std::vector<int> attributes = {
            WGL_ACCELERATION_ARB, acceleration,  WGL_COLOR_BITS_ARB,    colorBits,
            WGL_ALPHA_BITS_ARB,   alphaBits,     WGL_DEPTH_BITS_ARB,    16,
            WGL_DOUBLE_BUFFER_ARB, 1,            WGL_ACCUM_BITS_ARB,    accum,
            drawTarget == PFD_DRAW_TO_BITMAP ? WGL_DRAW_TO_BITMAP_ARB : WGL_DRAW_TO_WINDOW_ARB,
            1};
        // For a count of 0 the sample attributes are left out, so the request does not ask for
        // multisampling.
        if (samples > 0) {
          attributes.insert(attributes.end(),
                            {WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, samples});
        }
        // The zero ends the list; without it the driver would read past the end of the vector.
        attributes.push_back(0);
        const FLOAT floatAttributes[] = {0.0f, 0.0f};
        int candidate = 0;
        UINT count = 0;
        // The call also succeeds when nothing matches and then reports a count of 0, so both
        // results are tested before the candidate is used.
        if (choosePixelFormatARB(gDummyGLWindow.deviceContext, attributes.data(),
                                 floatAttributes, 1, &candidate, &count) &&
            count >= 1) {
          format = candidate;
          acceptedSamples = samples;
          acceptedAccum = accum;
          found = true;
          break;
        }
      }
      if (found) {
        break;
      }
    }
    if (found) {
      break;
    }
  }

  // If 64 to 16 samples are refused and 8 are accepted, kMSAA is set and the level becomes 8; if
  // only the request with 0 succeeds, the bit stays clear and the level is 0.
  if (acceptedSamples > 0) {
    extensionsManager->m_supportedExtensions |= kMSAA;
    gQVLogger.Log("\tSupported MSAA Level:%d", acceptedSamples);
  }
  gQVLogger.Log("\tkMSAA:%d", extensionsManager->Has(kMSAA) ? 1 : 0);
  extensionsManager->m_msaaLevel = acceptedSamples;
  if (acceptedAccum > 0) {
    extensionsManager->m_supportedExtensions |= kAccum;
    gQVLogger.Log("\tSupported Accum Bits:%d", acceptedAccum);
  }
  gQVLogger.Log("\tkAccum:%d", extensionsManager->Has(kAccum) ? 1 : 0);
  // From here on no context is current, so the callers must create their own and make it current
  // before any OpenGL call.
  DestroyDummyGLWindow();
  return format;
}

WQVOpenGLEngine::WQVOpenGLEngine() {
  QV_OPENGL_GUARD({
    m_extensionsManager = new WQVOpenGLExtensionsManager();
    try {
      if (gQVLogger.IsLogEnabled()) {
        gQVLogger.Log("OpenGL Engine created for %s %d-bit.",
                      GetWindowsProductName().GetUTF8String().c_str(),
                      static_cast<int>(sizeof(void*) * 8));
      }
    } catch (...) {
      // The destructor does not run for a constructor that raises.
      delete m_extensionsManager;
      m_extensionsManager = nullptr;
      // Raised again so that the guard around the constructor reports it as "kQVTNOpenGLError".
      throw;
    }
  });
}

WQVOpenGLEngine::~WQVOpenGLEngine() {
  // The manager frees its frame-buffer objects while the context is still current. A
  // destructor cannot pass a failure on; each is logged where it arises.
  try {
    delete m_extensionsManager;
    m_extensionsManager = nullptr;
    FreeForPlatform();
  } catch (...) {
  }
}

// Returns the device context that the current context draws through. In off-screen mode that is
// the bitmap's one only if the bitmap path was built; the frame-buffer path runs on the client
// window's. In the null mode the result is null.
HDC WQVOpenGLEngine::GetDeviceContext() {
  return QV_OPENGL_GUARD({
    if (!m_extensionsManager) {
      QVOpenGLFail("WQVOpenGLEngine::GetDeviceContext, !m_extensionsManager");
    }
    HDC deviceContext = nullptr;
    if (m_renderingMode == kScreenRenderingMode) {
      deviceContext = m_screenDeviceContext;
    } else if (m_renderingMode == kOffScreenRenderingMode) {
      deviceContext = m_offScreenRenderingContext ? m_offScreenDeviceContext : m_screenDeviceContext;
    }
    return deviceContext;
  });
}

void WQVOpenGLEngine::InitializeForPlatform(HWND, const int& width, const int& height) {
  QV_OPENGL_GUARD({ SetOutputDimensionForPlatform(width, height); });
}

void WQVOpenGLEngine::SetOutputDimensionForPlatform(const int& width, const int& height) {
  m_outputWidth = width;
  m_outputHeight = height;
}

// Releases every handle and buffer of the current mode. Each pointer is cleared once released, so
// a second call finds nothing to do; both the mode change and the destructor rely on this. The
// context stops being current before anything it uses is destroyed.
void WQVOpenGLEngine::FreeForPlatform() {
  QV_OPENGL_GUARD({
    if (wglGetCurrentContext() && !wglMakeCurrent(nullptr, nullptr)) {
      LogWin32Error("WQVOpenGLEngine::FreeForPlatform, wglMakeCurrent");
    }
    if (m_screenRenderingContext) {
      if (!wglDeleteContext(m_screenRenderingContext)) {
        LogWin32Error("WQVOpenGLEngine::FreeForPlatform, wglDeleteContext");
      }
      m_screenRenderingContext = nullptr;
    }
    if (m_screenDeviceContext) {
      if (m_clientWindow) {
        ReleaseDC(m_clientWindow, m_screenDeviceContext);
      }
      m_screenDeviceContext = nullptr;
    }
    if (m_offScreenRenderingContext) {
      if (!wglDeleteContext(m_offScreenRenderingContext)) {
        LogWin32Error("WQVOpenGLEngine::FreeForPlatform, wglDeleteContext");
      }
      m_offScreenRenderingContext = nullptr;
    }
    if (m_offScreenDeviceContext) {
      // The device context goes before the bitmap, because a bitmap still selected into a device
      // context cannot be deleted.
      DeleteDC(m_offScreenDeviceContext);
      m_offScreenDeviceContext = nullptr;
    }
    if (m_offScreenBitmapHandle) {
      // The pixel bytes belong to the bitmap and go with it, so m_offScreenBitmapBits is only
      // cleared below, while the separately allocated render buffer is deleted.
      DeleteObject(m_offScreenBitmapHandle);
      m_offScreenBitmapHandle = nullptr;
    }
    delete[] m_allocatedRenderBuffer;
    m_allocatedRenderBuffer = nullptr;
    m_offScreenBitmapBits = nullptr;
  });
}

void WQVOpenGLEngine::PostRenderingForPlatform() {
  QV_OPENGL_GUARD({
    if (m_renderingMode == kScreenRenderingMode) {
      // Off-screen frames are not presented; they are fetched through GetRenderedFrameForPlatform.
      DoSwapBuffers();
    }
  });
}

void WQVOpenGLEngine::DoSwapBuffers() {
  if (!m_screenDeviceContext) {
    QVOpenGLFail("WQVOpenGLEngine::DoSwapBuffers, !deviceContext");
  }
  if (!SwapBuffers(m_screenDeviceContext)) {
    QVOpenGLFail("WQVOpenGLEngine::DoSwapBuffers, SwapBuffers() failed.");
  }
}

// Rebuilds everything for the new mode, starting from nothing, so objects that lived only in the
// previous context are lost. If a step fails, the handles made so far stay in the members, and the
// next FreeForPlatform releases them.
void WQVOpenGLEngine::SetRenderingModeForPlatform(const QVRenderingMode& mode,
                                                  const QVRendererInitializationParams& params) {
  QV_OPENGL_GUARD({
    FreeForPlatform();
    m_screenDeviceContext = GetDC(m_clientWindow);
    if (!m_screenDeviceContext) {
      QVOpenGLFail("WQVOpenGLEngine::SetRenderingModeForPlatform, "
                   "GetDC( inClientWindow ) failed.");
    }
    const int colorBits = 24;
    const int alphaBits = 8;
    switch (mode) {
      // The null mode holds the window's device context but creates no OpenGL context.
      case kNullRenderingMode:
        break;
      case kScreenRenderingMode:
        InitializeScreenRenderingContext(colorBits, alphaBits, params);
        break;
      case kOffScreenRenderingMode:
        InitializeOffScreenRenderingContext(colorBits, alphaBits, params);
        break;
      default:
        QVOpenGLFail("WQVOpenGLEngine::SetRenderingModeForPlatform, unsupported mode %d",
                     static_cast<int>(mode));
    }
  });
}

// Creates the context on the client window and makes it current. Off-screen rendering through a
// frame-buffer object uses it too, since such an object needs a context to live in.
void WQVOpenGLEngine::InitializeScreenRenderingContext(
    const int& colorBits, const int& alphaBits, const QVRendererInitializationParams& params) {
  const char* prefix = "WQVOpenGLEngine::InitializeScreenRenderingContext";
  if (!m_screenDeviceContext || !m_extensionsManager) {
    QVOpenGLFail("%s, !m_screenDeviceContext || !m_extensionsManager", prefix);
  }
  PIXELFORMATDESCRIPTOR descriptor{};
  const int format = ChooseBestPixelFormat(PFD_DRAW_TO_WINDOW, colorBits, alphaBits, params,
                                           m_extensionsManager, &descriptor);
  if (format == 0) {
    QVOpenGLFail("%s, ChooseBestPixelFormat() failed.", prefix);
  }
  // The format must be set before the context is created, because wglCreateContext takes it from
  // the device context.
  if (!SetPixelFormat(m_screenDeviceContext, format, &descriptor)) {
    QVOpenGLFail("%s, SetPixelFormat() failed.", prefix);
  }
  m_screenRenderingContext = wglCreateContext(m_screenDeviceContext);
  if (!m_screenRenderingContext) {
    QVOpenGLFail("%s, wglCreateContext() failed.", prefix);
  }
  if (!wglMakeCurrent(m_screenDeviceContext, m_screenRenderingContext)) {
    QVOpenGLFail("%s, wglMakeCurrent() failed.", prefix);
  }
}

// Prepares one of two targets: a frame-buffer object in a window context, with a plain buffer for
// the frames read back, or a bitmap with a device context and an OpenGL context of its own. Which
// of them was built is later recognised by m_offScreenRenderingContext, which stays null on the
// first path.
void WQVOpenGLEngine::InitializeOffScreenRenderingContext(
    const int& colorBits, const int& alphaBits, const QVRendererInitializationParams& params) {
  const char* prefix = "WQVOpenGLEngine::InitializeOffScreenRenderingContext";
  // A negative size is refused like a missing one.
  if (!m_screenDeviceContext || !m_extensionsManager || m_outputWidth <= 0 ||
      m_outputHeight <= 0) {
    QVOpenGLFail("%s, !m_screenDeviceContext || !m_extensionsManager || m_outputWidth == 0 || "
                 "m_outputHeight == 0", prefix);
  }
  const int bytesPerPixel = (colorBits + alphaBits) / 8;

  if (m_extensionsManager->Has(kFBO)) {
    InitializeScreenRenderingContext(colorBits, alphaBits, params);
    // Called after the window context has become current, since frame-buffer objects are created
    // in the current context.
    m_extensionsManager->InitializeFBO(m_outputWidth, m_outputHeight);
    // The bit is read again because it tells whether the initialization worked; without this test
    // a failure would go unnoticed.
    if (!m_extensionsManager->Has(kFBO)) {
      QVOpenGLFail("%s, InitializeFBO failed.", prefix);
    }
    delete[] m_allocatedRenderBuffer;
    m_allocatedRenderBuffer = nullptr;
    // The factors are widened before they are multiplied, so that a large size does not overflow
    // int. A frame of 640 by 480 with 4 bytes per pixel takes 1,228,800 bytes.
    m_allocatedRenderBuffer = new unsigned char[static_cast<size_t>(m_outputWidth) *
                                                static_cast<size_t>(m_outputHeight) *
                                                static_cast<size_t>(bytesPerPixel)];
    return;
  }

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = m_outputWidth;
  info.bmiHeader.biHeight = m_outputHeight;  // positive: bottom row first
  info.bmiHeader.biPlanes = 1;
  // At 32 bits per pixel the rows need no padding to reach the 4-byte boundary that bitmaps
  // require: 641 pixels take 2,564 bytes.
  info.bmiHeader.biBitCount = static_cast<WORD>(colorBits + alphaBits);
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  m_offScreenBitmapHandle =
      CreateDIBSection(m_screenDeviceContext, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!m_offScreenBitmapHandle) {
    QVOpenGLFail("%s, !m_offScreenBitmapHandle", prefix);
  }
  m_offScreenBitmapBits = static_cast<unsigned char*>(bits);
  m_offScreenDeviceContext = CreateCompatibleDC(nullptr);
  if (!m_offScreenDeviceContext) {
    QVOpenGLFail("%s, CreateCompatibleDC( NULL ) failed.", prefix);
  }
  // A new memory device context holds a one-by-one monochrome bitmap, so the real one must be
  // selected before a pixel format is chosen and set for it.
  if (!SelectObject(m_offScreenDeviceContext, m_offScreenBitmapHandle)) {
    QVOpenGLFail("%s, SelectObject() failed.", prefix);
  }
  PIXELFORMATDESCRIPTOR descriptor{};
  // This leaves no context current, which does no harm here because the bitmap's own context is
  // created just afterwards.
  const int format = ChooseBestPixelFormat(PFD_DRAW_TO_BITMAP, colorBits, alphaBits, params,
                                           m_extensionsManager, &descriptor);
  if (format == 0) {
    QVOpenGLFail("%s, ChooseBestPixelFormat() failed.", prefix);
  }
  if (!SetPixelFormat(m_offScreenDeviceContext, format, &descriptor)) {
    QVOpenGLFail("%s, SetPixelFormat() failed.", prefix);
  }
  m_offScreenRenderingContext = wglCreateContext(m_offScreenDeviceContext);
  if (!m_offScreenRenderingContext) {
    QVOpenGLFail("%s, wglCreateContext() failed.", prefix);
  }
  if (!wglMakeCurrent(m_offScreenDeviceContext, m_offScreenRenderingContext)) {
    QVOpenGLFail("%s, wglMakeCurrent() failed.", prefix);
  }
}

// Copies the finished frame into the engine's memory and returns a pointer to it. The engine keeps
// ownership: the next call overwrites the bytes, and a mode change or the destructor frees them,
// so a caller that needs the frame longer must copy it.
unsigned char* WQVOpenGLEngine::GetRenderedFrameForPlatform() {
  return QV_OPENGL_GUARD({
    const char* prefix = "WQVOpenGLEngine::GetRenderedFrameForPlatform";
    if (m_renderingMode != kOffScreenRenderingMode || !m_extensionsManager) {
      QVOpenGLFail("%s, kOffScreen != m_renderingMode || !m_extensionsManager", prefix);
    }
    // The path is the one the mode change built: a context of the bitmap's own means the
    // bitmap path, whatever the detection on that context found afterwards.
    if (!m_offScreenRenderingContext) {
      if (!m_allocatedRenderBuffer) {
        QVOpenGLFail("%s, !m_allocatedRenderBuffer", prefix);
      }
      m_extensionsManager->SetupReadingFromMultiSampledBuffer(m_outputWidth, m_outputHeight);
      // Four channels of one byte each match the 4 bytes per pixel the buffer was allocated with.
      // The read stands between the manager's two setup calls, which select what is read and then
      // what is drawn to.
      glReadPixels(0, 0, m_outputWidth, m_outputHeight, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                   m_allocatedRenderBuffer);
      CheckGLError("%s, glReadPixels( 0, 0, width = %d, height = %d, GL_BGRA_EXT, "
                   "GL_UNSIGNED_BYTE, renderBuffer = %d ) failed.",
                   prefix, m_outputWidth, m_outputHeight, m_allocatedRenderBuffer ? 1 : 0);
      m_extensionsManager->SetupWritingToMultiSampledBuffer();
      return m_allocatedRenderBuffer;
    }
    // The driver cannot draw into the bitmap's bytes, so the picture is copied there: same
    // pointer, same layout (blue, green, red, alpha; bottom row first).
    if (!m_offScreenBitmapBits) {
      QVOpenGLFail("%s, !m_offScreenBitmapBits", prefix);
    }
    glReadPixels(0, 0, m_outputWidth, m_outputHeight, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                 m_offScreenBitmapBits);
    CheckGLError("%s, glReadPixels( 0, 0, width = %d, height = %d, GL_BGRA_EXT, "
                 "GL_UNSIGNED_BYTE, bitmapBits ) failed.",
                 prefix, m_outputWidth, m_outputHeight);
    return m_offScreenBitmapBits;
  });
}

// Each call creates a new engine, and the caller takes ownership of it.
QVOpenGLEngine* GetOpenGLEngine() {
  return QV_OPENGL_GUARD({ return static_cast<QVOpenGLEngine*>(new WQVOpenGLEngine()); });
}
