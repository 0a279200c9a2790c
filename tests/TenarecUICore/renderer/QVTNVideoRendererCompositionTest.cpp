// Frame composition over a real project: the layers each frame shows, upright and of their
// times; the background and overlay fades; the annotation layer; the texts; the pan-zoom
// editor's annotated image. Each case builds one renderer (an OpenGL context) and looks at
// several playheads through it.
#include "renderer/QVTNVideoRenderer.h"

#include "tenareccore/model/timeline/QVTNAnnotation.h"
#include "tenareccore/model/timeline/QVTNAnnotationManager.h"
#include "tenareccore/model/timeline/QVTNDrawnText.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"
#include "tenareccore/model/timeline/QVTNGenericTextEntriesManager.h"
#include "tenareccore/model/timeline/QVTNPanZoomsManager.h"
#include "tenareccore/compositing/QVTNRenderStringParamsManager.h"

#include "bridge/QVTNDOMHostObjectCommunicator.h"
#include "QVLargeRenderObject3D.h"
#include "QVOpenGLUtils.h"

#include "ExpectKey.h"
#include "ImageBytes.h"
#include "PipeWatchdog.h"
#include "RendererTestProject.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

using qvtest::RendererProjectOptions;
using qvtest::RendererTestProject;
using qvtest::TrackReading;

const QVRect kBox(20, 10, 140, 80);  // in the 160 x 90 presentation

class CompositionTest : public qvtest::RendererTest {
 protected:
  const QVTNRenderModel& Model() const { return m_renderer->GetRenderModelForTesting(); }

  // Builds the project, lets `configure` change its context, and makes its renderer; with
  // `offScreen` the renderer then draws off screen at the project size, so each Seek leaves
  // a frame to read back.
  void Start(const RendererProjectOptions& options,
             const std::function<void(QVTNContext&)>& configure = {}, bool offScreen = false) {
    m_options = options;
    RendererTestProject& project = MakeProject(options);
    if (configure) configure(project.Context());
    m_renderer = MakeRenderer(project);
    if (offScreen) {
      m_renderer->FreeRenderResources();
      m_renderer->SetRenderingMode(2);
    }
  }
  QVTNContext& Context() { return m_project->Context(); }

  // With `key` the presentation's one pan-zoom key, the window of its picture shown at `ms`.
  QVTextureCoord2D PresentationWindowAt(const QVTNPanZoomEntry& key, int ms) {
    auto keys = std::make_unique<QVTNPanZoomEntrySet>();
    keys->insert(key);
    Context().GetPresentationPanZoomsManager().SetEntries(std::move(keys));
    m_renderer->Seek(ms);
    return Model().GetPresentationRenderObject().GetLargeTexturedQuad().GetTexturedQuadVector()
        .at(0).GetTextureCoordVector().at(0);
  }

  // The part of the last off-screen frame (blue-green-red-alpha, bottom row first) that the
  // layer's quad covers once moved by its transform, as a top-row-first picture, shrunk by
  // a pixel on each side so that filtered edges do not count.
  std::vector<uint8_t> LayerPicture(const QVLargeRenderObject3D& layer, int& width, int& height) {
    const QVUINTSize size = m_options.projectSize;
    const uint8_t* frame = m_renderer->GetRenderer().GetRenderedFrame();
    const QVQuad3D& quad = layer.GetLargeTexturedQuad().GetQuad();
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    for (const QVVector3f& corner : quad.m_corners) {
      const QVVector3f p = layer.GetTransform().GetMatrix().TransformPoint(corner);
      // The camera looks from half the output height: a point nearer to it shows larger.
      const float eye = static_cast<float>(size.height) * 0.5f;
      const float scale = eye / (eye - p.z);
      left = std::min(left, p.x * scale);
      right = std::max(right, p.x * scale);
      bottom = std::min(bottom, p.y * scale);
      top = std::max(top, p.y * scale);
    }
    const int x0 = static_cast<int>(std::lround(left + size.width / 2.0f)) + 1;
    const int x1 = static_cast<int>(std::lround(right + size.width / 2.0f)) - 1;
    const int y0 = static_cast<int>(std::lround(size.height / 2.0f - top)) + 1;
    const int y1 = static_cast<int>(std::lround(size.height / 2.0f - bottom)) - 1;
    width = x1 - x0;
    height = y1 - y0;
    std::vector<uint8_t> picture;
    for (int y = y0; y < y1; ++y) {
      const int row = static_cast<int>(size.height) - 1 - y;
      const uint8_t* from = frame + (static_cast<size_t>(row) * size.width + x0) * 4;
      picture.insert(picture.end(), from, from + static_cast<size_t>(width) * 4);
    }
    return picture;
  }

