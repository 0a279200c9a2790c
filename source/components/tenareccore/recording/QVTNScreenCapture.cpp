/*
 * Drives the screen recorder through a recording and relays its events. Start fills the command
 * data, hands the recorder a callback with a forwarder as its user data, and throws if recording
 * does not begin. Thumbnail requests are taken between Start and End. End gives the forwarder a
 * target just while the recorder stops, so progress events reach a caller only then; at other
 * times they are logged and dropped.
 */
#include "tenareccore/recording/QVTNScreenCapture.h"

#include "tenareccore/IQVTNContext.h"

#include "QVDShowDevices.h"
#include "QVMediaPublishMetaInfo.h"

#include "QVLogger.h"
#include "QVTNException.h"

#include "windows.h"

#include <algorithm>

namespace {

constexpr int kThumbnailWidth = 154;

// Serves the log alone. Numbers without a case, such as 2, 4, 9 and 12, come out as "default".
const char* EventName(uint32_t id) {
  switch (id) {
    case 1: return "kCBUpdateUIMoveRequested";
    case 3: return "kCBUpdateUIRecordingCountDown";
    case 5: return "kCBUpdateUIEventRecordingPaused";
    case 6: return "kCBUpdateUIEventRecordingResumed";
    case 7: return "kCBUpdateUISwitchedToFullMotionRecording";
    case 8: return "kCBUpdateUISwitchedToEventRecording";
    case 10: return "kCBUpdateUITookSnapShot";
    case 11: return "kCBUpdateUIFullMotionRecordingStarted";
    case 13: return "kCBUpdateUIShortFullMotionRecordingInitiated";
    case 14: return "kCBUpdateUIVideoModeRecordingStarted";
    case 15: return "kCBUpdateUIPanningTypeChanged";
    case 16: return "kCBUpdateUIAutoPanningRequested";
    case 17: return "kCBUpdateUIEndRecordingRequested";
    case 18: return "kCBUpdateUIHideTrayIcon";
    case 19: return "kCBUpdateUIShowConsumerProgress";
    case 20: return "kCBUpdateUICheckConsumerProgress";
    case 21: return "kCBUpdateUIUpdateConsumerProgress";
    case 22: return "kCBUpdateUIHideConsumerProgress";
    case 23: return "kCBUpdateUIRecordingPostProcessingStarted";
    case 24: return "kCBUpdateUIRecordingEnded";
    case 25: return "kCBUpdateUIRecordingEndedInPanic";
    case 26: return "kCBUpdateUISetSlideSelection";
    default: return "default";
  }
}

}  // namespace

void QVTNRecordingEndStatusCallbackWrapper::ShowConsumerProgress() {
  if (m_target) m_target->ShowConsumerProgress();
}

// With no target set the answer is false, which the event callback turns into a reply of 0.
bool QVTNRecordingEndStatusCallbackWrapper::CheckConsumerProgress() {
  return m_target ? m_target->CheckConsumerProgress() : false;
}

void QVTNRecordingEndStatusCallbackWrapper::HideConsumerProgress() {
  if (m_target) m_target->HideConsumerProgress();
}

QVTNScreenCapture::QVTNScreenCapture(IQVTNContext& context)
    : m_context(context),
      m_statusForwarder(std::make_unique<QVTNRecordingEndStatusCallbackWrapper>()) {
  QV_LOG("QVTNScreenCapture()");
}

QVTNScreenCapture::~QVTNScreenCapture() { QV_LOG("~QVTNScreenCapture()"); }

