// The preview's frame on llvmpipe at 1280x720, with references measured in the same run:
//  - "readback": the publishing read-back of an off-screen 720p frame (multisample resolve,
//    then glReadPixels of BGRA), synchronous as the engine does it, against a pixel-buffer
//    read started after frame n and mapped after frame n+1 is drawn;
//  - "preview": composition + draw of a two-source frame by the video renderer, against the
//    same two frames drawn as two plain textured quads straight through OpenGL.
// Each figure is the median of a few runs of frames per second; the goal of the preview is
// 60 frames per second or more. LP_NUM_THREADS (Mesa's rasterizer threads) is printed.
#include "IQVRenderEngine.h"
#include "QVOpenGLExtensionsManager.h"
#include "QVOpenGLRenderer.h"

#include "QVRendererInitializationParams.h"

#include "QVWGLOpenGL.h"
#include "windows.h"
#include "wingdi.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kWarmUpFrames = 10;
constexpr int kFramesPerRun = 120;
constexpr int kRuns = 5;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;

// One way of making a frame: `frame` makes one, `finish` completes what frames left pending.
struct Variant {
  std::function<void()> frame;
  std::function<void()> finish = [] {};
};

// Frames per second of each variant, the median of kRuns runs; the runs of the variants take
// turns, so that a change in the machine's load falls on all of them alike.
std::vector<double> MedianFramesPerSecond(const std::vector<Variant>& variants) {
  std::vector<std::vector<double>> rates(variants.size());
  for (const Variant& variant : variants) {
    for (int i = 0; i < kWarmUpFrames; ++i) variant.frame();
    variant.finish();
  }
  for (int run = 0; run < kRuns; ++run) {
    for (size_t v = 0; v < variants.size(); ++v) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kFramesPerRun; ++i) variants[v].frame();
      variants[v].finish();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      rates[v].push_back(kFramesPerRun / seconds);
    }
  }
  std::vector<double> medians;
  for (std::vector<double>& r : rates) {
    std::sort(r.begin(), r.end());
    medians.push_back(r[r.size() / 2]);
  }
  return medians;
}

std::string Threads() {
  const char* threads = std::getenv("LP_NUM_THREADS");
  return threads ? threads : "default";
}

HWND CreateBenchWindow() {
  static const char16_t kClass[] = u"QVPreviewBenchWindow";
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(WNDCLASSEXW);
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = kClass;
  RegisterClassExW(&windowClass);
  return CreateWindowExW(0, kClass, u"", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr,
                         nullptr);
}

// A source picture of the given tint with a moving bar, top row first, BGRA.
std::vector<uint8_t> SourcePicture(int width, int height, uint8_t blue, uint8_t green, uint8_t red) {
  std::vector<uint8_t> picture(size_t{static_cast<size_t>(width)} * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &picture[(static_cast<size_t>(y) * width + x) * 4];
      const bool bar = (x / 40) % 4 == 0;
      p[0] = static_cast<uint8_t>(bar ? 255 : (blue + x) & 0xFF);
      p[1] = static_cast<uint8_t>(bar ? 255 : (green + y) & 0xFF);
      p[2] = static_cast<uint8_t>(bar ? 255 : red);
      p[3] = 255;
    }
  }
  return picture;
}

