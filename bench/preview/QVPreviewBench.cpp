// The preview's frame on llvmpipe at 1280x720, with references measured in the same run:
//  - "readback": the publishing read-back of an off-screen 720p frame (multisample resolve,
//    then glReadPixels of BGRA), synchronous as the engine does it, against a pixel-buffer
//    read started after frame n and mapped after frame n+1 is drawn, and the resolve alone
//    (no read), which splits the read-back's time into the resolve and the copy out;
//  - "preview": composition + draw of a two-source frame by the video renderer, against the
//    same two frames drawn as two plain textured quads straight through OpenGL.
// Each figure is the median of a few runs of frames per second; the goal of the preview is
// 60 frames per second or more. LP_NUM_THREADS (Mesa's rasterizer threads) is printed.
#include "renderer/QVTNVideoRenderer.h"

#include "IQVRenderEngine.h"
#include "QVOpenGLExtensionsManager.h"
#include "QVOpenGLRenderer.h"

#include "RendererTestProject.h"
#include "TestEnvironment.h"

#include "QVRendererInitializationParams.h"

#include "QVWGLOpenGL.h"
#include "QVWGLTesting.h"
#include "windows.h"
#include "wingdi.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kWarmUpFrames = 10;
constexpr int kFramesPerRun = 120;
constexpr int kRuns = 5;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;
constexpr int kRecordingMS = 3000;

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

