// Keeps the user-interface thread alive while the controller ends a recording: at the
// screen recorder's first progress report the display goes back to its mode and the
// processing progress shows; from then until the progress is hidden, every report runs
// the thread's waiting messages. Made by the event handler for one end.
#pragma once

#include "TenarecUICoreExport.h"

#include "tenareccore/IQVTNRecordingEndStatusCallback.h"

class QVTNUIEventHandler;

class TENARECUICORE_EXPORT QVTNRecStatus : public IQVTNRecordingEndStatusCallback {
 public:
  explicit QVTNRecStatus(QVTNUIEventHandler& handler) : m_handler(handler) {}
  virtual ~QVTNRecStatus() = default;

  void ShowConsumerProgress() override;
  // Whether the progress still shows; runs the waiting messages first while it does.
  bool CheckConsumerProgress() override;
  void HideConsumerProgress() override;

 private:
  // Dispatches the thread's messages until its queue is empty or the progress was hidden
  // by one of them; a quit request ends it and is posted again for the thread's own loop.
  void DispatchWhileShown();

  bool m_showing = false;
  QVTNUIEventHandler& m_handler;
};
