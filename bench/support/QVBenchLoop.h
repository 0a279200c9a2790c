// The interface's thread of the benchmarks that talk to the web movie: work done by a
// client on a thread of its own while this thread dispatches the window messages (the
// receiver runs each call here, as the application's interface thread does).
#pragma once

#include "QVWin32User.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace qvbench {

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