// Two pictures (BGRA, top row first, kWidth x kHeight) as textures, drawn as two plain quads
// side by side in the middle of the frame, as the side-by-side layout places the two tracks.
// Each draw uploads both pictures again, as new decoded frames would be, and leaves the GL
// state as it found it, so that it can share a context with the video renderer.
class TwoQuads {
 public:
  TwoQuads(std::vector<uint8_t> left, std::vector<uint8_t> right) : m_pictures{std::move(left), std::move(right)} {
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

  void Draw() const {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    const float top = kHeight * 0.75f;
    const float bottom = kHeight * 0.25f;
    DrawQuad(0, 0.0f, bottom, kWidth * 0.5f, top);
    DrawQuad(1, kWidth * 0.5f, bottom, kWidth, top);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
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

TwoQuads TrackQuads() {
  return TwoQuads(qvtest::TrackPicture(qvtest::kPresentationColour, kWidth, kHeight, 0),
                  qvtest::TrackPicture(qvtest::kPresenterColour, kWidth, kHeight, 0));
}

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
  const TwoQuads quads = TrackQuads();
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
  // The multisample resolve alone, without reading anything back: what the driver's
  // threads spend on it, apart from the copy out.
  const Variant resolveOnly{[&] {
    quads.Draw();
    renderer.PostRender();
    extensions.SetupReadingFromMultiSampledBuffer(kWidth, kHeight);
    extensions.SetupWritingToMultiSampledBuffer();
    glFinish();
  }};
  const std::vector<double> rates =
      MedianFramesPerSecond({drawOnly, synchronous, pixelBuffer, resolveOnly});
  // Both reads give the same picture (every frame is the same).
  synchronous.frame();
  const std::vector<uint8_t> synchronousPicture = copy;
  std::fill(copy.begin(), copy.end(), uint8_t{0});
  pixelBuffer.frame();
  pixelBuffer.finish();
  const bool samePicture = copy == synchronousPicture;
  buffers.remove(2, pack);

  std::printf("readback %dx%d samples=%d LP_NUM_THREADS=%s: draw only %.1f fps, synchronous read-back %.1f fps, "
              "pixel-buffer read-back %.1f fps (%s), pixel-buffer / synchronous %.2f\n",
              kWidth, kHeight, samples, Threads().c_str(), rates[0], rates[1], rates[2],
              samePicture ? "same picture" : "A DIFFERENT PICTURE", rates[2] / rates[1]);
  // Milliseconds a frame: the resolve is the difference between the first two, the read and
  // the hand-over what remains of the synchronous read-back.
  std::printf("readback: draw and resolve %.1f fps; resolve %.1f ms, read and hand-over %.1f ms "
              "a frame\n",
              rates[3], 1000.0 / rates[3] - 1000.0 / rates[0], 1000.0 / rates[1] - 1000.0 / rates[3]);
  renderer.Free();
  return 0;
}

// The video renderer over a 720p project of two 1280x720 recordings side by side, made as
// the renderer's tests make theirs (the project's own writers, a real project context, the
// editing audio on the silent sink), in a temporary home of the process's sandbox
// (qvtest::InitializeTestProcess), removed at the end.
class PreviewSession : public qvtest::RendererTest {
 public:
  PreviewSession() {
    qvtest::EnterTestHome("preview");
    SetUp();
  }
  ~PreviewSession() override {
    m_renderer.reset();
    m_project.reset();
    if (m_window) DestroyWindow(m_window);
    TearDown();
    qvtest::LeaveTestHome();
  }
  PreviewSession(const PreviewSession&) = delete;
  PreviewSession& operator=(const PreviewSession&) = delete;

  // `settings` may change the renderer settings of the project's context.
  QVTNVideoRenderer& Start(const std::function<void(QVRendererInitializationParams&)>& settings) {
    qvtest::RendererProjectOptions options;
    options.projectSize = QVUINTSize{kWidth, kHeight};
    options.sourceWidth = kWidth;
    options.sourceHeight = kHeight;
    options.frameRate = 30.0;
    options.recordingMS = kRecordingMS;
    options.audio = false;
    qvtest::RendererTestProject& project = MakeProject(options);
    settings(project.Context().GetRendererInitializationParams());
    m_window = qvtest::CreateRendererWindow(kWidth, kHeight);
    m_renderer = std::make_unique<QVTNVideoRenderer>(project.Context(), QVRect(), kWidth, kHeight, m_callback,
                                                     &m_callback, m_window, m_domHost, m_fontManager);
    return *m_renderer;
  }

  // Whether the last presented picture shows both tracks' colours, one in each half.
  bool ShowsBothTracks() const {
    const QVWGLPresentedImage image = QVWGLPresentedImageForTesting(m_window);
    if (image.width != kWidth || image.height != kHeight) return false;
    const auto colourAt = [&image](int x) {
      const uint8_t* p = &image.pixels[(static_cast<size_t>(kHeight / 2) * kWidth + x) * 4];
      return qvtest::TrackColour{p[2], p[1], p[0]};
    };
    const auto near = [](const qvtest::TrackColour& a, const qvtest::TrackColour& b) {
      return std::abs(a.red - b.red) <= 40 && std::abs(a.green - b.green) <= 40 && std::abs(a.blue - b.blue) <= 40;
    };
    const qvtest::TrackColour left = colourAt(kWidth / 4);
    const qvtest::TrackColour right = colourAt(kWidth * 3 / 4);
    return (near(left, qvtest::kPresentationColour) && near(right, qvtest::kPresenterColour)) ||
           (near(left, qvtest::kPresenterColour) && near(right, qvtest::kPresentationColour));
  }

 private:
  void TestBody() override {}

  HWND m_window = nullptr;
  std::unique_ptr<QVTNVideoRenderer> m_renderer;
};

int BenchPreview(const char* label, const std::function<void(QVRendererInitializationParams&)>& settings) {
  PreviewSession session;
  QVTNVideoRenderer& player = session.Start(settings);
  IQVRenderer& renderer = player.GetRenderer();
  const TwoQuads quads = TrackQuads();

  // The frame in the middle of the recording, where no fade covers it, composed and drawn
  // again with the source frames already fetched (the playhead has not moved).
  constexpr int kFrameMS = 1500;
  const Variant composeAndDraw{[&] {
    player.SetPlayhead(kFrameMS);
    player.RenderFrame(false);
  }};
  // Frame after frame at 30 per second, decoding included, as playback draws them.
  int playheadMS = kFrameMS;
  const Variant playback{[&] {
    playheadMS = (playheadMS + 33) % kRecordingMS;
    player.SetPlayhead(playheadMS);
    player.RenderFrame(false);
  }};
  const Variant reference{[&] {
    quads.Draw();
    renderer.PostRender();
  }};
  // What each draws, so that the figures are of real pictures.
  composeAndDraw.frame();
  const bool rendererShows = session.ShowsBothTracks();
  reference.frame();
  const bool referenceShows = session.ShowsBothTracks();
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  const std::vector<double> rates = MedianFramesPerSecond({composeAndDraw, playback, reference});
  std::printf("preview %dx%d samples=%d, two 1280x720 sources side by side, %s, LP_NUM_THREADS=%s: "
              "composition + draw %.1f fps (playback with decoding %.1f fps), reference two textured "
              "quads %.1f fps, renderer / reference %.2f, goal >= 60 fps: %s\n",
              kWidth, kHeight, samples, label, Threads().c_str(), rates[0], rates[1], rates[2],
              rates[0] / rates[2],
              !(rendererShows && referenceShows) ? "not measured (a picture lacks a track)"
              : rates[0] >= 60.0                 ? "met"
                                                 : "not met");
  return 0;
}

}  // namespace

// Arguments: none for every measurement, or "readback" / "preview" for one.
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  int result = 0;
  if (only.empty() || only == "readback") {
    HWND window = qvtest::CreateRendererWindow(kWidth, kHeight);
    result |= BenchReadBack(window);
    DestroyWindow(window);
  }
  if (only.empty() || only == "preview") {
    qvtest::InitializeTestProcess();
    result |= BenchPreview("default settings", [](QVRendererInitializationParams&) {});
    // Anisotropic filtering ("auto": on wherever the driver has it) is the costliest
    // setting on llvmpipe.
    result |= BenchPreview("OPENGL_AF=off", [](QVRendererInitializationParams& params) {
      params.m_anisotropicFiltering = "off";
    });
    qvtest::FinishTestProcess();
  }
  return result;
}