  TrackReading ReadLayer(const QVLargeRenderObject3D& layer, const qvtest::TrackColour& colour) {
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> picture = LayerPicture(layer, width, height);
    return qvtest::ReadTrackPicture(picture.data(), width, height, 4, true, colour);
  }

  // The presentation alone, with the box annotation kBox over [1000, 2000] ms.
  void StartWithAnnotatedPresentation() {
    RendererProjectOptions o;
    o.audio = false;
    o.switchOvers = {{1, 0}};
    Start(o);
    Context().GetAnnotationManager().push_back(
        QVTNAnnotation(kBox, 10000000, 10000000, kQVTNAnnotationClockwise));
  }

  float OverlayAlphaAt(int ms) {
    m_renderer->Seek(ms);
    if (!Model().GetVideoOverlayVisibility()) return 0.0f;
    return Model().GetVideoOverlayRenderObject().GetTransform().GetColor().a;
  }

  RendererProjectOptions m_options;
  std::unique_ptr<QVTNVideoRenderer> m_renderer;
};

TEST_F(CompositionTest, EachLayerShowsTheFrameOfItsTimeUpright) {
  RendererProjectOptions o;
  o.audio = false;
  // Presentation alone, the presenter alone, then side by side with the presenter cropped
  // to its upper left part (texture space: v upwards), which keeps the mark and cuts the
  // painted frame number.
  o.switchOvers = {{1, 0}, {0, 1000}, {2, 2000}};
  Start(
      o,
      [](QVTNContext& context) {
        context.GetTransformInitializationParams().m_presenterCropCoord =
            QVTextureCoord2D(0.0, 0.4, 0.75, 1.0);
        // No fade darkens the pictures.
        context.GetAVEffectInitializationParams().m_videoRecordingFadeMode = kQVTNFadeNever;
      },
      true);

  m_renderer->Seek(500);
  TrackReading reading = ReadLayer(Model().GetPresentationRenderObject(), qvtest::kPresentationColour);
  EXPECT_TRUE(reading.colour);
  EXPECT_TRUE(reading.markTopLeft);
  EXPECT_EQ(reading.number, 5);
  EXPECT_FALSE(Model().GetPresenterVisibility());

  m_renderer->Seek(1500);
  reading = ReadLayer(Model().GetPresenterRenderObject(), qvtest::kPresenterColour);
  EXPECT_TRUE(reading.colour);
  EXPECT_TRUE(reading.markTopLeft);
  EXPECT_EQ(reading.number, 15);

  m_renderer->Seek(3500);  // the side-by-side move is over
  ASSERT_TRUE(Model().GetPresenterVisibility());
  ASSERT_TRUE(Model().GetPresentationVisibility());
  reading = ReadLayer(Model().GetPresentationRenderObject(), qvtest::kPresentationColour);
  EXPECT_TRUE(reading.markTopLeft);
  EXPECT_EQ(reading.number, 35);
  reading = ReadLayer(Model().GetPresenterRenderObject(), qvtest::kPresenterColour);
  EXPECT_TRUE(reading.colour);
  EXPECT_TRUE(reading.markTopLeft);
  EXPECT_NE(reading.number, 35);  // the bars at the picture's bottom are cut away
}

float BackgroundAlpha(const QVTNRenderModel& model) {
  return model.GetProjectBackgroundRenderObject().GetTransform().GetColor().a;
}

TEST_F(CompositionTest, BackgroundFadesOutOverTheMoveToThePresenterAlone) {
  RendererProjectOptions o;
  o.audio = false;
  // Side by side to presenter alone moves for 1000 ms; presentation alone to presenter alone
  // has no move.
  o.switchOvers = {{2, 0}, {0, 1000}, {1, 2500}, {0, 3000}};
  Start(o, [](QVTNContext& c) { c.GetRendererInitializationParams().m_backgroundColor.a = 0.8f; });

  const std::pair<int, float> expected[] = {
      {500, 0.8f}, {1000, 0.8f}, {1250, 0.6f}, {2000, 0.0f}, {2400, 0.0f},
      {2700, 0.8f}, {3000, 0.0f} /* no move: gone at once */};
  for (const auto& [ms, alpha] : expected) {
    m_renderer->Seek(ms);
    EXPECT_FLOAT_EQ(BackgroundAlpha(Model()), alpha) << ms;
  }
  EXPECT_TRUE(Model().GetProjectBackgroundVisibility());
}

