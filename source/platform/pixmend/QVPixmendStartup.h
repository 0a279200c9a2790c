// Start-up and shut-down of the image library, called once by the UI core among the
// core-technology libraries. Nothing needs starting on this platform; the calls are recorded
// in the Windows layer's call log.
#pragma once

#include "PixmendExport.h"
#include "QVBindle.h"

PIXMEND_EXPORT bool InitializeQVPixmend(QVBindleAddressProc lookup);
PIXMEND_EXPORT bool TerminateQVPixmend();
