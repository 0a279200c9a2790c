// Desktop composition, as the layer reports it: on by default; tests choose the answer.
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"
#include "winerror.h"

QVWIN32_EXPORT HRESULT DwmIsCompositionEnabled(BOOL* enabled);