TEST_F(CompositionTest, OverlayFadesOverBrandingHalvesAndTheRecordingByItsMode) {
  RendererProjectOptions o;
  o.audio = false;
  o.beginBrandingMS = 1200;  // shorter than two 1000 ms fades: 600 ms in, 600 ms out
  o.switchOvers = {{6, 0}, {2, 1200}};
  Start(o);
  const int end = m_project->DurationMS();  // 5200

  EXPECT_FLOAT_EQ(OverlayAlphaAt(0), 1.0f);
  EXPECT_FALSE(Model().GetLeftBrandingIconVisibility());
  EXPECT_FALSE(Model().GetProjectBackgroundVisibility());
  EXPECT_FLOAT_EQ(OverlayAlphaAt(300), 0.5f);
  EXPECT_FLOAT_EQ(OverlayAlphaAt(600), 0.0f);
  EXPECT_FALSE(Model().GetVideoOverlayVisibility());
  EXPECT_FLOAT_EQ(OverlayAlphaAt(900), 0.5f);
  EXPECT_FLOAT_EQ(OverlayAlphaAt(1700), 0.5f);  // the recording fades in over 1000 ms
  EXPECT_TRUE(Model().GetProjectBackgroundVisibility());
  EXPECT_FLOAT_EQ(OverlayAlphaAt(3000), 0.0f);
  EXPECT_FLOAT_EQ(OverlayAlphaAt(end - 500), 0.5f);  // and out at the end

  // "stage" fades in the preview only, "publish" only while publishing (the rule's own
  // table covers the publishing state).
  Context().GetAVEffectInitializationParams().m_videoRecordingFadeMode = kQVTNFadeStageOnly;
  EXPECT_FLOAT_EQ(OverlayAlphaAt(1700), 0.5f);
  Context().GetAVEffectInitializationParams().m_videoRecordingFadeMode = kQVTNFadePublishOnly;
  EXPECT_FLOAT_EQ(OverlayAlphaAt(1700), 0.0f);
  Context().GetAVEffectInitializationParams().m_videoBrandingFadeMode = kQVTNFadeNever;
  EXPECT_FLOAT_EQ(OverlayAlphaAt(300), 0.0f);
}

TEST_F(CompositionTest, AnnotationIsPlacedOnThePresentationUnlessDegenerateOrTouchingATrim) {
  StartWithAnnotatedPresentation();
  const QVRect& box = kBox;
  QVTNAnnotationManager& annotations = Context().GetAnnotationManager();
  annotations.push_back(QVTNAnnotation(QVRect(40, 20, 40, 50), 25000000, 5000000,
                                       kQVTNAnnotationClockwise));  // no width
  const QVRect line(40, 20, 100, 40);
  annotations.push_back(QVTNAnnotation(line, 32000000, 5000000, kQVTNAnnotationLine2));

  m_renderer->Seek(1500);
  ASSERT_TRUE(Model().GetAnnotationVisibility());
  const QVRect scaled = Context().GetScaledAnnotationPosition(box, QVRect(0, 0, 160, 90));
  const QVLargeRenderObject3D& layer = Model().GetAnnotationRenderObject();
  EXPECT_EQ(layer.GetLargeTexturedQuad().GetQuad(),
            QVQuad3D::Centered(static_cast<float>(scaled.Width()), static_cast<float>(scaled.Height())));
  // Its centre sits where the rectangle's centre lies on the presentation (y upwards).
  const QVVector3f centre = layer.GetTransform().GetMatrix().TransformPoint({0, 0, 0});
  const QVVector3f expected =
      Model().GetPresentationRenderObject().GetTransform().GetMatrix().TransformPoint(
          {static_cast<float>(scaled.CenterX() - 80), static_cast<float>(45 - scaled.CenterY()), 0});
  EXPECT_NEAR(centre.x, expected.x, 0.01);
  EXPECT_NEAR(centre.y, expected.y, 0.01);

  m_renderer->Seek(2700);
  EXPECT_FALSE(Model().GetAnnotationVisibility());
  m_renderer->Seek(3400);  // a line is as long as its rectangle's diagonal, 30 pixels thick
  ASSERT_TRUE(Model().GetAnnotationVisibility());
  const QVRect lineScaled = Context().GetScaledAnnotationPosition(line, QVRect(0, 0, 160, 90));
  const int length = static_cast<int>(std::sqrt(lineScaled.Width() * lineScaled.Width() +
                                                lineScaled.Height() * lineScaled.Height()));
  EXPECT_EQ(Model().GetAnnotationRenderObject().GetLargeTexturedQuad().GetQuad(),
            QVQuad3D::Centered(static_cast<float>(length), 30.0f));

  // A trim that touches the box's span [1000, 2000] hides it.
  m_project->SetTrims({{2000, 100}});
  m_renderer->Seek(1500);
  EXPECT_FALSE(Model().GetAnnotationVisibility());
}

