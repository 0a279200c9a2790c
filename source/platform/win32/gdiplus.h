// GDI+ start-up and shut-down. Nothing is drawn through it on this platform: start-up hands
// out a token (counting from 1) and both calls are recorded in the layer's call log, with the
// version asked for and the token.
#pragma once

#include "QVWin32Export.h"
#include "QVWin32Types.h"

namespace Gdiplus {

enum Status { Ok = 0, GenericError = 1, InvalidParameter = 2, UnsupportedGdiplusVersion = 17 };

enum DebugEventLevel { DebugEventLevelFatal, DebugEventLevelWarning };
using DebugEventProc = void (*)(DebugEventLevel level, char* message);

struct GdiplusStartupInput {
  explicit GdiplusStartupInput(DebugEventProc debugCallback = nullptr,
                               BOOL suppressBackgroundThread = FALSE,
                               BOOL suppressExternalCodecs = FALSE)
      : DebugEventCallback(debugCallback),
        SuppressBackgroundThread(suppressBackgroundThread),
        SuppressExternalCodecs(suppressExternalCodecs) {}
  UINT GdiplusVersion = 1;
  DebugEventProc DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;
};

struct GdiplusStartupOutput;

// Version 1 only (UnsupportedGdiplusVersion otherwise); `output` must be null, as it must be
// on Windows when the background thread is not suppressed.
QVWIN32_EXPORT Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                                     GdiplusStartupOutput* output);
QVWIN32_EXPORT void GdiplusShutdown(ULONG_PTR token);

}  // namespace Gdiplus
