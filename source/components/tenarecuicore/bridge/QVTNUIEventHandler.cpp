/*
 * Binds the UI's calls to the current controller, renderer and DOM communicator, and runs the two
 * timers that make a drag visible while it lasts. A start method creates a timer with the handler
 * as its user data; TimerTick finds the matching tick by the timer's id; the tick reads the live
 * value from the communicator and applies it only if it differs from the last one applied. The
 * timer ids are static, so they are shared state, and zero means that the timer is not running.
 * Timers are stopped before the renderer or communicator they use is let go, and the gate methods
 * throw a key that names why a call is refused.
 */
#include "QVTNUIEventHandler.h"

#include "IQVTNApplicationNotifier.h"
#include "renderer/IQVTNVideoPlayer.h"
#include "QVTNAudioImportProgressCallBack.h"
#include "QVTNDOMHostObjectCommunicator.h"
#include "renderer/QVTNVideoRenderer.h"
#include "resolution_manager/TNResolutionManager.h"

#include "tenareccore/recording/QVTN.h"

#include "QVAssert.h"
#include "QVLogger.h"
#include "QVTNException.h"
#include "QVUITimer.h"

namespace {

// At these periods a drag applies at most about 20 pan-zoom changes or 10 seeks a second, however
// often the movie updates the live values.
constexpr uint32_t kPanZoomTimerPeriodMS = 50;
constexpr uint32_t kSeekTimerPeriodMS = 100;

// The key a live pan-zoom starts from and returns to: no time, normal speed, not zoomed.
QVTNPanZoomEntry DefaultPanZoom() {
  return QVTNPanZoomEntry(-1, static_cast<QVTNPanZoomSpeed>(2), 0.0, 0.0, 1.0);
}

}  // namespace

uint64_t QVTNUIEventHandler::s_panZoomTimerId = 0;
uint64_t QVTNUIEventHandler::s_seekTimerId = 0;

// The referenced objects are borrowed; the import callback is made here and deleted by the
// destructor. It receives `this` before m_domCommunicator and m_lastPanZoom are set, so its
// constructor must not call back into the handler.
QVTNUIEventHandler::QVTNUIEventHandler(IQVTNApplicationNotifier& notifier, IQVEICaller& caller,
                                       IQVCustomExceptionHandler& exceptionHandler,
                                       QVTN& controller, TNSystemTrayHelper& trayHelper,
                                       QVTNDOMHostObjectCommunicator& domCommunicator)
    : m_formatter(controller.GetContext(), caller),
      m_exceptionHandler(&exceptionHandler),
      m_controller(&controller),
      m_trayHelper(&trayHelper),
      m_notifier(&notifier),
      m_audioImportCallback(new QVTNAudioImportProgressCallBack(this)),
      m_domCommunicator(&domCommunicator),
      m_lastPanZoom(DefaultPanZoom()) {}

QVTNUIEventHandler::~QVTNUIEventHandler() {
  // The timers would otherwise tick into a deleted handler.
  if (s_panZoomTimerId != 0) StopPanZoomTimer();
  if (s_seekTimerId != 0) StopSeekTimer();
  if (s_speechTimerId != 0) StopSpeechToTextTimer();
  ReleaseAssemblonUpload();
  delete m_resolutionManager;
  delete m_audioImportCallback;
}

void QVTNUIEventHandler::SetResourceStrings(const QVString* resourceStrings) {
  m_resourceStrings = resourceStrings;
}

void QVTNUIEventHandler::SetVideoRenderer(IQVTNVideoPlayer* renderer) {
  m_renderer = renderer;
  // Both live timers act on the renderer; a drag cannot outlive it.
  if (renderer != nullptr) return;
  if (s_panZoomTimerId != 0) StopPanZoomTimer();
  if (s_seekTimerId != 0) StopSeekTimer();
}

void QVTNUIEventHandler::SetDOMCommunicator(QVTNDOMHostObjectCommunicator* communicator) {
  if (communicator == nullptr) {
    if (s_panZoomTimerId != 0) StopPanZoomTimer();
    if (s_seekTimerId != 0) StopSeekTimer();
  }
  m_domCommunicator = communicator;
}

void QVTNUIEventHandler::ReInitializeQVTN(QVTN* controller) {
  if (controller == nullptr) QVTN_THROW("kQVErrorInternal");
  m_controller = controller;
  m_projectClosed = false;
  // The formatter keeps a context of its own, so it has to move with the controller; otherwise it
  // would go on using the one that belongs to the replaced controller.
  m_formatter.SetContext(&controller->GetContext());
}

IQVTNContext& QVTNUIEventHandler::GetContext() { return m_controller->GetContext(); }

bool QVTNUIEventHandler::CanRender() {
  if (m_renderer != nullptr) return true;
  QV_LOG("CanRender() NEGATIVE");
  return false;
}

int QVTNUIEventHandler::RendererState() const {
  // The cast also gives null for a null m_renderer, so no separate test is needed.
  const auto* renderer = dynamic_cast<const QVTNVideoRenderer*>(m_renderer);
  return renderer == nullptr ? 0 : renderer->GetState();
}

bool QVTNUIEventHandler::IsPublishing() const {
  // Only the system's own renderer publishes.
  const auto* renderer = dynamic_cast<const QVTNVideoRenderer*>(m_renderer);
  if (renderer == nullptr) return false;
  const QVTNVideoRendererState state = renderer->GetState();
  // The finished state still counts as publishing, so edits stay refused until the renderer leaves
  // it.
  return state == kQVTNVideoRendererPublishing || state == kQVTNVideoRendererPublishFinished;
}

