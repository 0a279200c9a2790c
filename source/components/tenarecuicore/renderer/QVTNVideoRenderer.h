// The preview player and publish renderer of a project: opens its two media manifests,
// keeps the playhead, plays the edited timeline in real time in the graphics window (UI
// timer, playback clock, editing audio, trims skipped), feeds the pan-zoom editor, and
// publishes the timeline to MP4 on a thread of its own. Made by the UI core when a project
// is ready and deleted when it closes; every operation runs on the user-interface thread
// except the publishing thread's work.
#pragma once

#include "IQVTNVideoPlayer.h"
#include "QVTNRendererSource.h"
#include "QVTNVideoRendererState.h"
#include "TenarecUICoreExport.h"

#include "tenareccore/base/QVClock.h"
#include "tenareccore/compositing/QVTNAudioPlayer.h"
#include "tenareccore/compositing/QVTNEffectsRenderer.h"
#include "tenareccore/model/timeline/QVTNPanZoomEntry.h"
#include "tenareccore/compositing/QVTNRenderEffectManager.h"
#include "tenareccore/compositing/QVTNRenderModel.h"
#include "tenareccore/compositing/QVTNRenderStringParamsManager.h"
#include "tenareccore/model/timeline/QVTNSwitchOverEntry.h"
#include "tenareccore/compositing/QVTNTransformManager.h"

#include "QVOpenGLRenderer.h"

#include "QVAACAudioSettings.h"
#include "QVFile.h"
#include "QVRect.h"
#include "QVSize.h"
#include "QVStateMachine.h"
#include "QVString.h"
#include "QVTextureCoord2D.h"
#include "QVUINTSize.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IQVAudioPlaybackClip;
class IQVCustomExceptionHandler;
class IQVTNContext;
class IQVTNMiniDomHostObjectCommunicator;
class IQVTNVideoRendererCallback;
class QVAudioSampler;
class QVFontManager;
class QVGenericVideoPublisher;
class QVTNAnnotation;
class QVTNVideoPublishThreadCallbackReceiver;
class QVTNWorkerThread;
class QVVideoSampler;
struct HWND__;

class TENARECUICORE_EXPORT QVTNVideoRenderer : public IQVTNVideoPlayer {
 public:
  // `unusedRect` is not read. Throws QVTNException: "kQVErrorInternal" for a null window,
  // the source and renderer keys of the steps otherwise.
  QVTNVideoRenderer(IQVTNContext& context, const QVRect& unusedRect, uint32_t windowWidth,
                    uint32_t windowHeight, IQVTNVideoRendererCallback& callback,
                    IQVCustomExceptionHandler* exceptionHandler, HWND__* window,
                    IQVTNMiniDomHostObjectCommunicator& domHostCommunicator,
                    QVFontManager& fontManager);
  ~QVTNVideoRenderer() override;
  QVTNVideoRenderer(const QVTNVideoRenderer&) = delete;
  QVTNVideoRenderer& operator=(const QVTNVideoRenderer&) = delete;

  // IQVTNVideoPlayer. An operation called in a state it does not accept reports the failed
  // validation (an assertion) and does nothing. ReloadSources, ReloadAudio,
  // LoadBrandingIcons and LoadBackground replace what the publishing thread reads: while a
  // publish runs (states 3 and 4) they raise "kQVTNPublishInProgressEditRefused".
  void Play() override;
  void Pause() override;
  void Stop() override;
  void Seek(unsigned ms) override;
  void BeginSeek() override;
  void EndSeek() override;
  void RenderFrame(bool force) override;
  void SetPublishSize(const QVUINTSize& size) override;
  void SetPublishQuality(int quality) override;
  void StartPublish() override;
  void CancelPublish() override;
  // A reference to a copy of the playhead taken at the call (the publishing thread may move
  // the playhead itself); writing through it changes nothing.
  int& GetCurrentTimeMS() override;
  void SetPanZoomPreviewMode(bool on) override;
  void RefreshPanZoom(bool force) override;
  void LoadBrandingIcons() override;
  void LoadBackground() override;
  void ReloadSources() override;
  void ReloadAudio(IQVGeneralProgressCallBack* progress) override;
  void SetMouseOverlay(bool on) override;
  void Redraw() override;
  void GetAudioThumbnail(void** buffer, int* count) override;
  void RestoreScreenRendering() override;