TEST_F(CompositionTest, PanZoomShowsTheKeysWindowAndCropsTheBoxToIt) {
  StartWithAnnotatedPresentation();
  // From 0 on, the top-left quarter of the presentation, reached at once.
  EXPECT_EQ(PresentationWindowAt(QVTNPanZoomEntry(0, kQVTNPanZoomSpeed5, 0.0, 0.0, 2.0), 1500),
            QVTextureCoord2D(0.0, 0.5, 0.5, 1.0));
  EXPECT_EQ(m_domHost.GetCurrentPresentationPanZoom(),
            QVTNPanZoomEntry(1500, kQVTNPanZoomSpeed5, 0.0, 0.0, 2.0));
  EXPECT_EQ(m_domHost.GetCurrentPresenterPanZoom(), QVTNPanZoomEntry(1500, kQVTNPanZoomSpeed2, 0.0, 0.0, 1.0));

  // Doubled, the box (20, 10)-(140, 80) spans (40, 20)-(280, 160) of a 160 x 90 window: its
  // upper left part (40, 20)-(160, 90) shows, the left half and upper half of its image,
  // centred 20 right of and 10 below the window's centre.
  ASSERT_TRUE(Model().GetAnnotationVisibility());
  const QVLargeRenderObject3D& layer = Model().GetAnnotationRenderObject();
  EXPECT_EQ(layer.GetLargeTexturedQuad().GetQuad(), QVQuad3D::Centered(120.0f, 70.0f));
  EXPECT_EQ(layer.GetLargeTexturedQuad().GetTexturedQuadVector().at(0).GetTextureCoordVector().at(0),
            QVTextureCoord2D(0.0, 0.5, 0.5, 1.0));
  const QVVector3f centre = layer.GetTransform().GetMatrix().TransformPoint({0, 0, 0});
  const QVVector3f expected =
      Model().GetPresentationRenderObject().GetTransform().GetMatrix().TransformPoint({20, -10, 0});
  EXPECT_NEAR(centre.x, expected.x, 0.01);
  EXPECT_NEAR(centre.y, expected.y, 0.01);
}

// A key's move ends at its time: at the playhead of a key just set there, the picture shows
// the key's window, not the whole picture.
TEST_F(CompositionTest, AKeyAtThePlayheadShowsItsWindowThere) {
  StartWithAnnotatedPresentation();
  const QVTNPanZoomEntry key(1500, kQVTNPanZoomSpeed2, 0.0, 0.0, 2.0);
  EXPECT_EQ(PresentationWindowAt(key, 1500), QVTextureCoord2D(0.0, 0.5, 0.5, 1.0));
  EXPECT_EQ(m_domHost.GetCurrentPresentationPanZoom(), key);
}

