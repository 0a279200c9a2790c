// The job of the publishing thread: renders and publishes the renderer's frames.
#pragma once

#include "tenareccore/base/QVTNWorkerThreadCallback.h"

class QVTNVideoRenderer;

class QVTNVideoPublishThreadCallbackReceiver : public QVTNWorkerThreadCallback {
 public:
  explicit QVTNVideoPublishThreadCallbackReceiver(QVTNVideoRenderer& renderer);
  virtual ~QVTNVideoPublishThreadCallbackReceiver();

  // Runs QVTNVideoRenderer::PublishFrames on the publishing thread.
  void Run() override;

 private:
  QVTNVideoRenderer& m_renderer;
};
