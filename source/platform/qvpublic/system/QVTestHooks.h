// Puts every process-wide object of the foundation back to the state of a new process,
// so that tests cannot leak state into one another. Never called by the system itself.
#pragma once

#include "QVPublicExport.h"

QVPUBLIC_EXPORT void QVResetProcessStateForTesting();