TEST_F(CompositionTest, BrandingIconsSitInTheBottomCornersAndTheBackgroundKeepsItsAlpha) {
  RendererProjectOptions o;
  o.audio = false;
  const std::filesystem::path icon = TempDir() / "icon.tga";
  const std::filesystem::path background = TempDir() / "background.bmp";
  qvtest::WriteFileBytes(icon, qvtest::Tga32(20, std::vector<qvtest::RGBA>(20 * 10, {200, 0, 0, 255})));
  qvtest::WriteFileBytes(background,
                         qvtest::Bmp24(32, std::vector<qvtest::RGBA>(32 * 18, {0, 0, 200, 255})));
  Start(o, [&](QVTNContext& c) {
    QVTNBrandingInfo& branding = c.GetBrandingInfoRW();
    branding.m_leftBrandIconON = true;
    branding.m_leftBrandIcon = QVFile(QVPath(icon.string()));
    branding.m_rightBrandIconON = true;  // on, but its file is missing
    branding.m_rightBrandIcon = QVFile(QVPath((TempDir() / "missing.tga").string()));
    branding.m_backgroundON = true;
    branding.m_background = QVString(background.string().c_str());
    c.GetRendererInitializationParams().m_backgroundColor.a = 0.8f;
  });
  m_renderer->Seek(500);

  EXPECT_EQ(Model().GetLeftBrandingIconTexturedQuad().GetQuad(), QVQuad3D::Centered(20.0f, 10.0f));
  const QVVector3f corner = Model().GetLeftBrandingIconRenderObject().GetTransform().GetTranslation();
  EXPECT_FLOAT_EQ(corner.x, -150.0f);  // (320 - 20) / 2 to the left
  EXPECT_FLOAT_EQ(corner.y, -85.0f);   // (180 - 10) / 2 down
  EXPECT_TRUE(Model().GetRightBrandingIconTexturedQuad().IsEmpty());
  EXPECT_EQ(Model().GetProjectBackgroundTexturedQuad().GetQuad(), QVQuad3D::Centered(32.0f, 18.0f));
  EXPECT_FLOAT_EQ(BackgroundAlpha(Model()), 0.8f);

  // Turned off, the icon and the background are emptied.
  Context().GetBrandingInfoRW().m_leftBrandIconON = false;
  Context().GetBrandingInfoRW().m_backgroundON = false;
  m_renderer->LoadBrandingIcons();
  m_renderer->LoadBackground();
  EXPECT_TRUE(Model().GetLeftBrandingIconTexturedQuad().IsEmpty());
  EXPECT_EQ(Model().GetLeftBrandingIconRenderObject().GetTransform(), QVTransform());
  EXPECT_TRUE(Model().GetProjectBackgroundTexturedQuad().IsEmpty());
}

// A pipe kept in the preferences as the icon or the background (named as a picture) is
// never opened: the player starts without it, as without a missing file.
TEST_F(CompositionTest, APipeAsBrandingIconOrBackgroundIsLeftOutWithoutAWait) {
  RendererProjectOptions o;
  o.audio = false;
  qvtest::PipeWatchdog icon(TempDir() / "icon.png");
  qvtest::PipeWatchdog background(TempDir() / "background.png");
  ASSERT_TRUE(icon.Made() && background.Made());
  Start(o, [&](QVTNContext& c) {
    QVTNBrandingInfo& branding = c.GetBrandingInfoRW();
    branding.m_leftBrandIconON = true;
    branding.m_leftBrandIcon = QVFile(QVPath((TempDir() / "icon.png").string()));
    branding.m_backgroundON = true;
    branding.m_background = QVString((TempDir() / "background.png").string().c_str());
  });
  m_renderer->Seek(500);
  EXPECT_FALSE(icon.Waited()) << "the icon's read waited on the pipe";
  EXPECT_FALSE(background.Waited()) << "the background's read waited on the pipe";
  EXPECT_TRUE(Model().GetLeftBrandingIconTexturedQuad().IsEmpty());
  EXPECT_TRUE(Model().GetProjectBackgroundTexturedQuad().IsEmpty());
}

TEST_F(CompositionTest, PublishingComposesWithThePublishOnlyFadeAndHandsTheEditorNoKeys) {
  RendererProjectOptions o;
  o.audio = false;
  o.recordingMS = 1000;
  o.switchOvers = {{1, 0}};
  Start(o, [&](QVTNContext& c) {
    c.SetPublishFPS(5);
    c.SetCurrentPublishContentFile(QVFile(QVPath((TempDir() / "Talk.mp4").string())));
  });
  // The last published frame lies in the recording's closing fade; the model keeps it.
  const auto publish = [&](QVTNFadeMode mode) {
    Context().GetAVEffectInitializationParams().m_videoRecordingFadeMode = mode;
    m_domHost.Clear();
    m_renderer->StartPublish();
    while (m_renderer->GetState() != kQVTNVideoRendererStopped) AdvanceUI(500);
    EXPECT_EQ(m_callback.Count("OnPublishFinished(0,1)"), 1);
    m_callback.Clear();
    EXPECT_EQ(m_domHost.Count("SetPresentationPanZoom"), 0);
    EXPECT_EQ(m_domHost.Count("SetPresenterPanZoom"), 0);
    return Model().GetVideoOverlayVisibility();
  };
  EXPECT_FALSE(publish(kQVTNFadeStageOnly));
  EXPECT_TRUE(publish(kQVTNFadePublishOnly));
  // Back in the preview the publish-only fade stays off.
  m_renderer->RestoreScreenRendering();
  EXPECT_FLOAT_EQ(OverlayAlphaAt(900), 0.0f);
  EXPECT_EQ(m_domHost.Count("SetPresentationPanZoom"), 1);
}

