// The core's own file copy, used by the undo manager for the project manifest. Internal to
// the recording core; exported only so its tests can reach it.
#pragma once

#include "TenarecCoreExport.h"

class QVFile;

// Copies without overwriting, up to five attempts with no wait between them; true at the
// first success. An existing target makes every attempt fail and stays unchanged.
TENARECCORE_EXPORT bool CopyFileWithRetries(const QVFile& source, const QVFile& target);
