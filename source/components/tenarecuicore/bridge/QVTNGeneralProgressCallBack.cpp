/*
 * Lets a long operation report progress on the thread that owns the windows: a report stores its
 * number, then pumps that thread's queue before the operation goes on. The start, notify, flag and
 * reset calls have no effect, and nothing here sets the cancel flag.
 */
#include "QVTNGeneralProgressCallBack.h"

#include "QVAssert.h"
#include "QVLogger.h"
#include "windows.h"

QVTNGeneralProgressCallBack::~QVTNGeneralProgressCallBack() = default;

void QVTNGeneralProgressCallBack::Start(const QVString&, int32_t, bool) {}

void QVTNGeneralProgressCallBack::Notify(const QVString&, int32_t) {}

void QVTNGeneralProgressCallBack::SetProgress(int32_t progress) {
  m_progress = progress;
  QV_LOG("QVTNGeneralProgressCallBack::SetProgress:%d", progress);
  MSG msg;
  // With a null window the call takes messages for every window of the calling thread, and it
  // returns at once when none waits. The handlers run inside this report, so the reporting
  // operation must allow for what they change.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The request belongs to the loop that runs this thread (the application's, or a
      // dialog's): taken here, it would be lost and that loop would never end.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    QV_LOG("QVTNGeneralProgressCallBack::SetProgress - processing");
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

IQVGeneralProgressCallBack* QVTNGeneralProgressCallBack::Clone() {
  return new QVTNGeneralProgressCallBack(*this);
}

int32_t QVTNGeneralProgressCallBack::GetProgress() { return m_progress; }

void QVTNGeneralProgressCallBack::NotifyFlag(const QVString&, bool) {}

void QVTNGeneralProgressCallBack::Reset() {}

bool QVTNGeneralProgressCallBack::IsCancelled() { return m_cancelled; }

void QVTNGeneralProgressCallBack::Extension1() {
  QV_ASSERT_FAILED("Not Implemented in QVTNGeneralProgressCallBack");
}

void QVTNGeneralProgressCallBack::Extension2() {
  QV_ASSERT_FAILED("Not Implemented in QVTNGeneralProgressCallBack");
}