// The preview's composed frame of each layout, mid-move between two of them and under a
// pan-zoom, drawn with the upload shortcuts and without: the same pixels.
TEST_F(CompositionTest, FastPathsLeaveThePreviewFrameAsItWas) {
  RendererProjectOptions o;
  o.audio = false;
  o.recordingMS = 6000;
  o.switchOvers = {{1, 0}, {2, 1000}, {3, 2000}, {4, 3000}, {5, 4000}, {0, 5000}};
  Start(
      o,
      [](QVTNContext& c) {
        auto keys = std::make_unique<QVTNPanZoomEntrySet>();
        keys->insert(QVTNPanZoomEntry(500, kQVTNPanZoomSpeed3, 0.0, 0.0, 1.5));
        c.GetPresentationPanZoomsManager().SetEntries(std::move(keys));
      },
      true);
  struct RestoreFastPaths {
    ~RestoreFastPaths() { gQVOpenGLFastPaths = true; }
  } restore;
  const size_t bytes = size_t{o.projectSize.width} * o.projectSize.height * 4;
  for (const unsigned ms : {700u, 1100u, 1900u, 2100u, 2900u, 3100u, 3900u, 4100u, 4900u, 5100u}) {
    std::vector<uint8_t> frames[2];
    for (const bool fast : {false, true}) {
      gQVOpenGLFastPaths = fast;
      m_renderer->Seek(ms);
      const uint8_t* frame = m_renderer->GetRenderer().GetRenderedFrame();
      ASSERT_NE(frame, nullptr);
      frames[fast ? 1 : 0].assign(frame, frame + bytes);
    }
    EXPECT_TRUE(frames[0] == frames[1]) << "at " << ms << " ms";
  }
}

size_t CountRed(const QVTNDOMHostObjectCommunicator::Image& image, const QVRect& inside,
                bool wantInside) {
  size_t count = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
      const bool in = x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
      if (in == wantInside && p[2] > 150 && p[1] < 100 && p[0] < 100) ++count;
    }
  }
  return count;
}

TEST_F(CompositionTest, PanZoomEditorImageHasTheAnnotationDrawnInItsRectangle) {
  StartWithAnnotatedPresentation();
  const QVRect& box = kBox;
  const QVRect scaled = Context().GetScaledAnnotationPosition(box, QVRect(0, 0, 160, 90));

  m_renderer->SetPanZoomPreviewMode(true);
  m_renderer->Seek(500);
  EXPECT_EQ(CountRed(m_domHost.GetPresentationImage(), QVRect(0, 0, 160, 90), true), 0u);
  m_renderer->Seek(1950);  // the stroke is all but closed
  const QVTNDOMHostObjectCommunicator::Image& image = m_domHost.GetPresentationImage();
  ASSERT_EQ(image.width, 160);
  EXPECT_GT(CountRed(image, scaled, true), 100u);
  EXPECT_EQ(CountRed(image, scaled, false), 0u);
}