  // For the UI core and the UI event handler.
  QVTNVideoRendererState GetState() const;
  IQVRenderer& GetRenderer();
  // The graphics window's new size and the project's: kept as the screen's viewport, which
  // screen rendering takes again after a publish, and applied at once while rendering to
  // the screen (a publish renders off screen at its own size meanwhile).
  void UpdateViewport(uint32_t width, uint32_t height, uint32_t perspectiveWidth,
                      uint32_t perspectiveHeight);

  // Internal operations, shared by the player, the composition and the publishing parts.
  // 0 null, 1 screen, 2 off screen; any other mode raises "kQVErrorInternal".
  void SetRenderingMode(int mode);
  void FreeRenderResources();
  void SetPlayhead(int ms);
  void SyncSources();
  void StopSources();
  void UpdateFrameBuffer(QVTNRendererSource& source);
  // The source of the kind (1 presentation, 2 presenter); a shared empty record whose
  // decoder is null when there is none.
  QVTNRendererSource& GetSource(int kind);

  // Frame composition: fetch the source frames, compose the render model, draw it. A frame
  // that fails stops the sources' decoding ahead before the failure goes on.
  void RenderCurrentFrame(bool force);
  // Every source's decoders end their decoding ahead (threads joined); failures logged.
  void StopDecodingAhead() noexcept;
  // The thread body of a publish (runs on the publishing thread).
  void PublishFrames();
  void PrefetchNextFrame(int64_t nextMS, unsigned durationMS);

  // The eight bitmap fonts of the texts, in the order lower-third title HD, SD, sub-title
  // HD, SD, title text HD, SD, closed caption HD, SD: "<program folder>/Fonts/<script>/..."
  // with the script of the language ("ja_JP" Japanese, "ko_KR" Korean, else Latin; the two
  // CJK scripts have one file for all eight).
  static constexpr int kGenericTextFontCount = 8;
  static std::vector<QVString> GetGenericTextFontPaths(const QVString& languageID);
  // The HD fonts serve exactly 1280 x 720.
  static bool UsesHDFonts(const QVUINTSize& projectSize);
  // The snapshot a publish writes beside its video: "<name>.bmp" in the video's folder.
  static QVFile PublishSnapshotFile(const QVFile& published);

  // Test seams.
  const QVTNRenderModel& GetRenderModelForTesting() const { return m_renderModel; }
  const QVTNTransformManager& GetTransformManagerForTesting() const { return m_transformManager; }
  const QVTNAudioPlayer& GetAudioPlayerForTesting() const { return m_audioPlayer; }
  int GetLastPanZoomPreviewMSForTesting() const { return m_lastPanZoomPreviewMS; }
  // Puts the state machine into a state no public call reaches yet (publishing, finished).
  void SetStateForTesting(QVTNVideoRendererState state) { m_state.Set(state); }
  bool IsPlaybackTimerArmedForTesting() const { return s_playbackTimerID != 0; }
  bool IsPublishTimerArmedForTesting() const { return s_publishTimerID != 0; }
  // Makes the publisher of the next publishes (a test's publisher with a fake writer);
  // an empty function restores the real one.
  using PublisherFactory =
      std::function<QVGenericVideoPublisher*(QVVideoSampler* video, QVAudioSampler* audio)>;
  void SetPublisherFactoryForTesting(PublisherFactory factory) {
    m_publisherFactoryForTesting = std::move(factory);
  }

 private:
  // Back to the screen when the engine rests in the null mode a publish leaves.
  void LeaveNullRenderingMode();
  // Construction steps.
  void InitializeSourceDecoders();
  void InitializeSource(const QVString& path, int kind);
  void InitializeRenderer();
  void InitializeTransforms();
  void InitializeGenericTextParams();
  void InitializeRenderEffects();
  void InitializeBrandingIcons();
  void InitializeBackground();
  // The branding icons' and the background's textures from the context's branding (also
  // on the publishing thread, whose rendering mode change loads them afresh).
  void LoadBrandingIconTextures();
  void LoadBackgroundTexture();
  QVUINTSize GetSourceSize(int kind);

