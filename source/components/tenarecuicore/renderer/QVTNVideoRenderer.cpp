/*
 * Plays a project's presentation and presenter tracks in a window and prepares the same drawing
 * for publishing. A UI timer drives playback: each tick derives the playhead from a clock, moves
 * it past trimmed regions, reports it and draws a frame. Play, Pause, Stop and Seek are gated by
 * one shared state, and several helpers read that state, so the point at which a method changes it
 * matters. Decoders and audio are brought into line with the playhead whenever it jumps. While
 * stopped, the current images can also be handed to the page for pan-zoom editing.
 */
#include "QVTNVideoRenderer.h"

#include "QVTNCleanUpStep.h"

#include "IQVTNMiniDomHostObjectCommunicator.h"
#include "IQVTNVideoRendererCallback.h"
#include "QVTNAnnotationImageManager.h"
#include "QVTNVideoPublishThreadCallbackReceiver.h"

#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/IQVTNContext.h"
#include "tenareccore/compositing/QVFontManager.h"
#include "tenareccore/model/records/QVTNClosedCaptionInitializationParams.h"
#include "tenareccore/model/records/QVTNLowerThirdInitializationParams.h"
#include "tenareccore/model/records/QVTNRenderEffectInitializationParams.h"
#include "tenareccore/model/records/QVTNTitleTextInitializationParams.h"
#include "tenareccore/model/records/QVTNTransformInitializationParams.h"
#include "tenareccore/model/utils/QVTNUtils.h"
#include "tenareccore/base/QVTNWorkerThread.h"

#include "IQVGenericVideoDecoder.h"
#include "QVAudioSampler.h"
#include "QVGenericMultiVideoDecoder.h"
#include "QVGenericVideoPublisher.h"
#include "QVVideoSampler.h"

#include "IQVRenderEngine.h"

#include "IQVTextureManager.h"
#include "QVAssert.h"
#include "QVAudioClip.h"
#include "QVKnownFolders.h"
#include "QVLogger.h"
#include "QVPath.h"
#include "QVTNException.h"
#include "QVUITimer.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <ctime>
#include <exception>
#include <string>

// The timer IDs are shared by the whole process, and 0 means no timer. TimerCallback compares the
// ticking ID with them to tell playback from publishing.
uint64_t QVTNVideoRenderer::s_playbackTimerID = 0;
uint64_t QVTNVideoRenderer::s_publishTimerID = 0;
std::unique_ptr<unsigned char[]> QVTNVideoRenderer::s_annotatedPresentationBuffer;