TEST_F(CompositionTest, TextsFollowTheirWindowsAndTheBrandingSpan) {
  RendererProjectOptions o;
  o.audio = false;
  o.beginBrandingMS = 1000;
  o.switchOvers = {{6, 0}, {2, 1000}};
  Start(o, [](QVTNContext& c) {
    c.GetTitleTextInitializationParams().m_fadeDurationMS = 100;
    c.GetTitleTextsManager().Add(100, 200, {QVString("")});
    c.GetTitleTextsManager().Add(500, 300, {QVString("Welcome")});
    c.GetLowerThirdsManager().Add(0, 3000, {QVString("Ada"), QVString("Speaker")});
    // Recording time 500: on the timeline after the 1000 ms begin branding video.
    c.GetClosedCaptionManager().Add(500, 1000, {QVString("Hello")});
    c.GetClosedCaptionEnabledRW() = true;
  });
  const auto strings = [&] { return Model().GetRenderStrings().size(); };

  m_renderer->Seek(200);  // an empty title: no string, no background
  EXPECT_EQ(strings(), 0u);
  EXPECT_TRUE(Model().GetTitleTextBackgroundRenderObject().GetLargeTexturedQuad().IsEmpty());
  m_renderer->Seek(650);  // the title; no lower third over the branding video
  ASSERT_EQ(strings(), 1u);
  EXPECT_EQ(Model().GetRenderStrings()[0].m_text, QVString("Welcome"));
  EXPECT_FALSE(Model().GetTitleTextBackgroundRenderObject().GetLargeTexturedQuad().IsEmpty());
  m_renderer->Seek(1200);  // the lower third's two lines; the caption not yet
  EXPECT_EQ(strings(), 2u);
  m_renderer->Seek(1600);
  ASSERT_EQ(strings(), 3u);
  EXPECT_EQ(Model().GetRenderStrings()[2].m_text, QVString("Hello"));
  m_renderer->Seek(2500);  // the caption's end is not part of it
  EXPECT_EQ(strings(), 2u);

  // A timeline without any switch-over has no layout to compose.
  m_project->SetSwitchOvers({});
  QV_EXPECT_KEY(m_renderer->Seek(1600), "kQVErrorInternal");
}

// What shows at one time stays readable: of captions overlapping in time only the one that
// started last is drawn, and a caption shown with a lower third goes above it.
TEST_F(CompositionTest, OneCaptionAtATimeAboveALowerThird) {
  RendererProjectOptions o;
  o.audio = false;
  o.switchOvers = {{2, 0}};
  Start(o, [](QVTNContext& c) {
    c.GetLowerThirdInitializationParams().m_fadeDurationMS = 0;
    c.GetLowerThirdsManager().Add(2000, 1000, {QVString("Ada"), QVString("Speaker")});
    c.GetClosedCaptionManager().Add(500, 3000, {QVString("First")});
    c.GetClosedCaptionManager().Add(1000, 500, {QVString("Second")});
    c.GetClosedCaptionEnabledRW() = true;
  });
  const auto captionAt = [&](int ms, QVString* text, float* y) {
    m_renderer->Seek(ms);
    int found = 0;
    for (const QVRenderString& line : Model().GetRenderStrings()) {
      if (line.m_text == QVString("Ada") || line.m_text == QVString("Speaker")) continue;
      *text = line.m_text;
      *y = line.m_position.y;
      ++found;
    }
    return found;
  };
  QVString text;
  float alone = 0.0f;
  ASSERT_EQ(captionAt(700, &text, &alone), 1);
  EXPECT_EQ(text, QVString("First"));
  float y = 0.0f;
  ASSERT_EQ(captionAt(1200, &text, &y), 1) << "two captions at once";
  EXPECT_EQ(text, QVString("Second"));
  EXPECT_EQ(y, alone);
  // With the lower third: above the top of its title.
  ASSERT_EQ(captionAt(2500, &text, &y), 1);
  EXPECT_EQ(text, QVString("First"));
  float nameTop = 0.0f;
  for (const QVRenderString& line : Model().GetRenderStrings()) {
    if (line.m_text == QVString("Ada")) nameTop = line.m_position.y + static_cast<float>(line.m_font.m_size);
  }
  EXPECT_GT(y, alone);
  EXPECT_GT(y, nameTop);
}