  // "kQVTNPublishInProgressEditRefused" in states 3 and 4.
  void RequireNotPublishing() const;

  // Playback.
  void SetTrimLatch(int startMS);
  void StartPlaybackTimer(int ms);
  void RestartPlaybackClock(int ms);
  void StopPlaybackTimer();
  void ResetPlaybackTimer();
  void PlaybackTick();
  void PlaySources();
  void PauseSources();
  void FinishPlayback();
  void UpdatePanZoomPreview();
  // Both renderer timers (playback and publish poll) call this one function.
  static void TimerCallback(uint64_t timerID, void* userData);

  // Frame composition.
  void FetchVideoFrames(bool force);
  // "kQVTNPublishFrameUnreadable", naming the file the source plays at the time.
  [[noreturn]] void ThrowUnreadableFrame(QVTNRendererSource& source, double seconds);
  // Asks the decoder for its details at the time; true (and the new details stored) when
  // the width or height changed. A decoder that cannot tell raises
  // "kQVTNExceptionProjectNameIsEmpty".
  bool HasVideoDimensionChanged(QVTNRendererSource& source, double seconds);
  void ComposeBackgroundAndOverlay();
  // The pan-zoom step: the texture rectangles of the two tracks at the playhead, and the
  // keys in force handed to the communicator.
  void ComposePanZoom(QVTextureCoord2D& presenterRect, QVTextureCoord2D& presentationRect);
  void ComposeVideoLayers();
  void ComposeTexts();
  // The annotation shown at the playhead and its frame image (null: none).
  const unsigned char* GetAnnotationImage(QVTNAnnotation& annotation, QVSize& imageSize);
  // The presentation frame with its annotation drawn in, for the pan-zoom editor.
  const unsigned char* GetAnnotatedPresentationBuffer();
  // Entry lookups over the time-ordered sets (by time only). The null switch-over entry is
  // {type 0, time -1}; the null pan-zoom key {time -1, point (0, 0), zoom 1, speed 2}.
  static QVTNSwitchOverEntry GetSwitchOverEntryAtTime(const QVTNSwitchOverEntrySet& entries,
                                                      int timeMS);
  static QVTNSwitchOverEntry GetSwitchOverEntryBefore(const QVTNSwitchOverEntrySet& entries,
                                                      const QVTNSwitchOverEntry& entry);
  static QVTNSwitchOverEntry GetSwitchOverEntryAfterTime(const QVTNSwitchOverEntrySet& entries,
                                                         int timeMS);
  static QVTNPanZoomEntry GetPanZoomEntryBeforeTime(const QVTNPanZoomEntrySet& entries,
                                                    int timeMS);
  static QVTNPanZoomEntry GetPanZoomEntryAfterTime(const QVTNPanZoomEntrySet& entries,
                                                   int timeMS);
  static QVTNSwitchOverEntry NullSwitchOverEntry();
  static QVTNPanZoomEntry NullPanZoomEntry();

  // Publishing.
  void StartPublishTimer();
  void StartPublishThread();
  void CreatePublishChain();
  void DeletePublishChain();
  // Ends the publishing thread's work whatever happened: each clean-up step is caught and
  // logged, and state 4 is set last.
  void FinishPublishThread() noexcept;
  // Pushes up to `bytes` of the clip's PCM, advancing `audioTimeNS100`; the bytes pushed.
  uint32_t PushAudioBlock(IQVAudioPlaybackClip* clip, uint32_t bytes, uint64_t& audioTimeNS100);
  void PushRemainingAudio(IQVAudioPlaybackClip* clip, uint64_t& audioTimeNS100);
  // Sets the clip's playback range from `fromMS` to `endMS` (the times of the frames where
  // a stretch of pictures starts and stops), cut at the clip's end; true when no audio is
  // left.
  bool SetPortionToBePlayedBack(IQVAudioPlaybackClip* clip, int64_t fromMS, int64_t endMS);
  // Reads the written video back (the writer asks, before the file takes the output's
  // name): it must hold the frames pushed, its picture must last as long as the project after
  // its trims and its sound as long as its picture, each within a frame. Empty when it does;
  // otherwise why not, in words that name the output.
  QVString CheckPublishedFile(const QVFile& written) const;
  // The picture of the first published frame: kept (turned top row first) while
  // publishing, written as "<name>.bmp" beside the output once the output has its name, so
  // that a publish that does not finish leaves an earlier snapshot as it was.
  void KeepSnapshot(const unsigned char* frame);
  void WriteSnapshot();
  // Hands a failed publish's reason (the writer's words, when it had any) to the exception
  // handler as "kQVTNSaveFileError", and logs it.
  void ReportPublishFailure(const QVString& reason);
  void PollPublish();
  void CompletePublish();

