// The interface's thread of the benchmarks that talk to the web movie: its window, and work
// done by a client on a thread of its own while this thread dispatches the window messages
// (the receiver runs each call here, as the application's interface thread does).
#pragma once

#include "QVWin32User.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace qvbench {

// A top-level window of `width` x `height` under which the benchmark's movie player runs.
inline HWND MainWindow(const char16_t* className, int width, int height) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = className;
  RegisterClassExW(&windowClass);
  return CreateWindowExW(0, className, u"main", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                         nullptr, nullptr);
}

// Runs `work` on a thread of its own while this thread dispatches its messages.
inline void WhileLooping(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  MSG msg{};
  while (!done) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&msg);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  worker.join();
}

}  // namespace qvbench
