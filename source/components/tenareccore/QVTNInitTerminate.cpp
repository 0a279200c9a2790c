#include "tenareccore/QVTNInitTerminate.h"

#include "QVAssert.h"
#include "QVLogger.h"
#include "QVTimerService.h"

void QVTNInitTerminate::Initialize() {
  if (gQVLogger.IsLogEnabled()) gQVLogger.Log("QVTNInitTerminate::Initialize()");
  if (!QVCreateTimerService()) {
    // Only refused when another thread already runs the service: the timers would then
    // call back on that thread, not on this user-interface thread.
    QV_ASSERT_FAILED("QVCreateTimerService()");
  }
}

void QVTNInitTerminate::Terminate() {
  if (gQVLogger.IsLogEnabled()) gQVLogger.Log("QVTNInitTerminate::Terminate()");
  QVDestroyTimerService();
}
