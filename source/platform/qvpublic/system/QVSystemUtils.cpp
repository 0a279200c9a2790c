// The members of QVSystemUtils that need no cryptography backend.
#include "QVSystemUtils.h"

#include "QVLogger.h"
#include "QVTimerService.h"

#include <atomic>

bool QVSystemUtils::IsMainThread() { return QVIsUIThread(); }

namespace {
std::atomic<int> g_bounceCount{0};
}  // namespace

void QVSystemUtils::BounceApplicationTrayIcon(HWND__* window) {
  ++g_bounceCount;
  QV_LOG("Bounce application tray icon: window %p", static_cast<void*>(window));
}

int QVSystemUtils::BounceCountForTesting() { return g_bounceCount.load(); }
