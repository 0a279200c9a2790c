// The video renderer as a player: construction and its refusals, fonts by language and
// size, real-time playback on the manual clock with the editing audio, trims skipped on
// seek and during playback, the end of the timeline, the states that refuse calls, the
// rendering modes and the pan-zoom preview.
#include "renderer/QVTNVideoRenderer.h"

#include "bridge/QVTNDOMHostObjectCommunicator.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "LogCapture.h"
#include "NamedCases.h"
#include "RendererTestProject.h"

#include "IQVRenderEngine.h"
#include "QVGenericMultiVideoDecoder.h"
#include "QVOpenGLRenderer.h"

#include "QVAudioController.h"
#include "QVKnownFolders.h"
#include "QVPath.h"
#include "QVWGLOpenGL.h"
#include "QVWGLTesting.h"
#include "QVWin32Testing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

std::array<int, 4> CurrentViewport() {
  std::array<int, 4> viewport{};
  glGetIntegerv(GL_VIEWPORT, viewport.data());
  return viewport;
}

float EyeDistance(QVTNVideoRenderer& renderer) {
  return dynamic_cast<QVOpenGLRenderer&>(renderer.GetRenderer()).GetEyeDistanceForTesting();
}

QVRenderingMode EngineMode(QVTNVideoRenderer& renderer) {
  return renderer.GetRenderer().GetEngine().GetRenderingMode();
}

// ---- The test bench's own pictures ------------------------------------------------------

class RendererProjectTest : public RendererTest {};

TEST_F(RendererProjectTest, ManifestsPlayTheTracksWithTheirColourMarkAndFrameNumber) {
  RendererProjectOptions options;
  options.beginBrandingMS = 1000;
  RendererTestProject& project = MakeProject(options);
  EXPECT_EQ(5000, project.DurationMS());
  EXPECT_TRUE(fs::exists(project.Folder() / "tnmanifest.xml"));
  struct Probe {
    const char* manifest;
    double seconds;
    TrackColour colour;
    int number;
  };
  // Branding plays on the presentation track only.
  for (const Probe& probe : {Probe{"presentation_video.xml", 2.5, kPresentationColour, 15},
                             Probe{"presenter_video.xml", 1.3, kPresenterColour, 3},
                             Probe{"presentation_video.xml", 0.4, kBrandingColour, 4}}) {
    QVGenericMultiVideoDecoder decoder(
        QVString(project.Folder().string()),
        QVString((project.Folder() / probe.manifest).string()),
        IQVMediaDecoder::kQVVideoFourCC24Bit, static_cast<IQVMediaDecoder::QVMediaDecoderMode>(2));
    std::vector<uint8_t> frame(160 * 90 * 3);
    ASSERT_EQ(kQVErrSuccess, decoder.GetVideoDataAtTime(frame.data(), static_cast<int>(frame.size()),
                                                        probe.seconds, false, nullptr));
    const TrackReading reading = ReadTrackPicture(frame.data(), 160, 90, 3, true, probe.colour);
    EXPECT_TRUE(reading.colour) << probe.manifest << " at " << probe.seconds;
    EXPECT_TRUE(reading.markTopLeft) << probe.manifest << " at " << probe.seconds;
    EXPECT_EQ(probe.number, reading.number) << probe.manifest << " at " << probe.seconds;
  }
}

// ---- Construction refusals (no OpenGL needed: they come before the renderer starts) ----

class RendererConstructionTest : public RendererTest {};

TEST_F(RendererConstructionTest, NullWindowIsRefused) {
  RendererTestProject& project = MakeProject();
  QV_EXPECT_KEY(QVTNVideoRenderer(project.Context(), QVRect(), 320, 180, m_callback, &m_callback,
                                  nullptr, m_domHost, m_fontManager),
                "kQVErrorInternal");
}

TEST_F(RendererConstructionTest, ManifestThatIsNotXMLIsRefused) {
  RendererTestProject& project = MakeProject();
  const fs::path renamed = project.Folder() / "presenter_video.txt";
  fs::copy_file(project.Folder() / "presenter_video.xml", renamed);
  project.Context().SetPresenterFile(QVFile(QVPath(renamed.string())));
  AssertRecorder asserts;
  QV_EXPECT_KEY(MakeRenderer(project), "kQVErrorInvalidDecoderFileExtension");
  EXPECT_TRUE(asserts.Saw("QVTNVideoRenderer::InitializeSource, Extension check failed."));
}