void QVTNScreenCapture::Start(QVRefcountedPtr<QVMediaPublishMetaInfo> meta) {
  QV_LOG("QVTNScreenCapture::Start()");
  m_thumbnailOptions = std::make_unique<QVThumbnailOptions>();
  // Off until SetThumbnailOptions turns it on with a path; the width is settled here and stays.
  m_thumbnailOptions->m_takeThumbnail = false;
  m_thumbnailOptions->m_thumbnailPath = QVString();
  m_thumbnailOptions->m_thumbnailWidth = kThumbnailWidth;

  QVIntRect screen(0, 0, 0, 0);
  DEVMODEW mode = {};
  // EnumDisplaySettingsW needs the structure's size filled in before the call.
  mode.dmSize = sizeof(mode);
  // If the query fails, the rectangle stays 0 by 0, the size test below is false and the capture
  // size remains the maximum, so no division by zero arises.
  if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
    screen = QVIntRect(0, 0, static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight));
  }
  const QVUINTSize& maximum = m_context.GetPresentationVideoMaxSize();
  m_captureSize = maximum;
  const int screenWidth = screen.right - screen.left;
  const int screenHeight = screen.bottom - screen.top;
  if (screenWidth > static_cast<int>(maximum.width) ||
      screenHeight > static_cast<int>(maximum.height)) {
    // The smaller ratio makes both sides fit and keeps the screen's proportions. A 3840x1080
    // screen under a 1920x1080 maximum gives min(0.5, 1.0) = 0.5, hence 1920x540. A screen within
    // the maximum is not scaled up: the capture size is then the maximum itself.
    const float scale = std::min(static_cast<float>(maximum.width) / static_cast<float>(screenWidth),
                                 static_cast<float>(maximum.height) / static_cast<float>(screenHeight));
    m_captureSize = QVUINTSize(static_cast<unsigned>(static_cast<float>(screenWidth) * scale),
                               static_cast<unsigned>(static_cast<float>(screenHeight) * scale));
  }

  m_commandData.SetCaptureRectangle(
      QVIntRect(0, 0, static_cast<int>(maximum.width), static_cast<int>(maximum.height)));
  m_commandData.SetCaptureRectangleBorderThickness(0);
  m_commandData.SetCallBackFunc(&QVTNScreenCapture::ScreenRecorderEventCallback);
  // The target is not known until End, so the recorder gets the forwarder, which this object owns.
  // The callback casts this pointer back to the same type, so the two must change together.
  m_commandData.SetCallBackUserData(m_statusForwarder.get());
  m_commandData.SetMonitorIndex(-1);
  m_commandData.SetOutputVideoPath(m_context.GetProjectFolder().GetPath());
  // When DirectShow captures the sound, -1 goes in place of the selected device.
  m_commandData.SetSelectedAudioDeviceID(
      m_context.IsAudioCaptureInDirectShow() ? -1 : m_context.GetSelectedAudioDeviceID());
  // A raw pointer to options owned here; End withdraws it when it frees them.
  m_commandData.SetQVThumbnailOptions(m_thumbnailOptions.get());
  m_commandData.SetOutputVideoFPS(static_cast<double>(m_context.GetPresentationVideoFPS()));
  m_commandData.SetVideoNamePrefix(QVString("presentation_video"));
  // A recorder that did not start would otherwise be found only after the whole talk.
  QVDShowTakeDeviceError();  // an older device's failure is not this one's
  if (!StartVideoModeRecording(m_commandData, meta)) {
    QV_LOG("QVTNScreenCapture::Start(): the screen recorder did not start");
    // A full disk is reported ahead of any device error; with neither, the general internal error
    // is thrown.
    if (QVSnapwellStoppedForLowDiskSpace()) throw NotEnoughDiskSpace();
    // A microphone that is missing, busy or refuses the recording's format says so.
    const std::string deviceError = QVDShowTakeDeviceError();
    QVTN_THROW(deviceError.empty() ? QVString("kQVErrorInternal") : QVString(deviceError));
  }
}

bool QVTNScreenCapture::StoppingForFullDisk() { return QVSnapwellStoppedForLowDiskSpace(); }

// Builds the exception without throwing it, leaving that to the caller.
QVTNException QVTNScreenCapture::NotEnoughDiskSpace() {
  QVTNException full("kQVTNNotEnoughDiskSpace", __FILE__, __LINE__);
  full.SetDetail(QVString("No space left on device"));
  return full;
}

void QVTNScreenCapture::End(IQVTNRecordingEndStatusCallback* status) {
  QV_LOG("QVTNScreenCapture::End()");
  // Must precede EndRecording, so that progress events raised while it runs find the target.
  m_statusForwarder->SetTarget(status);
  EndRecording();
  // Read after EndRecording so that a disk that fills during the final writing counts too.
  m_stoppedForFullDisk = QVSnapwellStoppedForLowDiskSpace();
  // The status object belongs to the caller, so no pointer to it is kept past this call.
  m_statusForwarder->SetTarget(nullptr);
  m_thumbnailOptions.reset();
  m_commandData.SetQVThumbnailOptions(nullptr);
}

void QVTNScreenCapture::MarkChapterChange(uint64_t time) {
  VideoModeMarkChapterChange(m_commandData, time);
}

void QVTNScreenCapture::SetThumbnailOptions(bool take, const QVString& path) {
  // Before Start and after End there are no options, and the request is ignored.
  if (!m_thumbnailOptions) return;
  m_thumbnailOptions->m_thumbnailPath = path;
  m_thumbnailOptions->m_takeThumbnail = take;
}

// Static because the recorder takes a plain function; the object arrives through the user data.
// Just events 19, 20 and 22 are acted on, the rest being logged.
void QVTNScreenCapture::ScreenRecorderEventCallback(QVCallBack& event, void* data) {
  if (data == nullptr) return;
  auto* forwarder = static_cast<QVTNRecordingEndStatusCallbackWrapper*>(data);
  QV_LOG("%s", EventName(event.m_eventID));
  switch (event.m_eventID) {
    case 19:
      forwarder->ShowConsumerProgress();
      break;
    case 20:
      // The recorder's question is answered through the event itself, as 1 or 0.
      event.m_reply = forwarder->CheckConsumerProgress() ? 1u : 0u;
      break;
    case 22:
      forwarder->HideConsumerProgress();
      break;
    default:
      break;
  }
}