namespace {

// About 15 ticks a second. The playhead comes from the clock and not from counting ticks, so a
// late tick drops frames without slowing playback.
constexpr uint32_t kPlaybackTimerPeriodMS = 67;

// When the library unloads, the process-wide annotation images go with it.
struct LibraryUnload {
  ~LibraryUnload() { QVTNAnnotationImageManager::DeleteManager(); }
} gLibraryUnload;

// A text's font in the renderer: the outline font of the descriptor when the settings force
// outline fonts, else the bitmap font.
void InitializeTextFont(IQVRenderer& renderer, bool outline, const QVFontDescriptor& descriptor,
                        QVTexturedFont* bitmapFont) {
  if (outline) {
    renderer.InitializeOutlineFont(descriptor);
  } else {
    renderer.InitializeTexturedFont(bitmapFont);
  }
}

// The lambda takes an unsigned char because tolower is undefined for a negative char, which a
// UTF-8 byte above 127 can be.
std::string LowerASCII(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

QVTNVideoRenderer::QVTNVideoRenderer(IQVTNContext& context, const QVRect& /*unusedRect*/,
                                     uint32_t windowWidth, uint32_t windowHeight,
                                     IQVTNVideoRendererCallback& callback,
                                     IQVCustomExceptionHandler* exceptionHandler, HWND__* window,
                                     IQVTNMiniDomHostObjectCommunicator& domHostCommunicator,
                                     QVFontManager& fontManager)
    : m_context(context),
      m_callback(callback),
      m_fontManager(fontManager),
      m_audioPlayer(context, m_state),
      m_exceptionHandler(exceptionHandler),
      m_publishSize(context.GetProjectVideoSize()),
      m_publishQuality(static_cast<int>(context.GetPublishQuality())),
      m_effectsRenderer(m_renderer),
      m_renderEffectManager(m_renderer),
      m_hWnd(window),
      m_windowSize(windowWidth, windowHeight),
      m_domHostCommunicator(domHostCommunicator) {
  QV_LOG("QVTNVideoRenderer::QVTNVideoRenderer...");
  if (window == nullptr) QVTN_THROW("kQVErrorInternal");
  // The order matters from here on. The decoders come first because setting the screen mode and
  // the transforms both ask for the source sizes, and the engine must be initialized before fonts
  // and effects are set up on it.
  m_audioPlayer.Setup();
  InitializeSourceDecoders();
  InitializeRenderer();
  InitializeTransforms();
  InitializeGenericTextParams();
  InitializeRenderEffects();
  QV_LOG("QVTNVideoRenderer::QVTNVideoRenderer OK");
}

// Ends a running publish before anything it uses is released: the cancel flag is set, then the
// thread is joined, since it works on this object. Each risky step is wrapped so that an exception
// neither leaves the destructor nor skips the steps after it.
QVTNVideoRenderer::~QVTNVideoRenderer() {
  const int state = m_state.Get();
  if (state == kQVTNVideoRendererPublishing || state == kQVTNVideoRendererPublishFinished) {
    m_cancelPublish = true;
    RunCleanUpStep("join the publishing thread", [this] {
      if (m_pPublishThread) m_pPublishThread->join();
    });
    if (s_publishTimerID != 0) RunCleanUpStep("CompletePublish", [this] { CompletePublish(); });
  }
  // CompletePublish may have been skipped or may have failed, so a timer that is still there is
  // killed here. Its callback holds a raw pointer to this renderer and must not fire after
  // destruction.
  if (s_publishTimerID != 0) {
    QVKillUITimer(s_publishTimerID);
    s_publishTimerID = 0;
  }
  RunCleanUpStep("stop the audio", [this] { m_audioPlayer.Stop(); });
  ResetPlaybackTimer();
  for (auto& source : m_sources) {
    if (source->m_pVideoDecoder) {
      RunCleanUpStep("stop a decoder", [&source] { source->m_pVideoDecoder->Stop(); });
    }
    source.reset();
  }
  m_sources.clear();
  RunCleanUpStep("FreeRenderResources", [this] { FreeRenderResources(); });
  RunCleanUpStep("SetRenderingMode(0)", [this] { SetRenderingMode(kNullRenderingMode); });
  // The thread goes before the receiver, whose Run is the thread's job.
  m_pPublishThread.reset();
  m_pPublishReceiver.reset();
  RunCleanUpStep("DeletePublishChain", [this] { DeletePublishChain(); });
}

// ---- Construction ------------------------------------------------------------------------

void QVTNVideoRenderer::InitializeSourceDecoders() {
  QV_LOG("QVTNVideoRenderer::Initia lizeSourceDecoders");
  const clock_t start = clock();
  if (m_context.HasPresentation()) {
    InitializeSource(m_context.GetPresentationFile().GetPathString(),
                     kQVTNRendererSourcePresentation);
  }
  if (m_context.HasPresenter()) {
    InitializeSource(m_context.GetPresenterFile().GetPathString(), kQVTNRendererSourcePresenter);
  }
  QV_LOG("time taken for InitializeSourceDecoders: %d", static_cast<int>(clock() - start));
}

// Builds one source completely before adding it to the list. Each failure throws while the source
// is still held by the local pointer, so m_sources never holds one without a decoder or video
// details.
void QVTNVideoRenderer::InitializeSource(const QVString& path, int kind) {
  if (kind != kQVTNRendererSourcePresentation && kind != kQVTNRendererSourcePresenter) {
    QV_ASSERT_FAILED("QVTNVideoRenderer::InitializeSource() , illegal inSourceType");
    QVTN_THROW("kQVErrorInternal");
  }
  QV_LOG("QVTNVideoRenderer::InitializeSource: %s",
         kind == kQVTNRendererSourcePresentation ? "Presentation" : "Presenter");
  auto source = std::make_unique<QVTNRendererSource>();
  source->m_path = path;
  source->m_kind = kind;
  // The extension is compared in lower case, so "clips.XML" passes as well.
  if (LowerASCII(QVPath(path).GetExtension().GetUTF8String()) != "xml") {
    QV_ASSERT_FAILED("QVTNVideoRenderer::InitializeSource, Extension check failed.");
    QVTN_THROW("kQVErrorInvalidDecoderFileExtension");
  }
  source->m_pixelFormat = kQVPixelFormatBGR;
  source->m_pVideoDecoder = std::make_unique<QVGenericMultiVideoDecoder>(
      m_context.GetProjectFolder().GetPathString(), path, IQVMediaDecoder::kQVVideoFourCC24Bit,
      static_cast<IQVMediaDecoder::QVMediaDecoderMode>(2));
  if (!source->m_pVideoDecoder) {
    QV_ASSERT_FAILED("sourceHolder->m_pVideoDecoder");
    QVTN_THROW("kQVErrorInternal");
  }
  if (kind == kQVTNRendererSourcePresentation) {
    source->m_pVideoDecoder->SetMouseOverlay(m_context.GetIncludeMouse() ? 1 : 0);
  }
  // The details must be known before the frame buffer is sized from them: 1280 x 720 gives 1280 *
  // 720 * 3 = 2,764,800 bytes.
  if (source->m_pVideoDecoder->GetVideoDetailsAtTime(0.0, &source->m_videoDetails,
                                                     &source->m_audioDetails) != kQVErrSuccess) {
    QV_ASSERT_FAILED("m_pVideoDecoder->GetVideoDetailsAtTime");
    QVTN_THROW("kQVTNExceptionProjectNameIsEmpty");
  }
  const IQVVideoDecoderData& details = source->m_videoDetails;
  QV_LOG("\tVideo Details: Width:%d, Height:%d, Duration:%.2f, FPS:%.2f, BPP:%d", details.m_width,
         details.m_height, details.m_durationSec, details.m_frameRate, details.m_bitsPerPixel);
  UpdateFrameBuffer(*source);
  m_sources.push_back(std::move(source));
}

void QVTNVideoRenderer::InitializeRenderer() {
  QV_LOG("QVTNVideoRenderer::InitializeRenderer");
  m_renderer.Initialize(m_hWnd, static_cast<int>(m_publishSize.width),
                        static_cast<int>(m_publishSize.height),
                        m_context.GetRendererInitializationParams());
  // Also builds the backgrounds, effect textures, branding icons and project background, so the
  // sources must already be open.
  SetRenderingMode(kScreenRenderingMode);
}

QVUINTSize QVTNVideoRenderer::GetSourceSize(int kind) {
  const bool has = kind == kQVTNRendererSourcePresentation ? m_context.HasPresentation()
                                                           : m_context.HasPresenter();
  // A track the project lacks counts as 0 x 0. The clamp below does the same for unreported
  // details, where -1 would otherwise turn into 4294967295 as an unsigned size.
  if (!has) return QVUINTSize(0, 0);
  const IQVVideoDecoderData& details = GetSource(kind).m_videoDetails;
  return QVUINTSize(static_cast<unsigned>(std::max(details.m_width, 0)),
                    static_cast<unsigned>(std::max(details.m_height, 0)));
}

void QVTNVideoRenderer::InitializeTransforms() {
  QV_LOG("QVTNVideoRenderer::InitializeTransforms");
  m_transformManager.InitializeTransforms(
      m_context.GetProjectVideoSize(), GetSourceSize(kQVTNRendererSourcePresentation),
      GetSourceSize(kQVTNRendererSourcePresenter), m_context.GetTransformInitializationParams());
}

// Returns eight paths in a fixed order that InitializeGenericTextParams relies on: title,
// sub-title, title text and caption, with HD before SD where the files differ. For Japanese and
// Korean the same file fills all eight places.
std::vector<QVString> QVTNVideoRenderer::GetGenericTextFontPaths(const QVString& languageID) {
  static const char* const kLatinFiles[kGenericTextFontCount] = {
      "lowerThirdTitleHD.fnt",    "lowerThirdTitleSD.fnt", "lowerThirdSubTitleHD.fnt",
      "lowerThirdSubTitleSD.fnt", "titleTextHD.fnt",       "titleTextSD.fnt",
      "closedCaptionHD.fnt",      "closedCaptionSD.fnt"};
  const char* script = "Latin";
  const char* single = nullptr;  // the one file of a CJK script
  if (languageID == "ja_JP") {
    script = "Japanese";
    single = "Japanese.fnt";
  } else if (languageID == "ko_KR") {
    script = "Korean";
    single = "Korean.fnt";
  }
  QVPath folder = QVGetKnownFolderPath(QVKnownFolder::kExecutableFolder);
  folder.Append(QVString("Fonts")).Append(QVString(script));
  std::vector<QVString> paths;
  for (const char* file : kLatinFiles) {
    QVPath path = folder;
    path.Append(QVString(single != nullptr ? single : file));
    paths.push_back(path.GetPathString());
  }
  return paths;
}

// Only exactly 1280 x 720 counts as HD; every other size, larger ones included, takes the SD
// fonts.
bool QVTNVideoRenderer::UsesHDFonts(const QVUINTSize& projectSize) {
  return projectSize.width == 1280 && projectSize.height == 720;
}

void QVTNVideoRenderer::InitializeGenericTextParams() {
  QV_LOG("QVTNVideoRenderer::InitializeGenericTextParams");
  QVTexturedFont* fonts[kGenericTextFontCount] = {};
  const std::vector<QVString> paths = GetGenericTextFontPaths(m_context.GetLanguageID());
  for (size_t i = 0; i < paths.size(); ++i) fonts[i] = m_fontManager.InitializeFont(paths[i]);
  QVTexturedFont* const* titleFonts = &fonts[0];       // title HD, SD, sub-title HD, SD
  QVTexturedFont* const* titleTextFonts = &fonts[4];   // HD, SD
  QVTexturedFont* const* captionFonts = &fonts[6];     // HD, SD
  const QVUINTSize& size = m_context.GetProjectVideoSize();
  // Used as an offset into the HD, SD pairs: at 640 x 480 it is 1, so the sub-title font is
  // titleFonts[2 + 1], the SD one.
  const int sd = UsesHDFonts(size) ? 0 : 1;

  const QVTNLowerThirdInitializationParams& lowerThird =
      m_context.GetLowerThirdInitializationParams();
  // The parameters are initialized before the font, because the font descriptor is then read back
  // from the same manager. The title text and the captions below follow the same order.
  m_renderStringParamsManager.InitializeLowerThirdParams(m_renderer, size, lowerThird,
                                                         titleFonts[0], titleFonts[1],
                                                         titleFonts[2], titleFonts[3]);
  InitializeTextFont(m_renderer, lowerThird.m_forceWGLFonts,
                     m_renderStringParamsManager.GetLowerThirdTitleFontDescriptor(),
                     titleFonts[sd]);
  InitializeTextFont(m_renderer, lowerThird.m_forceWGLFonts,
                     m_renderStringParamsManager.GetLowerThirdSubTitleFontDescriptor(),
                     titleFonts[2 + sd]);

  const QVTNTitleTextInitializationParams& titleText = m_context.GetTitleTextInitializationParams();
  m_renderStringParamsManager.InitializeTitleTextParams(m_renderer, size, titleText,
                                                        titleTextFonts[0], titleTextFonts[1]);
  InitializeTextFont(m_renderer, titleText.m_forceWGLFonts,
                     m_renderStringParamsManager.GetTitleTextFontDescriptor(), titleTextFonts[sd]);

  const QVTNClosedCaptionInitializationParams& captions =
      m_context.GetClosedCaptionInitializationParams();
  m_renderStringParamsManager.InitializeClosedCaptionParams(m_renderer, size, captions,
                                                            captionFonts[0], captionFonts[1]);
  InitializeTextFont(m_renderer, captions.m_forceWGLFonts,
                     m_renderStringParamsManager.GetClosedCaptionFontDescriptor(),
                     captionFonts[sd]);
}

void QVTNVideoRenderer::InitializeRenderEffects() {
  QV_LOG("QVTNVideoRenderer::InitializeRenderEffects");
  m_renderEffectManager.InitializeRenderEffects(m_context.GetProjectVideoSize(),
                                                m_context.GetRenderEffectInitializationParams());
}

void QVTNVideoRenderer::InitializeBrandingIcons() {
  QV_LOG("QVTNVideoRenderer::InitializeBrandingIcons");
  LoadBrandingIconTextures();
}

void QVTNVideoRenderer::InitializeBackground() {
  QV_LOG("QVTNVideoRenderer::InitializeBackground");
  LoadBackgroundTexture();
}

// ---- Rendering modes ---------------------------------------------------------------------

void QVTNVideoRenderer::SetRenderingMode(int mode) {
  // An unknown mode is refused before the engine is touched, so the current mode stays.
  if (mode != kNullRenderingMode && mode != kScreenRenderingMode &&
      mode != kOffScreenRenderingMode) {
    QVTN_THROW("kQVErrorInternal");
  }
  m_renderer.SetOutputDimension(static_cast<int>(m_publishSize.width),
                                static_cast<int>(m_publishSize.height));
  m_renderer.SetRenderingMode(static_cast<QVRenderingMode>(mode));
  // With no rendering there is no viewport to set and nothing to load textures for.
  if (mode == kNullRenderingMode) return;
  const QVUINTSize& projectSize = m_context.GetProjectVideoSize();
  // On screen the picture fills the window, off screen it fills the publish size. The perspective
  // is the project size in both cases, so drawing coordinates do not depend on the mode.
  const QVUINTSize& viewport = mode == kScreenRenderingMode ? m_windowSize : m_publishSize;
  m_renderer.SetViewport(0, 0, static_cast<int>(viewport.width),
                         static_cast<int>(viewport.height));
  m_renderer.SetPerspective(projectSize.width, projectSize.height);
  // Everything from here on is made again for each switch to a drawing mode, including the icon
  // and background textures.
  m_renderStringParamsManager.InitializaLowerThirdBackgroundRenderObject(
      m_renderer, projectSize, m_context.GetLowerThirdInitializationParams());
  m_renderStringParamsManager.InitializeClosedCaptionBackgroundRenderObject(
      m_renderer, projectSize, m_context.GetClosedCaptionInitializationParams());
  m_renderStringParamsManager.InitializeTitleTextBackgroundRenderObject(
      m_renderer, projectSize, m_context.GetTitleTextInitializationParams());
  m_renderEffectManager.InitializeEffectTextures(
      projectSize, GetSourceSize(kQVTNRendererSourcePresentation),
      GetSourceSize(kQVTNRendererSourcePresenter), m_context.GetRenderEffectInitializationParams());
  InitializeBrandingIcons();
  InitializeBackground();
}

void QVTNVideoRenderer::FreeRenderResources() {
  // An empty quad holds no texture; the textures themselves go with FreeTextures below.
  m_renderModel.GetPresenterTexturedQuad().Clear();
  m_renderModel.GetPresentationTexturedQuad().Clear();
  m_renderModel.GetLeftBrandingIconTexturedQuad().Clear();
  m_renderModel.GetRightBrandingIconTexturedQuad().Clear();
  m_renderModel.GetLowerThirdBackgroundTexturedQuad().Clear();
  m_renderModel.GetProjectBackgroundTexturedQuad().Clear();
  m_renderModel.GetAnnotationTexturedQuad().Clear();
  m_renderModel.Free();
  m_renderEffectManager.DeleteEffectTextures();
  m_renderer.GetTextureManager().FreeTextures();
}

void QVTNVideoRenderer::RestoreScreenRendering() {
  // Cheap to call repeatedly, as the engine's own mode decides. Off-screen rendering is switched
  // back too, which is why LeaveNullRenderingMode tests for the null mode first.
  if (m_renderer.GetEngine().GetRenderingMode() == kScreenRenderingMode) return;
  SetRenderingMode(kScreenRenderingMode);
}

void QVTNVideoRenderer::LeaveNullRenderingMode() {
  // A publish that just ended leaves nothing to draw on until the page asks for the screen
  // back; a play, a frame drawn or a texture loaded first takes it back itself (a check of
  // the engine's mode, no more, once it is back). Off screen stays off.
  if (m_renderer.GetEngine().GetRenderingMode() == kNullRenderingMode) RestoreScreenRendering();
}

void QVTNVideoRenderer::UpdateViewport(uint32_t width, uint32_t height, uint32_t perspectiveWidth,
                                       uint32_t perspectiveHeight) {
  // Screen rendering made again after a publish takes the window's size from here: the
  // size the window had when the renderer was made may be long gone (a renderer made before
  // the page placed its window has the window's first, tiny size).
  m_windowSize = QVUINTSize(width, height);
  // Off screen the viewport is the publish size, which a change of the window must not disturb.
  // The new size is only remembered then.
  if (m_renderer.GetEngine().GetRenderingMode() != kScreenRenderingMode) return;
  m_renderer.SetViewport(0, 0, static_cast<int>(width), static_cast<int>(height));
  m_renderer.SetPerspective(perspectiveWidth, perspectiveHeight);
}

QVTNVideoRendererState QVTNVideoRenderer::GetState() const {
  return static_cast<QVTNVideoRendererState>(m_state.Get());
}

IQVRenderer& QVTNVideoRenderer::GetRenderer() { return m_renderer; }

// ---- Sources -----------------------------------------------------------------------------

QVTNRendererSource& QVTNVideoRenderer::GetSource(int kind) {
  for (auto& source : m_sources) {
    if (source->m_kind == kind) return *source;
  }
  // A missing kind yields one shared placeholder without a decoder, so callers test
  // m_pVideoDecoder before using it. Nothing should be written to it, as later callers would see
  // the change.
  static QVTNRendererSource empty;
  return empty;
}

void QVTNVideoRenderer::UpdateFrameBuffer(QVTNRendererSource& source) {
  source.UpdateFrameBuffer();
}

// Moves the decoders to the playhead and, outside a publish, starts them and the audio. A publish
// needs only the position. Play calls this before it sets the playing state, which works because
// only the publishing state is tested.
void QVTNVideoRenderer::PlaySources() {
  const bool publishing = m_state.Get() == kQVTNVideoRendererPublishing;
  const int playhead = m_playheadMS.load();
  for (auto& source : m_sources) {
    if (!source->m_pVideoDecoder) continue;
    source->m_pVideoDecoder->SeekTo(playhead);
    if (!publishing) source->m_pVideoDecoder->Play();
  }
  if (!publishing) m_audioPlayer.Play(playhead / 1000.0);
}

// Moves the decoders to the playhead after a jump. Audio restarts there only in the playing state,
// so a seek while stopped stays silent. The player takes seconds: 2500 ms becomes 2.5.
void QVTNVideoRenderer::SyncSources() {
  const int playhead = m_playheadMS.load();
  for (auto& source : m_sources) {
    if (source->m_pVideoDecoder) source->m_pVideoDecoder->SeekTo(playhead);
  }
  if (m_state.Get() == kQVTNVideoRendererPlaying) m_audioPlayer.Play(playhead / 1000.0);
}

// Reads the state, so it must run before the caller changes it. During a publish the audio player
// is left alone.
void QVTNVideoRenderer::PauseSources() {
  if (m_state.Get() != kQVTNVideoRendererPublishing) m_audioPlayer.Stop();
  for (auto& source : m_sources) {
    if (source->m_pVideoDecoder) source->m_pVideoDecoder->Pause();
  }
}

// Unlike PauseSources it stops the audio whatever the state. The decoders are only paused, so they
// can be sought and played again; their Stop is kept for the destructor.
void QVTNVideoRenderer::StopSources() {
  m_audioPlayer.Stop();
  for (auto& source : m_sources) {
    if (source->m_pVideoDecoder) source->m_pVideoDecoder->Pause();
  }
}

// A finished publish still counts as in progress here, just as the destructor still joins the
// thread in that state.
void QVTNVideoRenderer::RequireNotPublishing() const {
  const int state = m_state.Get();
  if (state == kQVTNVideoRendererPublishing || state == kQVTNVideoRendererPublishFinished) {
    QVTN_THROW("kQVTNPublishInProgressEditRefused");
  }
}

void QVTNVideoRenderer::ReloadSources() {
  RequireNotPublishing();
  // Whole or nothing: every source's clips are read and opened before any source plays
  // them, so a file that fails leaves each source playing what it played.
  std::vector<std::pair<QVGenericMultiVideoDecoder*, QVGenericMultiVideoDecoder::PreparedClipsPtr>>
      prepared;
  for (auto& source : m_sources) {
    auto* clips = dynamic_cast<QVGenericMultiVideoDecoder*>(source->m_pVideoDecoder.get());
    if (clips) prepared.emplace_back(clips, clips->PrepareReload());
  }
  // Other decoders cannot prepare in advance, so they reload before the first commit. If one
  // throws here, none of the prepared clips has been swapped in.
  for (auto& source : m_sources) {
    IQVGenericVideoDecoder* decoder = source->m_pVideoDecoder.get();
    if (decoder && !dynamic_cast<QVGenericMultiVideoDecoder*>(decoder)) decoder->Reload();
  }
  for (auto& [clips, ready] : prepared) clips->CommitReload(std::move(ready));
  // The audio follows only after all video clips have been replaced, without progress reports.
  ReloadAudio(nullptr);
}

void QVTNVideoRenderer::ReloadAudio(IQVGeneralProgressCallBack* progress) {
  // The publishing thread reads the clip a reload frees.
  RequireNotPublishing();
  // Set before the reload, so that the import can report through it.
  m_audioPlayer.SetImportCallback(progress);
  m_audioPlayer.Reload();
  m_callback.OnAudioReloaded();
}

void QVTNVideoRenderer::SetMouseOverlay(bool on) {
  if (!m_context.HasPresentation()) return;
  QVTNRendererSource& presentation = GetSource(kQVTNRendererSourcePresentation);
  if (presentation.m_pVideoDecoder) presentation.m_pVideoDecoder->SetMouseOverlay(on ? 1 : 0);
}

void QVTNVideoRenderer::GetAudioThumbnail(void** buffer, int* count) {
  // The outputs are cleared before the clip is looked up, so a missing clip, or one of another
  // class, gives a null buffer and a count of 0.
  if (buffer == nullptr || count == nullptr) return;
  *buffer = nullptr;
  *count = 0;
  if (auto* clip = dynamic_cast<QVAudioClip*>(m_audioPlayer.GetAudioClip())) {
    clip->GetAudioThumbnail(buffer, count);
  }
}

// ---- Playhead and playback ---------------------------------------------------------------

void QVTNVideoRenderer::SetPlayhead(int ms) {
  // While seeking, or inside the region the latch covers, the time is taken as it is, so trimmed
  // material can be shown. With a latch end of 5000, 3000 stays 3000; at 5000 the latch drops and
  // trims are skipped again.
  if ((m_trimLatch && ms < m_trimLatchEndMS) || m_isSeeking) {
    m_playheadMS = ms;
    return;
  }
  if (m_trimLatch && ms >= m_trimLatchEndMS) m_trimLatch = false;
  m_playheadMS = QVTNUtils::GetTimeAfterSkippingTrimmedRegionMS(m_context, ms);
}

// Lets playback in trim mode run through the region it starts in. If the start is not inside a
// trim, the end equals the start and the latch drops at the next SetPlayhead that is not part of a
// seek. Without the latch the end value is stale and not read.
void QVTNVideoRenderer::SetTrimLatch(int startMS) {
  m_trimLatch = m_context.GetIsEditorInTrimMode();
  if (m_trimLatch) {
    m_trimLatchEndMS = QVTNUtils::GetTimeAfterSkippingTrimmedRegionMS(m_context, startMS);
  }
}

// The reference points to a snapshot, so writing through it does not move the playhead, and the
// next call overwrites it.
int& QVTNVideoRenderer::GetCurrentTimeMS() {
  m_playheadSnapshotMS = m_playheadMS.load();
  return m_playheadSnapshotMS;
}

// Kills an earlier timer first, so that playback has at most one. From here the playhead is the
// given start plus the clock's elapsed time; the two are always set together.
void QVTNVideoRenderer::StartPlaybackTimer(int ms) {
  if (s_playbackTimerID != 0) QVKillUITimer(s_playbackTimerID);
  s_playbackTimerID = 0;
  if (!QVCreateUITimer(kPlaybackTimerPeriodMS, &s_playbackTimerID, &TimerCallback, this)) {
    QV_LOG("QVTNVideoRenderer::StartPlaybackTimer: no UI timer");
  }
  m_playbackClock.Start();
  m_playbackStartMS = ms;
}

// Needed whenever the playhead jumps: otherwise the next tick would add the time elapsed since the
// old start and undo the jump. The timer itself keeps running.
void QVTNVideoRenderer::RestartPlaybackClock(int ms) {
  m_playbackClock.End();
  m_playbackClock.Start();
  m_playbackStartMS = ms;
}

// Leaves m_playbackStartMS as it is; ResetPlaybackTimer clears that too.
void QVTNVideoRenderer::StopPlaybackTimer() {
  if (s_playbackTimerID != 0) QVKillUITimer(s_playbackTimerID);
  m_playbackClock.End();
  s_playbackTimerID = 0;
}

void QVTNVideoRenderer::ResetPlaybackTimer() {
  StopPlaybackTimer();
  m_playbackStartMS = 0;
}

// The user data is the renderer that made the timer. A tick whose ID matches neither timer is
// ignored.
void QVTNVideoRenderer::TimerCallback(uint64_t timerID, void* userData) {
  if (userData == nullptr) {
    QV_ASSERT_FAILED("QVTNVideoRenderer:time userdata is Null");
    return;
  }
  auto* renderer = static_cast<QVTNVideoRenderer*>(userData);
  if (timerID == s_playbackTimerID) {
    renderer->PlaybackTick();
  } else if (timerID == s_publishTimerID) {
    renderer->PollPublish();
  }
}

// Computes the playhead afresh on each tick: with a start of 4000 ms and 15,000,000 clock ticks, t
// is 4000 + 1500 = 5500 ms.
void QVTNVideoRenderer::PlaybackTick() {
  // 64-bit: the clock counts 100-ns ticks.
  const int64_t elapsedMS = static_cast<int64_t>(m_playbackClock.GetClockTime() / 10000u);
  int64_t t = static_cast<int64_t>(m_playbackStartMS) + elapsedMS;
  // A time equal to the duration is still played. Past it, playback is finished first and the rest
  // of the tick then reports and draws the start of the project.
  if (static_cast<int64_t>(m_context.GetProjectDuration()) < t) {
    FinishPlayback();
    t = 0;
  }
  const int target = static_cast<int>(std::min<int64_t>(t, INT_MAX));
  SetPlayhead(target);
  const int playhead = m_playheadMS.load();
  // A difference means that a trim was skipped, say from 3000 to 5000. The clock restarts at 5000
  // and the decoders and audio follow, or picture and sound would stay behind the playhead.
  if (playhead != target) {
    RestartPlaybackClock(playhead);
    SyncSources();
    // A skip that lands on 0 means nothing is left to play after the trim. A target of 0 that
    // stays 0 does not get here, so an end handled above is not reported twice.
    if (playhead == 0) FinishPlayback();
  }
  m_callback.OnPlayheadChanged();
  RenderCurrentFrame(false);
}

void QVTNVideoRenderer::FinishPlayback() {
  // The state changes first: SyncSources then leaves the audio silent, and UpdatePanZoomPreview,
  // which works only when stopped, does its job.
  m_state.Set(kQVTNVideoRendererStopped);
  ResetPlaybackTimer();
  // May land later than 0 if the project begins with a trim; SyncSources below moves the decoders
  // to wherever it landed.
  SetPlayhead(0);
  StopSources();
  SyncSources();
  UpdatePanZoomPreview();
  m_callback.OnPlaybackFinished();
}

void QVTNVideoRenderer::Play() {
  // Anything but the stopped state is refused, so a second Play cannot start another timer or move
  // the clock.
  if (!m_state.Validate(kQVTNVideoRendererStopped)) return;
  LeaveNullRenderingMode();
  const int playhead = m_playheadMS.load();
  SetTrimLatch(playhead);
  StartPlaybackTimer(playhead);
  PlaySources();
  // Pan-zoom editing needs a still picture, so it is switched off for both tracks until playback
  // stops.
  m_callback.OnPanZoomEnabled(false, false);
  m_state.Set(kQVTNVideoRendererPlaying);
}

void QVTNVideoRenderer::Pause() {
  // Allowed when already stopped as well, where it has the effect of refreshing the pan-zoom
  // preview.
  if (!m_state.Validate({kQVTNVideoRendererPlaying, kQVTNVideoRendererStopped})) return;
  PauseSources();
  StopPlaybackTimer();
  m_state.Set(kQVTNVideoRendererStopped);
  UpdatePanZoomPreview();
}

// Keeps the playhead where it is and sends no finished event, unlike FinishPlayback. The state
// must be set before the preview update, which returns early in any other state.
void QVTNVideoRenderer::Stop() {
  if (!m_state.Validate(kQVTNVideoRendererPlaying)) return;
  StopSources();
  ResetPlaybackTimer();
  m_state.Set(kQVTNVideoRendererStopped);
  UpdatePanZoomPreview();
}

void QVTNVideoRenderer::Seek(unsigned ms) {
  // Limits the unsigned time to what an int holds: 4,000,000,000 becomes 2,147,483,647 instead of
  // a negative number.
  const int target = static_cast<int>(std::min<unsigned>(ms, INT_MAX));
  QV_LOG("QVTNVideoRenderer::Seek @%d", target);
  if (!m_state.Validate({kQVTNVideoRendererPlaying, kQVTNVideoRendererStopped})) return;
  // Between BeginSeek and EndSeek the times are taken raw anyway, so the latch is left alone.
  if (!m_isSeeking) SetTrimLatch(target);
  SetPlayhead(target);
  const int playhead = m_playheadMS.load();
  RestartPlaybackClock(playhead);
  // The caller knows the time it asked for, so only a playhead moved by a trim is reported.
  if (playhead != target) m_callback.OnPlayheadChanged();
  // Landing on 0 from another target means the trim reaches the end, which finishes a running
  // playback. When already stopped there is nothing to finish.
  if (playhead == 0 && target != 0 && m_state.Get() != kQVTNVideoRendererStopped) {
    FinishPlayback();
  }
  SyncSources();
  // No ticks arrive while stopped, so the frame is drawn here; during playback the next tick draws
  // it.
  if (m_state.Get() == kQVTNVideoRendererStopped) RenderCurrentFrame(false);
  UpdatePanZoomPreview();
}

void QVTNVideoRenderer::BeginSeek() {
  // From now on SetPlayhead skips no trims and the preview sends no images, until EndSeek.
  m_isSeeking = true;
  if (m_panZoomPreviewMode) m_callback.OnPanZoomEnabled(false, false);
}

void QVTNVideoRenderer::EndSeek() {
  // Cleared before the update, which does nothing while the flag is set. The playhead is not run
  // through the trims here and stays where the last seek put it.
  m_isSeeking = false;
  if (m_panZoomPreviewMode) UpdatePanZoomPreview();
}

void QVTNVideoRenderer::RenderFrame(bool force) {
  const int state = m_state.Get();
  // During a publish the frames belong to the publishing thread, so requests from the UI are
  // dropped.
  if (state != kQVTNVideoRendererPlaying && state != kQVTNVideoRendererStopped) return;
  RenderCurrentFrame(force);
}

void QVTNVideoRenderer::Redraw() { RenderCurrentFrame(false); }

// Only stored here; the engine's output dimension follows at the next SetRenderingMode.
void QVTNVideoRenderer::SetPublishSize(const QVUINTSize& size) { m_publishSize = size; }

void QVTNVideoRenderer::SetPublishQuality(int quality) { m_publishQuality = quality; }

// ---- Pan-zoom preview --------------------------------------------------------------------

void QVTNVideoRenderer::SetPanZoomPreviewMode(bool on) {
  m_panZoomPreviewMode = on;
  UpdatePanZoomPreview();
}

void QVTNVideoRenderer::RefreshPanZoom(bool force) {
  // No playhead equals -1, so the update below sends the images again even if the time has not
  // changed.
  if (force) m_lastPanZoomPreviewMS = -1;
  RenderCurrentFrame(false);
  UpdatePanZoomPreview();
}

// Sends the current images to the page once per playhead position, and only in preview mode, while
// stopped and outside a seek. The last position sent is what keeps repeated calls from copying the
// same images again.
void QVTNVideoRenderer::UpdatePanZoomPreview() {
  const int playhead = m_playheadMS.load();
  if (!m_panZoomPreviewMode || m_state.Get() != kQVTNVideoRendererStopped ||
      playhead == m_lastPanZoomPreviewMS || m_isSeeking) {
    return;
  }
  const QVTNSwitchOverEntrySet& entries = m_context.GetSwitchOverEntries();
  const QVTNSwitchOverEntry current = GetSwitchOverEntryAtTime(entries, playhead);
  const QVTNSwitchOverEntry previous = GetSwitchOverEntryBefore(entries, current);
  const bool presentation =
      m_transformManager.IsPresentationVisibleForPanZoom(previous, current, playhead);
  const bool presenter = m_renderModel.GetPresenterVisibility();
  if (presentation) {
    const QVTNRendererSource& source = GetSource(kQVTNRendererSourcePresentation);
    // The buffer is a bare pointer without dimensions, so its size is passed along first.
    m_domHostCommunicator.SetPresentationImageSize(source.m_videoDetails.m_width,
                                                   source.m_videoDetails.m_height);
    m_domHostCommunicator.SetPresentationImageBuffer(GetAnnotatedPresentationBuffer());
  }
  if (presenter) {
    const QVTNRendererSource& source = GetSource(kQVTNRendererSourcePresenter);
    m_domHostCommunicator.SetPresenterImageSize(source.m_videoDetails.m_width,
                                                source.m_videoDetails.m_height);
    // The source keeps ownership of this buffer, and UpdateFrameBuffer replaces it when a larger
    // frame is needed, which ends the pointer's validity.
    m_domHostCommunicator.SetPresenterImageBuffer(source.m_frameBuffer.get());
  }
  // Recorded before the callback, so a call back into this method at the same playhead returns at
  // once.
  m_lastPanZoomPreviewMS = playhead;
  m_callback.OnPanZoomEnabled(presentation, presenter);
}
