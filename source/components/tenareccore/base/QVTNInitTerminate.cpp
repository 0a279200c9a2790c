#include "tenareccore/base/QVTNInitTerminate.h"

#include "QVAssert.h"
#include "QVLogger.h"
#include "QVTimerService.h"

void QVTNInitTerminate::Initialize() {
  QV_LOG("QVTNInitTerminate::Initialize()");
  if (!QVCreateTimerService()) {
    // Only refused when another thread already runs the service: the timers would then
    // call back on that thread, not on this user-interface thread.
    QV_ASSERT_FAILED("QVCreateTimerService()");
  }
}

void QVTNInitTerminate::Terminate() {
  QV_LOG("QVTNInitTerminate::Terminate()");
  QVDestroyTimerService();
}