// ---- Fonts ------------------------------------------------------------------------------

struct FontCase {
  const char* name;
  const char* language;
  const char* folder;
  const char* firstFile;  // the lower-third title's HD file
  const char* lastFile;   // the closed caption's SD file
};
QV_PRINT_CASE_NAME(FontCase)

const FontCase kFontCases[] = {
    {"english", "en_US", "Latin", "lowerThirdTitleHD.fnt", "closedCaptionSD.fnt"},
    {"german_uses_latin", "de_DE", "Latin", "lowerThirdTitleHD.fnt", "closedCaptionSD.fnt"},
    {"japanese", "ja_JP", "Japanese", "Japanese.fnt", "Japanese.fnt"},
    {"korean", "ko_KR", "Korean", "Korean.fnt", "Korean.fnt"},
    {"japanese_needs_the_region", "ja", "Latin", "lowerThirdTitleHD.fnt", "closedCaptionSD.fnt"},
};

class RendererFontTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(RendererFontTest, EightFontsComeFromTheLanguagesScriptFolder) {
  const FontCase& row = GetParam();
  const std::vector<QVString> paths =
      QVTNVideoRenderer::GetGenericTextFontPaths(QVString(row.language));
  ASSERT_EQ(8u, paths.size());
  const fs::path program = QVGetKnownFolderPath(QVKnownFolder::kExecutableFolder)
                               .GetPathString()
                               .GetUTF8String();
  EXPECT_EQ(program / "Fonts" / row.folder / row.firstFile, fs::path(paths[0].GetUTF8String()));
  EXPECT_EQ(program / "Fonts" / row.folder / row.lastFile, fs::path(paths[7].GetUTF8String()));
  if (std::string(row.folder) == "Latin") {
    EXPECT_EQ("titleTextSD.fnt", fs::path(paths[5].GetUTF8String()).filename());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RendererFontTest, ::testing::ValuesIn(kFontCases),
                         qvtest::CaseName());

TEST(RendererFontSizeTest, OnlyExactly1280By720UsesTheHDFonts) {
  EXPECT_TRUE(QVTNVideoRenderer::UsesHDFonts(QVUINTSize(1280, 720)));
  EXPECT_FALSE(QVTNVideoRenderer::UsesHDFonts(QVUINTSize(1280, 721)));
  EXPECT_FALSE(QVTNVideoRenderer::UsesHDFonts(QVUINTSize(1920, 1080)));
  EXPECT_FALSE(QVTNVideoRenderer::UsesHDFonts(QVUINTSize(320, 180)));
}

// ---- Playback ---------------------------------------------------------------------------

class RendererPlaybackTest : public RendererTest {};

TEST_F(RendererPlaybackTest, PlaysInRealTimeThenStopsAtTheEndAndRewinds) {
  RendererTestProject& project = MakeProject();
  // An upper-case extension is a manifest too.
  const fs::path upper = project.Folder() / "presentation_video.XML";
  fs::copy_file(project.Folder() / "presentation_video.xml", upper);
  project.Context().SetPresentationFile(QVFile(QVPath(upper.string())));
  LogCapture log;
  std::unique_ptr<QVTNVideoRenderer> renderer = MakeRenderer(project);
  const std::string text = log.Text();
  size_t at = 0;
  for (const char* line :
       {"QVTNVideoRenderer::QVTNVideoRenderer...", "QVTNVideoRenderer::Initia lizeSourceDecoders",
        "QVTNVideoRenderer::InitializeSource: Presentation",
        "QVTNVideoRenderer::InitializeSource: Presenter",
        "\tVideo Details: Width:160, Height:90, Duration:4.00, FPS:10.00",
        "QVTNVideoRenderer::InitializeRenderer", "QVTNVideoRenderer::InitializeBrandingIcons",
        "QVTNVideoRenderer::InitializeBackground", "QVTNVideoRenderer::InitializeTransforms",
        "QVTNVideoRenderer::InitializeGenericTextParams",
        "QVTNVideoRenderer::InitializeRenderEffects", "QVTNVideoRenderer::QVTNVideoRenderer OK"}) {
    const size_t found = text.find(line, at);
    ASSERT_NE(std::string::npos, found) << "missing or out of order: " << line;
    at = found;
  }
  EXPECT_EQ(kQVTNVideoRendererStopped, renderer->GetState());
  EXPECT_EQ(0, renderer->GetCurrentTimeMS());
  EXPECT_EQ(160, renderer->GetSource(kQVTNRendererSourcePresenter).m_videoDetails.m_width);
  EXPECT_EQ(nullptr, renderer->GetSource(7).m_pVideoDecoder);

  // Ten ticks of 67 ms move the playhead by 670 ms, one report a tick.
  renderer->Play();
  EXPECT_EQ(kQVTNVideoRendererPlaying, renderer->GetState());
  EXPECT_EQ(1, m_callback.Count("OnPanZoomEnabled(0,0)"));
  EXPECT_TRUE(renderer->IsPlaybackTimerArmedForTesting());
  AdvanceUI(670);
  EXPECT_EQ(670, renderer->GetCurrentTimeMS());
  EXPECT_EQ(10, m_callback.Count("OnPlayheadChanged"));

  // The editing audio plays from where the playback started.
  const QVAudioController& audio = renderer->GetAudioPlayerForTesting().GetAudioController();
  EXPECT_TRUE(audio.IsPlaying());
  EXPECT_EQ(1, audio.GetPlaybackStartPosition());

  // Pause keeps the playhead while the clock goes on.
  renderer->Pause();
  EXPECT_FALSE(audio.IsPlaying());
  EXPECT_EQ(kQVTNVideoRendererStopped, renderer->GetState());
  EXPECT_FALSE(renderer->IsPlaybackTimerArmedForTesting());
  AdvanceUI(1000);
  EXPECT_EQ(670, renderer->GetCurrentTimeMS());

  // Stop needs a playing renderer.
  {
    AssertRecorder asserts;
    renderer->Stop();
    EXPECT_EQ(1u, asserts.Count());
    EXPECT_EQ(kQVTNVideoRendererStopped, renderer->GetState());
    renderer->Pause();  // accepted while stopped
    EXPECT_EQ(1u, asserts.Count());
  }

  // Playing on from 670 passes the end (4000) and rewinds to 0, stopped.
  m_callback.Clear();
  renderer->Play();
  EXPECT_TRUE(audio.IsPlaying());
  EXPECT_EQ(1 + 670 * 441 / 10, audio.GetPlaybackStartPosition());
  AdvanceUI(3330);  // the last tick reads 3953
  EXPECT_EQ(kQVTNVideoRendererPlaying, renderer->GetState());
  EXPECT_EQ(0, m_callback.Count("OnPlaybackFinished"));
  AdvanceUI(67);
  EXPECT_EQ(kQVTNVideoRendererStopped, renderer->GetState());
  EXPECT_EQ(0, renderer->GetCurrentTimeMS());
  EXPECT_EQ(1, m_callback.Count("OnPlaybackFinished"));
  EXPECT_FALSE(renderer->IsPlaybackTimerArmedForTesting());
  EXPECT_FALSE(audio.IsPlaying());
  AdvanceUI(670);
  EXPECT_EQ(0, renderer->GetCurrentTimeMS());
}

TEST_F(RendererPlaybackTest, TrimsAreSkippedBySeeksAndByPlaybackThatFollowsTheClock) {
  RendererProjectOptions options;
  options.recordingMS = 9000;
  options.frameRate = 5.0;
  options.trims = {{5000, 2000}};
  options.presenter = false;
  RendererTestProject& project = MakeProject(options);
  std::unique_ptr<QVTNVideoRenderer> renderer = MakeRenderer(project);
  // Without a presenter track there is only the presentation source.
  EXPECT_NE(nullptr, renderer->GetSource(kQVTNRendererSourcePresentation).m_pVideoDecoder);
  EXPECT_EQ(nullptr, renderer->GetSource(kQVTNRendererSourcePresenter).m_pVideoDecoder);

  // A seek into the trim lands at its end and says so once; a seek outside says nothing.
  renderer->Seek(6000);
  EXPECT_EQ(7000, renderer->GetCurrentTimeMS());
  EXPECT_EQ(1, m_callback.Count("OnPlayheadChanged"));
  renderer->Seek(3000);
  EXPECT_EQ(3000, renderer->GetCurrentTimeMS());
  EXPECT_EQ(1, m_callback.Count("OnPlayheadChanged"));

  // Playback that reaches the trim jumps to its end and goes on from there in real time.
  renderer->Seek(4900);
  renderer->Play();
  AdvanceUI(134);  // 5034: inside the trim
  EXPECT_EQ(7000, renderer->GetCurrentTimeMS());
  AdvanceUI(67);
  EXPECT_EQ(7067, renderer->GetCurrentTimeMS());
  // A late tick reads the clock, not the number of ticks.
  m_callback.Clear();
  QVWin32AdvanceClockForTesting(335);
  PumpUI();
  EXPECT_EQ(7402, renderer->GetCurrentTimeMS());
  EXPECT_EQ(1, m_callback.Count("OnPlayheadChanged"));
  renderer->Pause();

  // Beyond 2^31 clock ticks (about 3.6 minutes) the playhead still follows the clock.
  project.Context().SetProjectDuration(600000);
  renderer->Seek(1000);
  renderer->Play();
  QVWin32AdvanceClockForTesting(250000);
  PumpUI();
  EXPECT_EQ(251000, renderer->GetCurrentTimeMS());
  renderer->Pause();
  project.Context().SetProjectDuration(static_cast<unsigned>(project.DurationMS()));

  // In the editor's trim mode a playback that starts inside a trim plays through it.
  project.Context().SetIsEditorInTrimMode(true);
  m_callback.Clear();
  renderer->Seek(6000);
  EXPECT_EQ(6000, renderer->GetCurrentTimeMS());
  EXPECT_EQ(0, m_callback.Count("OnPlayheadChanged"));
  renderer->Play();
  AdvanceUI(670);
  EXPECT_EQ(6670, renderer->GetCurrentTimeMS());
  renderer->Stop();
  EXPECT_EQ(kQVTNVideoRendererStopped, renderer->GetState());
}

// ---- Modes, states that draw nothing, pan-zoom preview ----------------------------------

class RendererModesTest : public RendererTest {};

// A publish leaves the engine in the null mode (its resources freed) until the page asks for
// the screen back. A seek or a play that comes first (a click crossing the publish's end)
// draws on the screen again; it used to fail every frame, no context being current.
TEST_F(RendererPlaybackTest, SeekAndPlayAfterAPublishDrawOnTheScreenAgain) {
  RendererTestProject& project = MakeProject();
  auto renderer = MakeRenderer(project);
  const auto asPublishLeavesIt = [&renderer] {
    renderer->FreeRenderResources();
    renderer->SetRenderingMode(kNullRenderingMode);
  };
  asPublishLeavesIt();
  renderer->Seek(500);
  EXPECT_EQ(kScreenRenderingMode, EngineMode(*renderer));
  asPublishLeavesIt();
  renderer->Play();
  AdvanceUI(670);
  EXPECT_EQ(kScreenRenderingMode, EngineMode(*renderer));
  EXPECT_EQ(1170, renderer->GetCurrentTimeMS());
  EXPECT_EQ(0, m_callback.Count("OnException")) << ::testing::PrintToString(m_callback.Calls());
  renderer->Pause();
}

TEST_F(RendererModesTest, ModesStatesAndPanZoomPreview) {
  RendererTestProject& project = MakeProject();
  HWND window = CreateRendererWindow(400, 300);
  std::unique_ptr<QVTNVideoRenderer> renderer = std::make_unique<QVTNVideoRenderer>(
      project.Context(), QVRect(), 400u, 300u, m_callback, &m_callback, window, m_domHost,
      m_fontManager);

  // Publishing and finished renderers draw nothing.
  ASSERT_TRUE(QVWGLPresentedImageForTesting(window).pixels.empty());
  renderer->SetStateForTesting(kQVTNVideoRendererPublishing);
  renderer->RenderFrame(true);
  renderer->SetStateForTesting(kQVTNVideoRendererPublishFinished);
  renderer->RenderFrame(false);
  EXPECT_TRUE(QVWGLPresentedImageForTesting(window).pixels.empty());
  renderer->SetStateForTesting(kQVTNVideoRendererStopped);
  renderer->RenderFrame(false);
  EXPECT_FALSE(QVWGLPresentedImageForTesting(window).pixels.empty());

  // The sound is rebuilt on request; a publishing renderer refuses (its thread reads it).
  renderer->ReloadAudio(nullptr);
  EXPECT_EQ(1, m_callback.Count("OnAudioReloaded"));
  renderer->SetStateForTesting(kQVTNVideoRendererPublishing);
  QV_EXPECT_KEY(renderer->ReloadSources(), "kQVTNPublishInProgressEditRefused");
  EXPECT_EQ(1, m_callback.Count("OnAudioReloaded"));
  renderer->SetStateForTesting(kQVTNVideoRendererStopped);

  // Screen mode: the window's viewport and the project's perspective.
  EXPECT_EQ(kScreenRenderingMode, EngineMode(*renderer));
  EXPECT_EQ((std::array<int, 4>{0, 0, 400, 300}), CurrentViewport());
  EXPECT_FLOAT_EQ(90.0f, EyeDistance(*renderer));
  renderer->UpdateViewport(200, 150, 320, 180);
  EXPECT_EQ((std::array<int, 4>{0, 0, 200, 150}), CurrentViewport());

  // Off screen: the publish size's viewport. Textures belong to one rendering context, so
  // they are freed before every change.
  renderer->SetPublishSize(QVUINTSize(240, 136));
  renderer->FreeRenderResources();
  renderer->SetRenderingMode(kOffScreenRenderingMode);
  EXPECT_EQ(kOffScreenRenderingMode, EngineMode(*renderer));
  EXPECT_EQ((std::array<int, 4>{0, 0, 240, 136}), CurrentViewport());
  EXPECT_FLOAT_EQ(90.0f, EyeDistance(*renderer));
  QV_EXPECT_KEY(renderer->SetRenderingMode(3), "kQVErrorInternal");
  EXPECT_EQ(kOffScreenRenderingMode, EngineMode(*renderer));
  renderer->FreeRenderResources();
  // A window resized meanwhile is kept for the screen, which takes its size back after.
  renderer->UpdateViewport(360, 200, 320, 180);
  EXPECT_EQ((std::array<int, 4>{0, 0, 240, 136}), CurrentViewport());
  renderer->SetRenderingMode(kNullRenderingMode);
  renderer->RestoreScreenRendering();
  EXPECT_EQ(kScreenRenderingMode, EngineMode(*renderer));
  EXPECT_EQ((std::array<int, 4>{0, 0, 360, 200}), CurrentViewport());

  // The preview goes out once per playhead, unless forced.
  m_callback.Clear();
  renderer->SetPanZoomPreviewMode(true);
  EXPECT_EQ(1, m_domHost.Count("SetPresentationImageSize(160,90)"));
  EXPECT_EQ(1, m_domHost.Count("SetPresentationImageBuffer"));
  EXPECT_EQ(1, m_callback.Count("OnPanZoomEnabled(1,"));
  EXPECT_EQ(4u * 160 * 90, m_domHost.GetPresentationImage().pixels.size());
  renderer->RefreshPanZoom(false);
  EXPECT_EQ(1, m_callback.Count("OnPanZoomEnabled"));
  renderer->RefreshPanZoom(true);
  EXPECT_EQ(2, m_callback.Count("OnPanZoomEnabled"));
  renderer->Seek(1000);
  EXPECT_EQ(3, m_callback.Count("OnPanZoomEnabled"));
  EXPECT_EQ(1000, renderer->GetLastPanZoomPreviewMSForTesting());

  // While seeking both tracks are not pan-zoomable, and the preview waits for the end.
  renderer->BeginSeek();
  EXPECT_EQ(1, m_callback.Count("OnPanZoomEnabled(0,0)"));
  renderer->Seek(2000);
  EXPECT_EQ(1000, renderer->GetLastPanZoomPreviewMSForTesting());
  renderer->EndSeek();
  EXPECT_EQ(2000, renderer->GetLastPanZoomPreviewMSForTesting());
  EXPECT_EQ(5, m_callback.Count("OnPanZoomEnabled"));
}

// ---- Destruction while publishing, and one drawn frame ------------------------------------

class RendererLifeTest : public RendererTest {};

TEST_F(RendererLifeTest, DestroyedWhilePublishingCancelsJoinsAndDeletesTheFile) {
  RendererProjectOptions options;
  options.recordingMS = 6000;
  RendererTestProject& project = MakeProject(options);
  const fs::path output = project.Folder().parent_path() / "Published" / "Talk.mp4";
  std::unique_ptr<QVTNVideoRenderer> renderer = MakeRenderer(project);
  renderer->StartPublish();
  ASSERT_EQ(kQVTNVideoRendererPublishing, renderer->GetState());
  ASSERT_TRUE(renderer->IsPublishTimerArmedForTesting());
  renderer.reset();
  EXPECT_EQ(1, m_callback.Count("OnPublishFinished(1,"));
  EXPECT_FALSE(fs::exists(output));
  // The next renderer finds no timer of the old one.
  std::unique_ptr<QVTNVideoRenderer> next = MakeRenderer(project);
  EXPECT_FALSE(next->IsPublishTimerArmedForTesting());
  EXPECT_FALSE(next->IsPlaybackTimerArmedForTesting());
}

TEST_F(RendererLifeTest, PreviewFrameShowsBothTracksAtThePlayheadUpright) {
  RendererTestProject& project = MakeProject();
  HWND window = CreateRendererWindow(320, 180);
  std::unique_ptr<QVTNVideoRenderer> renderer = std::make_unique<QVTNVideoRenderer>(
      project.Context(), QVRect(), 320u, 180u, m_callback, &m_callback, window, m_domHost,
      m_fontManager);
  renderer->Seek(1500);
  const QVWGLPresentedImage image = QVWGLPresentedImageForTesting(window);
  ASSERT_EQ(320, image.width);
  ASSERT_EQ(180, image.height);
  // Side by side: each half of the window holds one track somewhere; both colours show.
  auto shows = [&image](const TrackColour& colour) {
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
        if (std::abs(p[2] - colour.red) < 30 && std::abs(p[1] - colour.green) < 30 &&
            std::abs(p[0] - colour.blue) < 30) {
          return true;
        }
      }
    }
    return false;
  };
  EXPECT_TRUE(shows(kPresentationColour));
  EXPECT_TRUE(shows(kPresenterColour));
  // The sources' frames are those of 1.5 s, upright (read from the decoded buffers).
  for (int kind : {kQVTNRendererSourcePresentation, kQVTNRendererSourcePresenter}) {
    const QVTNRendererSource& source = renderer->GetSource(kind);
    const TrackReading reading = ReadTrackPicture(
        source.m_frameBuffer.get(), 160, 90, 3, true,
        kind == kQVTNRendererSourcePresentation ? kPresentationColour : kPresenterColour);
    EXPECT_TRUE(reading.colour) << kind;
    EXPECT_TRUE(reading.markTopLeft) << kind;
    EXPECT_EQ(15, reading.number) << kind;
  }
}

}  // namespace
}  // namespace qvtest

