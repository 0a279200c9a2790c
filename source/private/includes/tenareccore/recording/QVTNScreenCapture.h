// Records the screen (the presentation track), and the microphone unless the camera captures
// the sound, for one recording through the screen recorder: fills the recorder's order,
// starts it with the recording's shared meta information, forwards chapter marks with their
// thumbnail names and ends it, passing the recorder's post-processing events on to the
// caller of End. User-interface thread only.
#pragma once

#include "TenarecCoreExport.h"

#include "tenareccore/IQVTNRecordingEndStatusCallback.h"

#include "QVRefcountedPtr.h"
#include "QVString.h"
#include "QVUINTSize.h"
#include "Snapwell.h"

#include <cstdint>
#include <memory>

class IQVTNContext;
class QVMediaPublishMetaInfo;
class QVTNException;

// Forwards the recorder's progress events to the status callback given to End; without one
// it shows and hides nothing and answers that nothing is in progress.
class TENARECCORE_EXPORT QVTNRecordingEndStatusCallbackWrapper final
    : public IQVTNRecordingEndStatusCallback {
 public:
  void ShowConsumerProgress() override;
  bool CheckConsumerProgress() override;
  void HideConsumerProgress() override;

  void SetTarget(IQVTNRecordingEndStatusCallback* target) { m_target = target; }

 private:
  IQVTNRecordingEndStatusCallback* m_target = nullptr;
};

class TENARECCORE_EXPORT QVTNScreenCapture {
 public:
  explicit QVTNScreenCapture(IQVTNContext& context);
  QVTNScreenCapture(const QVTNScreenCapture&) = delete;
  QVTNScreenCapture& operator=(const QVTNScreenCapture&) = delete;
  virtual ~QVTNScreenCapture();

  // Raises "kQVErrorInternal" when the recorder cannot start, so a talk is never recorded
  // into nothing; NotEnoughDiskSpace() when the disk has too little room to record on.
  void Start(QVRefcountedPtr<QVMediaPublishMetaInfo> meta);
  void End(IQVTNRecordingEndStatusCallback* status);
  void MarkChapterChange(uint64_t time);
  void SetThumbnailOptions(bool take, const QVString& path);
  const QVUINTSize& GetCaptureSize() const { return m_captureSize; }
  // After End: the recorder stopped early because the disk was (nearly) full; the
  // recording holds what was written before.
  bool StoppedForFullDisk() const { return m_stoppedForFullDisk; }
  // While recording: the recorder has stopped (with the sound) because the disk reached its
  // margin.
  static bool StoppingForFullDisk();
  // "kQVTNNotEnoughDiskSpace" ("No space left on device"), as the user learns that the disk
  // refused or cut short a recording.
  static QVTNException NotEnoughDiskSpace();

  static void ScreenRecorderEventCallback(QVCallBack& event, void* data);

  const QVVideoCaptureCommandData& GetCommandDataForTesting() const { return m_commandData; }
  const QVThumbnailOptions* GetThumbnailOptionsForTesting() const {
    return m_thumbnailOptions.get();
  }

 private:
  IQVTNContext& m_context;
  QVUINTSize m_captureSize;
  QVVideoCaptureCommandData m_commandData;
  std::unique_ptr<QVThumbnailOptions> m_thumbnailOptions;
  std::unique_ptr<QVTNRecordingEndStatusCallbackWrapper> m_statusForwarder;
  bool m_stoppedForFullDisk = false;
};
