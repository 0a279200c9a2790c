/*
 * Returns process-wide logging, assert and exception settings to fixed values, with asserts
 * switched on.
 */
#include "QVTestHooks.h"

#include "QVAssert.h"
#include "QVLogger.h"
#include "QVTNException.h"

void QVResetProcessStateForTesting() {
  gQVLogger.ResetForTesting();
  QVSetAssertReportHandler({});
  EnableAsserts(true);
  QVTNException::SetExtendedDebuggingEnabled(false);
}