namespace {

// A graphics error in the middle of a frame, once the decoders decode ahead on their threads
// (frames asked for in order while playing): the failure reaches the caller only after those
// threads have ended, so none reads a decoder on behind the failure's handling. Playing on
// starts them again.
class RendererMidFrameFailureTest : public qvtest::RendererTest {};

TEST_F(RendererMidFrameFailureTest, LeavesNoDecoderThreadRunning) {
  qvtest::RendererTestProject& project = MakeProject();
  std::unique_ptr<QVTNVideoRenderer> renderer = MakeRenderer(project);
  const auto decodingAhead = [&renderer] {
    bool any = false;
    for (int kind : {kQVTNRendererSourcePresentation, kQVTNRendererSourcePresenter}) {
      const auto* decoder = dynamic_cast<const QVGenericMultiVideoDecoder*>(
          renderer->GetSource(kind).m_pVideoDecoder.get());
      any = any || (decoder != nullptr && decoder->IsDecodingAheadForTesting());
    }
    return any;
  };
  renderer->Play();
  AdvanceUI(670);
  ASSERT_TRUE(decodingAhead());

  // The next tick's frame fetches (and hands the frames after it to the threads), then
  // fails to present.
  QVWGLFailNextCallsForTesting("SwapBuffers", 1);
  QV_EXPECT_KEY(AdvanceUI(67), "kQVTNOpenGLError");
  EXPECT_FALSE(decodingAhead());

  AdvanceUI(670);
  EXPECT_TRUE(decodingAhead());
  renderer->Pause();
}

}  // namespace