// Two pictures as textures, redrawn as two plain quads: the presentation over the whole
// frame and the presenter in a quarter-size box at the top right, in pixel coordinates.
class TwoQuads {
 public:
  TwoQuads() : m_pictures{SourcePicture(kWidth, kHeight, 40, 80, 200), SourcePicture(kWidth, kHeight, 200, 80, 40)} {
    glGenTextures(2, m_textures);
    for (int i = 0; i < 2; ++i) {
      glBindTexture(GL_TEXTURE_2D, m_textures[i]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                   m_pictures[i].data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~TwoQuads() { glDeleteTextures(2, m_textures); }
  TwoQuads(const TwoQuads&) = delete;
  TwoQuads& operator=(const TwoQuads&) = delete;

  // Uploads both pictures again (as new decoded frames would be) and draws them.
  void Draw() const {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    DrawQuad(0, 0.0f, 0.0f, kWidth, kHeight);
    DrawQuad(1, kWidth * 0.70f, kHeight * 0.70f, kWidth * 0.95f, kHeight * 0.95f);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
  }

 private:
  void DrawQuad(int index, float left, float bottom, float right, float top) const {
    glBindTexture(GL_TEXTURE_2D, m_textures[index]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE,
                    m_pictures[static_cast<size_t>(index)].data());
    // Top row first: t = 0 at the top edge.
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(left, bottom);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(right, bottom);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(right, top);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(left, top);
    glEnd();
  }

  std::vector<uint8_t> m_pictures[2];
  GLuint m_textures[2] = {};
};

// The pixel-buffer calls, loaded as the engine loads them.
struct PackBuffers {
  PFNGLGENBUFFERSARBPROC gen = nullptr;
  PFNGLBINDBUFFERARBPROC bind = nullptr;
  PFNGLBUFFERDATAARBPROC data = nullptr;
  PFNGLMAPBUFFERARBPROC map = nullptr;
  PFNGLUNMAPBUFFERARBPROC unmap = nullptr;
  PFNGLDELETEBUFFERSARBPROC remove = nullptr;

  bool Load() {
    gen = reinterpret_cast<PFNGLGENBUFFERSARBPROC>(wglGetProcAddress("glGenBuffersARB"));
    bind = reinterpret_cast<PFNGLBINDBUFFERARBPROC>(wglGetProcAddress("glBindBufferARB"));
    data = reinterpret_cast<PFNGLBUFFERDATAARBPROC>(wglGetProcAddress("glBufferDataARB"));
    map = reinterpret_cast<PFNGLMAPBUFFERARBPROC>(wglGetProcAddress("glMapBufferARB"));
    unmap = reinterpret_cast<PFNGLUNMAPBUFFERARBPROC>(wglGetProcAddress("glUnmapBufferARB"));
    remove = reinterpret_cast<PFNGLDELETEBUFFERSARBPROC>(wglGetProcAddress("glDeleteBuffersARB"));
    return gen && bind && data && map && unmap && remove;
  }
};

// The consumer's share of a frame: the copy the video sampler makes of it.
void HandOver(const uint8_t* frame, std::vector<uint8_t>& copy) {
  std::memcpy(copy.data(), frame, kFrameBytes);
}

int BenchReadBack(HWND window) {
  QVOpenGLRenderer renderer;
  QVRendererInitializationParams params;
  renderer.Initialize(window, kWidth, kHeight, params);
  // As the renderer goes to publishing: the screen mode's context finds the frame-buffer
  // objects that the off-screen mode then draws into.
  renderer.SetOutputDimension(kWidth, kHeight);
  renderer.SetRenderingMode(kScreenRenderingMode);
  renderer.SetOutputDimension(kWidth, kHeight);
  renderer.SetRenderingMode(kOffScreenRenderingMode);
  QVOpenGLExtensionsManager& extensions = renderer.GetExtensionsManager();
  PackBuffers buffers;
  if (!extensions.Has(kFBO) || !buffers.Load()) {
    std::printf("readback: no frame-buffer objects or pixel buffers on this driver\n");
    return 1;
  }
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  const TwoQuads quads;
  std::vector<uint8_t> copy(kFrameBytes);

  const Variant drawOnly{[&] {
    quads.Draw();
    renderer.PostRender();
    glFinish();
  }};
  const Variant synchronous{[&] {
    quads.Draw();
    renderer.PostRender();
    HandOver(renderer.GetRenderedFrame(), copy);
  }};

  GLuint pack[2] = {};
  buffers.gen(2, pack);
  for (const GLuint buffer : pack) {
    buffers.bind(GL_PIXEL_PACK_BUFFER_ARB, buffer);
    buffers.data(GL_PIXEL_PACK_BUFFER_ARB, static_cast<GLsizeiptrARB>(kFrameBytes), nullptr, GL_STREAM_READ_ARB);
  }
  buffers.bind(GL_PIXEL_PACK_BUFFER_ARB, 0);
  int frame = 0;
  bool pending = false;
  const auto mapPrevious = [&] {
    if (!pending) return;
    buffers.bind(GL_PIXEL_PACK_BUFFER_ARB, pack[(frame + 1) % 2]);
    const void* bytes = buffers.map(GL_PIXEL_PACK_BUFFER_ARB, GL_READ_ONLY_ARB);
    if (bytes) HandOver(static_cast<const uint8_t*>(bytes), copy);
    buffers.unmap(GL_PIXEL_PACK_BUFFER_ARB);
    buffers.bind(GL_PIXEL_PACK_BUFFER_ARB, 0);
    pending = false;
  };
  const Variant pixelBuffer{
      [&] {
        quads.Draw();
        renderer.PostRender();
        // Frame n - 1's read has had frame n's drawing to finish in.
        mapPrevious();
        extensions.SetupReadingFromMultiSampledBuffer(kWidth, kHeight);
        buffers.bind(GL_PIXEL_PACK_BUFFER_ARB, pack[frame % 2]);
        glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        buffers.bind(GL_PIXEL_PACK_BUFFER_ARB, 0);
        extensions.SetupWritingToMultiSampledBuffer();
        glFlush();
        pending = true;
        ++frame;
      },
      mapPrevious};
  const std::vector<double> rates = MedianFramesPerSecond({drawOnly, synchronous, pixelBuffer});
  buffers.remove(2, pack);

  std::printf("readback %dx%d samples=%d LP_NUM_THREADS=%s: draw only %.1f fps, synchronous read-back %.1f fps, "
              "pixel-buffer read-back %.1f fps, pixel-buffer / synchronous %.2f\n",
              kWidth, kHeight, samples, Threads().c_str(), rates[0], rates[1], rates[2], rates[2] / rates[1]);
  renderer.Free();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  HWND window = CreateBenchWindow();
  if (!window) {
    std::printf("preview: no window\n");
    return 1;
  }
  int result = 0;
  if (only.empty() || only == "readback") result |= BenchReadBack(window);
  DestroyWindow(window);
  return result;
}
