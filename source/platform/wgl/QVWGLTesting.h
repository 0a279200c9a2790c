// Seams of the WGL layer for tests: driver profiles (no pixel-format extension, only
// single-buffered formats, entry points that do not load), failure switches, the picture a
// window presented, and a reset. The system never calls them.
#pragma once

#include "QVWGLExport.h"
#include "QVWGLPresentation.h"
#include "QVWin32Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct HGDIOBJ__;

// wglGetProcAddress answers null for "wglChoosePixelFormatARB", and the WGL extension
// string leaves out WGL_ARB_pixel_format.
QVWGL_EXPORT void QVWGLSetNoChoosePixelFormatARBForTesting(bool enabled);
// The format table holds no double-buffered format.
QVWGL_EXPORT void QVWGLSetSingleBufferedOnlyForTesting(bool enabled);
// wglGetProcAddress answers null for this name from now on.
QVWGL_EXPORT void QVWGLHideProcAddressForTesting(const std::string& name);
// The next `count` calls of the named function fail as Windows reports it: "GetDC",
// "SetPixelFormat", "wglCreateContext", "wglMakeCurrent", "wglDeleteContext",
// "SwapBuffers", "CreateDIBSection", "CreateCompatibleDC", "SelectObject", "CreateFontW",
// "GetGlyphOutlineW", "wglUseFontOutlinesW".
QVWGL_EXPORT void QVWGLFailNextCallsForTesting(const std::string& function, int count);

// The picture SwapBuffers last presented for the window (QVWGLPresentation.h); empty when
// nothing was presented.
QVWGL_EXPORT QVWGLPresentedImage QVWGLPresentedImageForTesting(HWND hwnd);

// The family of the face a font of CreateFontW uses; empty for an unknown font.
QVWGL_EXPORT std::string QVWGLFontFamilyForTesting(HGDIOBJ__* font);

// How many rendering contexts exist, so tests can see that none leaked.
QVWGL_EXPORT int QVWGLContextCountForTesting();

// Forgets every DC, bitmap, context, window format and presented image and the presented-
// image listener, and restores the switches. Contexts still current on other threads are
// left to those threads.
QVWGL_EXPORT void QVWGLResetForTesting();
