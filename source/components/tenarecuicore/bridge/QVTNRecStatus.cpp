#include "QVTNRecStatus.h"

#include "QVTNUIEventHandler.h"

#include "windows.h"

// The screen recorder reports show, check and hide in turn on this thread while it
// finishes, so the loop runs what is waiting at each report instead of blocking for a hide
// that could only come after it returned.
void QVTNRecStatus::ShowConsumerProgress() {
  m_handler.RestoreScreenResolution();
  m_handler.ShowVideoProcessingProgress();
  m_showing = true;
  DispatchWhileShown();
}

bool QVTNRecStatus::CheckConsumerProgress() {
  DispatchWhileShown();
  return m_showing;
}

void QVTNRecStatus::HideConsumerProgress() { m_showing = false; }

void QVTNRecStatus::DispatchWhileShown() {
  MSG message;
  while (m_showing && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The request belongs to the application's loop, which would never end without it.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