// A title at the bottom of the picture goes above the lower third and the caption shown with
// it, the caption above the lower third.
TEST_F(CompositionTest, BottomTitleStacksAboveTheLowerThirdAndTheCaption) {
  RendererProjectOptions o;
  o.audio = false;
  o.beginBrandingMS = 1000;
  o.switchOvers = {{6, 0}, {2, 1000}};
  Start(o, [](QVTNContext& c) {
    c.GetLowerThirdInitializationParams().m_fadeDurationMS = 0;
    c.GetTitleTextsManager().Add(2000, 2000, {QVString("Title")}, kQVTNTextPositionBottomRight);
    c.GetLowerThirdsManager().Add(2500, 1000, {QVString("Ada"), QVString("Speaker")});
    // Recording time 2000: 3000 on the timeline.
    c.GetClosedCaptionManager().Add(2000, 500, {QVString("Words")});
    c.GetClosedCaptionEnabledRW() = true;
  });
  const auto yOf = [&](const char* text) {
    for (const QVRenderString& line : Model().GetRenderStrings()) {
      if (line.m_text == QVString(text)) return line.m_position.y;
    }
    ADD_FAILURE() << text << " is not drawn";
    return 0.0f;
  };
  const auto sizeOf = [&](const char* text) {
    for (const QVRenderString& line : Model().GetRenderStrings()) {
      if (line.m_text == QVString(text)) return static_cast<float>(line.m_font.m_size);
    }
    return 0.0f;
  };
  m_renderer->Seek(2200);  // the title alone
  const float alone = yOf("Title");
  m_renderer->Seek(2700);  // with the lower third
  const float overLowerThird = yOf("Title");
  EXPECT_GT(overLowerThird - 0.3f * sizeOf("Title"), yOf("Ada") + sizeOf("Ada"));
  EXPECT_GT(overLowerThird, alone);
  m_renderer->Seek(3200);  // with the lower third and the caption above it
  const float words = yOf("Words");
  EXPECT_GT(words - 0.3f * sizeOf("Words"), yOf("Ada") + sizeOf("Ada"));
  EXPECT_GT(yOf("Title") - 0.3f * sizeOf("Title"), words + sizeOf("Words"));
}

// The longest text a frame draws is drawn, with no graphics error, at every place a title
// takes and as a lower third and a caption, at the largest fonts (HD): its widest characters
// are estimated at the font's full size, so a title's box would be wider than the widest
// texture the driver takes if it followed the title. What is drawn reads back: the frame
// differs from the one without the texts.
TEST_F(CompositionTest, TheLongestTextsAFrameDrawsAreDrawnAtEveryPlace) {
  // A few letters the fonts hold, then the widest characters.
  const QVString longest = QVString(u"TITLE " +
                                    std::u16string(kQVTNLongestDrawnText - 6, u'\u3042'));
  ASSERT_EQ(longest.GetLength(), kQVTNLongestDrawnText);
  RendererProjectOptions o;
  o.audio = false;
  o.projectSize = QVUINTSize(1280, 720);
  o.beginBrandingMS = 1000;
  o.switchOvers = {{6, 0}, {2, 1000}};
  Start(o, [&](QVTNContext& c) {
    c.GetTitleTextInitializationParams().m_fadeDurationMS = 0;
    c.GetLowerThirdInitializationParams().m_fadeDurationMS = 0;
    // One title at each of the nine places, 100 ms each, over the opening clip.
    for (int place = 1; place <= 9; ++place) {
      c.GetTitleTextsManager().Add((place - 1) * 100, 100, {longest},
                                   static_cast<QVTNTextPosition>(place));
    }
    c.GetLowerThirdsManager().Add(1000, 2000, {longest, longest});
    // Recording time 500: 1500 on the timeline.
    c.GetClosedCaptionManager().Add(500, 1000, {longest});
    c.GetClosedCaptionEnabledRW() = true;
  }, true);
  const size_t bytes = size_t{1280} * 720 * 4;
  const auto frame = [&] {
    const uint8_t* pixels = m_renderer->GetRenderer().GetRenderedFrame();
    return pixels == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(pixels, pixels + bytes);
  };
  const auto changed = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t count = 0;
    for (size_t i = 0; i + 2 < a.size() && a.size() == b.size(); i += 4) {
      if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 60) {
        ++count;
      }
    }
    return count;
  };
  ASSERT_NO_THROW(m_renderer->Seek(950));  // the opening clip alone
  const std::vector<uint8_t> opening = frame();
  ASSERT_EQ(opening.size(), bytes);
  for (int place = 1; place <= 9; ++place) {
    SCOPED_TRACE("place " + std::to_string(place));
    ASSERT_NO_THROW(m_renderer->Seek((place - 1) * 100 + 50));
    ASSERT_EQ(Model().GetRenderStrings().size(), 1u);
    EXPECT_EQ(Model().GetRenderStrings()[0].m_text, longest);
    EXPECT_GT(changed(frame(), opening), 100u);
  }
  ASSERT_NO_THROW(m_renderer->Seek(1700));  // the lower third and the caption's lines
  EXPECT_GE(Model().GetRenderStrings().size(), 3u);
  EXPECT_EQ(m_callback.Count("OnException"), 0) << ::testing::PrintToString(m_callback.Calls());
}

}  // namespace
