/*
 * Resets the foundation's process-wide state by calling each part's own reset or setter in turn,
 * ending with the Windows layer.
 */
#include "QVTestHooks.h"

#include "QVAssert.h"
#include "QVBindle.h"
#include "QVExceptionUtils.h"
#include "QVFaultInjection.h"
#include "QVKnownFolders.h"
#include "QVLogger.h"
#include "QVOSVersion.h"
#include "QVProcessUtil.h"
#include "QVStringDictionary.h"
#include "QVTNException.h"
#include "QVTime.h"
#include "QVTimerService.h"

#include "QVWin32Testing.h"

void QVResetProcessStateForTesting() {
  gQVLogger.ResetForTesting();
  QVSetAssertReportHandler({});
  // The switches go to fixed values, not back to what they held before, so a test that needs
  // asserts off must turn them off again after this call.
  EnableAsserts(true);
  QVTNException::SetExtendedDebuggingEnabled(false);
  QVFaultInjection::ResetForTesting();
  QVTime::SetClockForTesting({});
  QVStringDictionary::ResetForTesting();
  QVProcessUtil::ResetForTesting();
  QVOSVersion::SetOSVersionForTesting(std::nullopt);
  SetQVBindleAddressProc(nullptr);
  QVDeleteSessionTempFolder();
  QVExceptionUtils::GetInstance().SetHandler(nullptr);
  // The timer service first: it owns a window of the layer that the next line forgets.
  QVStopTimerServiceForTesting();
  QVWin32ResetForTesting();
}
