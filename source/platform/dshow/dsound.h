// DirectSound's list of audio capture devices: the primary capture driver (no GUID) first,
// then every audio input device with its long description.
#pragma once

#include "QVDShowTypes.h"
#include "QVDirectShowExport.h"

// Called once a device; return FALSE to end the enumeration. `guid` is null for the
// primary capture driver.
using LPDSENUMCALLBACKW = BOOL (*)(GUID* guid, const char16_t* description, const char16_t* module,
                                   void* context);

QVDIRECTSHOW_EXPORT HRESULT DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW callback, void* context);