  IQVTNContext& m_context;
  IQVTNVideoRendererCallback& m_callback;
  QVFontManager& m_fontManager;
  // Atomic inside: the publishing thread sets state 4 while the UI thread's poll reads it.
  QVStateMachine m_state{kQVTNVideoRendererStopped};
  std::vector<std::unique_ptr<QVTNRendererSource>> m_sources;
  QVTNAudioPlayer m_audioPlayer;
  IQVCustomExceptionHandler* m_exceptionHandler;
  QVUINTSize m_publishSize;
  int m_publishQuality;
  std::unique_ptr<QVVideoSampler> m_pVideoSampler;
  std::unique_ptr<QVAudioSampler> m_pAudioSampler;
  std::unique_ptr<QVGenericVideoPublisher> m_pPublisher;
  QVAACAudioSettings m_audioSettings;
  QVOpenGLRenderer m_renderer;
  QVTNEffectsRenderer m_effectsRenderer;
  QVTNRenderModel m_renderModel;
  QVTNTransformManager m_transformManager;
  QVTNRenderStringParamsManager m_renderStringParamsManager;
  QVTNRenderEffectManager m_renderEffectManager;
  HWND__* m_hWnd;
  QVUINTSize m_windowSize;
  // Written by the publishing thread while the UI thread's poll reads it.
  std::atomic<int> m_playheadMS{0};
  int m_playheadSnapshotMS = 0;  // what GetCurrentTimeMS hands out
  IQVTNMiniDomHostObjectCommunicator& m_domHostCommunicator;
  int m_lastPanZoomPreviewMS = -1;
  bool m_panZoomPreviewMode = false;
  QVClock m_playbackClock;
  int m_playbackStartMS = 0;
  std::unique_ptr<QVTNWorkerThread> m_pPublishThread;
  std::unique_ptr<QVTNVideoPublishThreadCallbackReceiver> m_pPublishReceiver;
  // Set by the UI thread, read by the publishing thread once a frame.
  std::atomic<bool> m_cancelPublish{false};
  // Set by the publishing thread, read by the UI thread's poll.
  std::atomic<bool> m_publishCompleted{false};
  // The cancel as the publishing thread found it when it ended the file: a cancel that
  // comes after the file got its name is too late to undo it.
  std::atomic<bool> m_publishCancelled{false};
  // Publishing thread only: a block of sound the chain refused ends the publish as a failure.
  bool m_publishAudioRefused = false;
  // Publishing thread only: the frames and the bytes of sound pushed, which the written
  // file is checked against before the publish is called done.
  int64_t m_publishedFrames = 0;
  uint64_t m_publishedSoundBytes = 0;
  std::vector<unsigned char> m_snapshotPixels;  // publishing thread only
  // UI thread: whether the output and its snapshot were there before this publish began;
  // a publish that does not finish removes only what it made.
  bool m_publishOutputExisted = false;
  bool m_publishSnapshotExisted = false;
  // The publish made the project's publish folder (written by the publish thread, read
  // after it was joined): a publish that ends without a video takes it away again if empty.
  bool m_publishFolderMade = false;
  // BeginSeek and EndSeek take any state, also while the publishing thread reads it.
  std::atomic<bool> m_isSeeking{false};
  bool m_trimLatch = false;
  int m_trimLatchEndMS = -1;
  PublisherFactory m_publisherFactoryForTesting;

  // One playback timer and one publish timer in the process (UI thread only).
  static uint64_t s_playbackTimerID;
  static uint64_t s_publishTimerID;
  // The pan-zoom preview's annotated presentation picture, kept until the next one.
  static std::unique_ptr<unsigned char[]> s_annotatedPresentationBuffer;
};
