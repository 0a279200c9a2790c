/*
 * Records the presenter's camera and sound through a camera encoder, and passes pushed bitmaps and
 * chapter marks to a video sampler. ReadyForCapture() builds both afresh, Start() sets the encoder
 * running, and End() stops it and drops both. Only the WMV format gets an encoder: for MP4 the
 * preparation ends once the sampler exists, and Start() refuses. The format is read from the
 * context again at each of these steps, so it has to stay the same from preparation to end.
 */
#include "tenareccore/recording/QVTNCamCapture.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVDShowDevices.h"
#include "QVDShowUtils.h"
#include "QVMediaPublishMetaInfo.h"
#include "QVVideoSampler.h"

#include "QVAssert.h"
#include "QVLogger.h"
#include "QVRefcountedPtr.h"
#include "QVTNException.h"

#include <utility>

namespace {

// The camera encoder the captures make: the Windows Media library's, unless a test set another.
QVTNCamCapture::EncoderFactory& Factory() {
  // One factory serves every capture in the process; replacing it affects later preparations, not
  // an encoder already made.
  static QVTNCamCapture::EncoderFactory factory = GetCameraEncoder;
  return factory;
}

const char* const kUnknownFormat = "QVTNCamCapture::Start(), unknown output format requested.";

}  // namespace

QVTNCamCapture::QVTNCamCapture(IQVTNContext& context) : m_context(context) {
  QV_LOG("QVTNCamCapture()");
}

QVTNCamCapture::~QVTNCamCapture() {
  QV_LOG("~QVTNCamCapture()");
  // An encoder still recording stops when it is deleted.
  m_cameraEncoder.reset();
  m_videoSampler.reset();
}

void QVTNCamCapture::SetEncoderFactoryForTesting(EncoderFactory factory) {
  // An empty function brings the default encoder back.
  Factory() = factory ? std::move(factory) : EncoderFactory(GetCameraEncoder);
}

void QVTNCamCapture::ReadyForCapture(QVMediaPublishMetaInfo* meta, QVCaptureQuality& quality,
                                     bool diagnosticMode, const QVString& timestampLogPath) {
  QV_LOG("QVTNCamCapture::ReadyForCapture()");
  // Preparing again is allowed: the earlier encoder is deleted before the factory is asked for a
  // new one, so one capture never holds two.
  m_cameraEncoder.reset();
  m_videoSampler.reset();
  m_videoSampler = std::make_unique<QVVideoSampler>(
      m_context.GetPresenterVideoMaxSize(), m_context.GetPresentationVideoBitsPerPixels());
  const QVVideoResourceTypeEnum format = m_context.GetPresenterVideoCaptureFormat();
  if (format == kQVVideoResourceTypeMP4) return;
  if (format != kQVVideoResourceTypeWMV) {
    QV_ASSERT_FAILED(kUnknownFormat);
    QVTN_THROW("kQVErrorInternal");
  }
  // The sampler's own meta information collects the chapter marks of the recording.
  QVRefcountedPtr<QVMediaPublishMetaInfo> own(new QVMediaPublishMetaInfo());
  own->SetEncoderGraph(true);
  m_videoSampler->SetMediaPublishMetaInfo(own);

  const QVString videoPath = m_context.HasPresenter()
                                 ? QVTNUtils::GeneratePresenterMediaFilePath(m_context, 0)
                                 : QVString();
  const QVString audioPath = m_context.IsAudioCaptureInDirectShow()
                                 ? QVTNUtils::GeneratePresenterAudioFilePath(m_context)
                                 : QVString();
  const std::u16string logPath = timestampLogPath.GetUTF16String();
  // The capture takes ownership of the raw pointer the factory returns. The caller's meta
  // information goes to the encoder, while the sampler keeps its own.
  m_cameraEncoder.reset(Factory()(
      videoPath, audioPath, m_context.GetSelectedCameraDeviceName(),
      m_context.GetSelectedCameraDeviceCap(), m_context.GetSelectedAudioDeviceName(),
      m_context.GetCameraEncoderParams(), meta, quality, diagnosticMode, logPath.c_str()));
  if (!m_cameraEncoder) QVTN_THROW("kQVErrorInternal");
  QVDShowTakeDeviceError();  // an older device's failure is not this one's
  try {
    m_cameraEncoder->ReadyForCapture();
  } catch (const QVTNException&) {
    // A camera (or microphone) that is missing, busy or refuses the mode says so.
    const std::string deviceError = QVDShowTakeDeviceError();
    // Without a device message the caught exception goes on unchanged; otherwise the message takes
    // its place.
    if (deviceError.empty()) throw;
    QVTN_THROW(QVString(deviceError));
  }
}

