// OLE start-up on a thread. OleInitialize starts COM use too, so it answers S_FALSE when
// COM was already started on the thread (by CoInitialize, say) and S_OK otherwise;
// OleUninitialize undoes one OleInitialize with its COM use. Calls are recorded in the
// layer's call log.
#pragma once

#include "objbase.h"

QVWIN32_EXPORT HRESULT OleInitialize(void* reserved);
QVWIN32_EXPORT void OleUninitialize();
