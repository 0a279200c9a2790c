// Publishes a project through the video renderer without a screen: a window of the Win32
// layer for the renderer's graphics surface, the UI timers on the calling thread, and its
// message loop run until the renderer reports the end of the publish.
#pragma once

#include "tenareccore/model/context/QVTNContext.h"

#include "windows.h"

#include <functional>
#include <string>

namespace publishdemo {

struct PublishResult {
  bool cancelled = false;
  bool succeeded = false;
  std::string exception;  // what reached the exception handler, "" nothing
};

// The process-wide set-up the renderer needs (strings, the timer service); once a process.
void StartHeadlessServices();

// A hidden window of `width` x `height` for the renderer's graphics surface; throws when
// none can be made.
HWND CreateSurfaceWindow(int width, int height);

// `progress` receives every percentage the renderer reports.
PublishResult PublishHeadless(QVTNContext& context, const std::function<void(int)>& progress);

}  // namespace publishdemo