void QVTNCamCapture::Start() {
  QV_LOG("QVTNCamCapture::Start()");
  // The sampler is missing when ReadyForCapture() has not run, or when End() has already dropped
  // it.
  if (!m_videoSampler) QVTN_THROW("kQVErrorInternal");
  const QVVideoResourceTypeEnum format = m_context.GetPresenterVideoCaptureFormat();
  if (format == kQVVideoResourceTypeMP4) {
    QV_ASSERT_FAILED("kVDRTMP4 for Cam Not supported Currently");
    QVTN_THROW("kQVErrorInternal");
  }
  if (format != kQVVideoResourceTypeWMV) {
    QV_ASSERT_FAILED(kUnknownFormat);
    QVTN_THROW("kQVErrorInternal");
  }
  // StopForFullDisk() also leaves no encoder, so a start after it needs a new preparation.
  if (!m_cameraEncoder) QVTN_THROW("kQVErrorInternal");
  m_cameraEncoder->Start();
}

void QVTNCamCapture::End(IQVTNRecordingEndStatusCallback*) {
  QV_LOG("QVTNCamCapture::End()");
  // After StopForFullDisk() the encoder is already gone and only the sampler is left to drop; a
  // second End() finds neither and does nothing.
  if (m_context.GetPresenterVideoCaptureFormat() == kQVVideoResourceTypeWMV && m_cameraEncoder) {
    m_cameraEncoder->Stop();
    m_cameraEncoder.reset();
  }
  m_videoSampler.reset();
}

// Ends the encoder alone. The sampler stays, so frames and chapter marks that arrive before End()
// are still taken.
void QVTNCamCapture::StopForFullDisk() {
  QV_LOG("QVTNCamCapture::StopForFullDisk()");
  if (!m_cameraEncoder) return;
  // Deleted even when its stop fails: the file keeps what it holds, and the end does not
  // stop it again.
  std::unique_ptr<IQVCameraEncoder> encoder = std::move(m_cameraEncoder);
  encoder->Stop();
}

void QVTNCamCapture::MarkChapterChange(uint64_t time) {
  // A mark that comes before preparation or after End() is dropped silently.
  if (m_videoSampler) m_videoSampler->AddChapter(time);
}

QVErrorCodeEnum QVTNCamCapture::PushFrame(const QVVideoFrame& frame) {
  QV_LOG("QVTNCamCapture::PushFrame()");
  const QVUINTSize& size = m_context.GetPresenterVideoMaxSize();
  // Four bytes for each pixel of the largest presenter size: 640 by 480 needs 1,228,800 bytes. The
  // cast comes first so that the whole product is computed as size_t.
  const size_t frameBytes = static_cast<size_t>(size.width) * size.height * 4;
  if (!frame.m_pBuffer || !frame.m_size) {
    QV_ASSERT_FAILED("!frame.m_pBuffer || !frame.m_size");
    QVTN_THROW("kQVTNExceptionInvalidCamBuffer");
  }
  // The sampler reads a whole frame from the buffer: a shorter one would be read past.
  if (frame.m_size < frameBytes) QVTN_THROW("kQVTNExceptionInvalidCamBuffer");
  if (m_videoSampler) {
    // Only the bytes of one full frame are announced, even if the buffer is longer. Without a
    // sampler a valid frame is dropped and still reported as a success.
    m_videoSampler->PushBitmap(frame.m_pBuffer, static_cast<uint32_t>(frameBytes), 0, false);
  }
  QV_LOG("QVTNCamCapture::PushFrame() done");
  return kQVErrSuccess;
}

void QVTNCamCapture::ValidateDelayLoadDLLs() { CameraEncoderValidateDelayLoadDLLs(); }

void QVTNCamCapture::ShowCameraDevicePropertiesDialog(HWND__* owner, const QVString& deviceName) {
  QVDShowUtils::ShowCameraDevicePropertiesDialog(owner, deviceName);
}

void QVTNCamCapture::ShowAudioDevicePropertiesDialog(HWND__* owner, const QVString& deviceName) {
  QVDShowUtils::ShowAudioDevicePropertiesDialog(owner, deviceName);
}