bool QVTNUIEventHandler::IsProjectOpen() {
  return !GetContext().GetProjectGUID().IsEmpty() && !m_projectClosed;
}

void QVTNUIEventHandler::RequireOpenProject() {
  if (!IsProjectOpen()) QVTN_THROW("kQVTNNoProjectOpen");
}

void QVTNUIEventHandler::RefuseWhilePublishing() const {
  if (IsPublishing()) QVTN_THROW("kQVTNPublishInProgressEditRefused");
}

void QVTNUIEventHandler::RequirePreview() const {
  // Tested first, so that a running publish is named as the reason; the test below then covers
  // only the case without a renderer.
  RefuseWhilePublishing();
  if (m_renderer == nullptr) QVTN_THROW("kQVTNPreviewNotReady");
}

void QVTNUIEventHandler::OnError(const QVTNException& exception) {
  m_notifier->OnException(exception);
}

void QVTNUIEventHandler::OnErrorMessage(const QVString& key) { m_notifier->OnError(key); }

// A static function because the timer calls it without an object: `userData` is the handler given
// at creation. An id that matches neither timer, such as a late tick after a stop has cleared the
// id, is ignored.
void QVTNUIEventHandler::TimerTick(uint64_t timerID, void* userData) {
  if (userData == nullptr) {
    QV_ASSERT_FAILED("QVTNUIEventHandler::TimerTick userdata is Null");
    return;
  }
  auto* handler = static_cast<QVTNUIEventHandler*>(userData);
  if (timerID == s_panZoomTimerId) {
    handler->OnPanZoomTimerTick(false);
  } else if (timerID == s_seekTimerId) {
    handler->OnSeekTimerTick();
  }
}

void QVTNUIEventHandler::StartPanZoomTimer(int source, int timeMS) {
  // The static id has room for one timer: creating a second over it would leave the first ticking
  // with no id to kill it by. The stop also resets the last key, so the new drag is not compared
  // with the previous one's.
  if (s_panZoomTimerId != 0) StopPanZoomTimer();
  if (source == 0) QV_ASSERT_FAILED("Invalid source in StartPanZoomTimer");
  if (timeMS == -1) QV_ASSERT_FAILED("Invalid time in StartPanZoomTimer");
  m_panZoomSource = source;
  m_panZoomTime = timeMS;
  QVCreateUITimer(kPanZoomTimerPeriodMS, &s_panZoomTimerId, &QVTNUIEventHandler::TimerTick,
                  this);
}

void QVTNUIEventHandler::StopPanZoomTimer() {
  QVKillUITimer(s_panZoomTimerId);
  s_panZoomTimerId = 0;
  m_lastPanZoom = DefaultPanZoom();
}

void QVTNUIEventHandler::OnPanZoomTimerTick(bool force) {
  // The host objects are gone: there is no live key to apply. A drag that outlasted the
  // start of a publish changes nothing the publishing thread reads.
  if (m_domCommunicator == nullptr || IsPublishing()) return;
  QVTNPanZoomEntry key = DefaultPanZoom();
  if (m_panZoomSource == 1) {
    key = m_domCommunicator->GetLivePresentationPanZoom();
  } else if (m_panZoomSource == 2) {
    key = m_domCommunicator->GetLivePresenterPanZoom();
  } else {
    QV_ASSERT_FAILED("invalid source in OnPanZoomTimerTick");
  }
  // `force` does not get past this test; it is only handed to the renderer's refresh. As the last
  // key starts as the default, a first live key equal to the default changes nothing either.
  if (key == m_lastPanZoom) return;
  m_lastPanZoom = key;

  const auto speed = static_cast<QVTNPanZoomSpeed>(key.speed);
  // Source 1 is the presentation, 2 the presenter. The time is the one given when the timer
  // started, so all ticks of a drag address the same moment, wherever the playhead is.
  if (m_panZoomSource == 1) {
    m_controller->ChangePresentationPanZoom(m_panZoomTime, key.x, key.y, key.zoom, speed,
                                            m_panZoomScale);
  } else if (m_panZoomSource == 2) {
    m_controller->ChangePresenterPanZoom(m_panZoomTime, key.x, key.y, key.zoom, speed,
                                         m_panZoomScale);
  }
  // The movie ends every drag while the editor is shown, but a renderer deleted meanwhile
  // has nothing to refresh.
  if (m_renderer != nullptr) m_renderer->RefreshPanZoom(force);
}

void QVTNUIEventHandler::StartSeekTimer() {
  if (s_seekTimerId != 0) StopSeekTimer();
  // No playhead is expected at -1, so the first tick seeks even if the last drag ended at the same
  // place.
  m_lastSeekPlayhead = -1;
  QVCreateUITimer(kSeekTimerPeriodMS, &s_seekTimerId, &QVTNUIEventHandler::TimerTick, this);
}

void QVTNUIEventHandler::StopSeekTimer() {
  QVKillUITimer(s_seekTimerId);
  s_seekTimerId = 0;
}

void QVTNUIEventHandler::OnSeekTimerTick() {
  // A tick has no caller to refuse to: it seeks only where a seek is taken (a publish stops
  // the timer as it starts, and clearing the renderer does).
  if (m_domCommunicator == nullptr || m_renderer == nullptr || IsPublishing()) return;
  const int playhead = m_domCommunicator->GetLivePlayhead();
  if (playhead == m_lastSeekPlayhead) return;
  OnSeek(playhead);
  // Stored only after the seek: if OnSeek throws, the place still counts as new and the next tick
  // tries it again. With the playhead resting at 1500, the first tick seeks and the following ones
  // return early.
  m_lastSeekPlayhead = playhead;
}
