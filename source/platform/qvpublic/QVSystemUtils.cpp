// The members of QVSystemUtils that need no cryptography backend.
#include "QVSystemUtils.h"

#include "QVTimerService.h"

bool QVSystemUtils::IsMainThread() { return QVIsUIThread(); }
