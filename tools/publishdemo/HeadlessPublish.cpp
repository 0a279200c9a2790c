/*
 * Runs a publish to its end on the calling thread: a window that is never shown gives the renderer
 * its surface, and messages are dispatched until the renderer reports that it has finished. The
 * Reporter carries the outcome. The renderer calls it while it works, and PublishHeadless reads it
 * once the renderer is gone. StartHeadlessServices has to run before the first publish.
 */
#include "HeadlessPublish.h"

#include "renderer/IQVTNVideoRendererCallback.h"
#include "bridge/QVTNDOMHostObjectCommunicator.h"
#include "renderer/QVTNVideoRenderer.h"

#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/compositing/QVFontManager.h"
#include "tenareccore/base/QVTNCoreStrings.h"

#include "QVRect.h"
#include "QVStringDictionary.h"
#include "QVTNException.h"
#include "QVTimerService.h"
#include "windows.h"

#include <memory>
#include <mutex>
#include <stdexcept>

namespace publishdemo {

namespace {

// The renderer's callback and exception handler: progress to the caller, the end of the
// publish ends the message loop.
class Reporter : public IQVTNVideoRendererCallback, public IQVCustomExceptionHandler {
 public:
  explicit Reporter(const std::function<void(int)>& progress) : m_progress(progress) {}

  void OnPlayheadChanged() override {}
  void OnPlaybackFinished() override {}
  void OnPublishFinished(bool cancelled, bool succeeded) override {
    m_result.cancelled = cancelled;
    m_result.succeeded = succeeded;
    // Ends the GetMessageW loop in PublishHeadless. The quit message goes to the queue of the
    // thread that calls this, so the callback has to arrive on the loop's thread.
    PostQuitMessage(0);
  }
  void OnPublishProgress(int percent) override {
    // Calling an empty std::function throws, so a caller without interest in progress may pass
    // none.
    if (m_progress) m_progress(percent);
  }
  void OnRendererEvent(int) override {}
  void OnPanZoomEnabled(bool, bool) override {}
  void OnAudioReloaded() override {}
  // These two run on the publishing thread.
  void OnUnknownException() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A later exception replaces an earlier one: the result holds the last.
    m_exception = "unknown exception";
  }
  void OnException(const QVTNException& exception) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_exception = exception.what();  // the key, and the detail when there is one
  }

  PublishResult Result() {
    std::lock_guard<std::mutex> lock(m_mutex);
    PublishResult result = m_result;
    result.exception = m_exception;
    return result;
  }

 private:
  std::function<void(int)> m_progress;
  std::mutex m_mutex;
  PublishResult m_result;
  std::string m_exception;
};

}  // namespace

HWND CreateSurfaceWindow(int width, int height) {
  static const char16_t kClass[] = u"TenarecPublishSurface";
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(WNDCLASSEXW);
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = kClass;
  RegisterClassExW(&windowClass);  // a second publish finds it registered
  // Without WS_VISIBLE the window stays off the screen, and a popup has no frame, so its client
  // area is the full width by height. A failed registration also shows up here, as a null window.
  HWND window = CreateWindowExW(0, kClass, u"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                nullptr, nullptr);
  if (window == nullptr) throw std::runtime_error("no window for the renderer");
  return window;
}

void StartHeadlessServices() {
  QVTNCoreRegisterStrings(*QVStringDictionary::GetStringDictionary(), nullptr);
  if (!QVCreateTimerService()) throw std::runtime_error("no UI timer service");
}

PublishResult PublishHeadless(QVTNContext& context, const std::function<void(int)>& progress) {
  const QVUINTSize size = context.GetProjectVideoSize();
  Reporter reporter(progress);
  QVTNDOMHostObjectCommunicator domHost(nullptr, nullptr, &context);
  QVFontManager fonts;
  HWND window = CreateSurfaceWindow(static_cast<int>(size.width), static_cast<int>(size.height));
  {
    // The inner block destroys the renderer before its window. The reporter, host and fonts it
    // refers to are declared earlier and so outlive it.
    QVTNVideoRenderer renderer(context, QVRect(), size.width, size.height, reporter, &reporter,
                               window, domHost, fonts);
    renderer.StartPublish();
    // The loop stops at 0, the quit message, and at -1, an error. If no end was reported, both
    // flags of the result stay false.
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }
  DestroyWindow(window);
  return reporter.Result();
}

}  // namespace publishdemo
