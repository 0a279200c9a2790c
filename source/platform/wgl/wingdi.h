// GDI and WGL as the OpenGL library calls them: device contexts of the Windows layer's
// windows, memory DCs with bitmap sections, pixel formats, rendering contexts and
// extension entry points, with Windows' record layouts and constant values.
#pragma once

#include "QVWGLExport.h"
#include "QVWin32Types.h"
#include "errhandlingapi.h"
#include "winerror.h"

// HDC and HGDIOBJ come with the Windows layer's types.
struct HGLRC__;
using HGLRC = HGLRC__*;
using HBITMAP = HGDIOBJ;
using HFONT = HGDIOBJ;
using PROC = void (*)();
using FLOAT = float;

struct PIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR is 40 bytes");


struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// Pixel-format flags and types.
constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_STEREO = 0x00000002;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_DRAW_TO_BITMAP = 0x00000008;
constexpr DWORD PFD_SUPPORT_GDI = 0x00000010;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr DWORD PFD_SUPPORT_COMPOSITION = 0x00008000;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_TYPE_COLORINDEX = 1;
constexpr BYTE PFD_MAIN_PLANE = 0;

// Bitmaps.
constexpr UINT DIB_RGB_COLORS = 0;

// WGL_ARB_pixel_format and WGL_ARB_multisample attributes and values.
constexpr int WGL_DRAW_TO_WINDOW_ARB = 0x2001;
constexpr int WGL_DRAW_TO_BITMAP_ARB = 0x2002;
constexpr int WGL_ACCELERATION_ARB = 0x2003;
constexpr int WGL_SUPPORT_OPENGL_ARB = 0x2010;
constexpr int WGL_DOUBLE_BUFFER_ARB = 0x2011;
constexpr int WGL_PIXEL_TYPE_ARB = 0x2013;
constexpr int WGL_COLOR_BITS_ARB = 0x2014;
constexpr int WGL_ALPHA_BITS_ARB = 0x201B;
constexpr int WGL_ACCUM_BITS_ARB = 0x201D;
constexpr int WGL_DEPTH_BITS_ARB = 0x2022;
constexpr int WGL_NO_ACCELERATION_ARB = 0x2025;
constexpr int WGL_FULL_ACCELERATION_ARB = 0x2027;
constexpr int WGL_TYPE_RGBA_ARB = 0x202B;
constexpr int WGL_SAMPLE_BUFFERS_ARB = 0x2041;
constexpr int WGL_SAMPLES_ARB = 0x2042;

using PFNWGLCHOOSEPIXELFORMATARBPROC = BOOL (*)(HDC hdc, const int* intAttributes,
                                                const FLOAT* floatAttributes, UINT maxFormats,
                                                int* formats, UINT* formatCount);
using PFNWGLGETEXTENSIONSSTRINGARBPROC = const char* (*)(HDC hdc);

// Error codes of GetLastError that this layer sets.
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_INVALID_PIXEL_FORMAT = 2000;
constexpr DWORD ERROR_DC_NOT_FOUND = 1425;

// GetLastError gives the calling thread's code of the last failed call of this layer.

// Device contexts. GetDC of a window gives a DC bound to its client area; there is no
// screen DC, so GetDC(NULL) fails.
QVWGL_EXPORT HDC GetDC(HWND hwnd);
QVWGL_EXPORT int ReleaseDC(HWND hwnd, HDC hdc);
QVWGL_EXPORT HDC CreateCompatibleDC(HDC hdc);
QVWGL_EXPORT BOOL DeleteDC(HDC hdc);
QVWGL_EXPORT HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits,
                                      HANDLE section, DWORD offset);
QVWGL_EXPORT HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
QVWGL_EXPORT BOOL DeleteObject(HGDIOBJ object);

// Pixel formats: one table for the process, numbered from 1. A window's format belongs to
// the window; setting it again is accepted.
QVWGL_EXPORT int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* descriptor);
QVWGL_EXPORT int DescribePixelFormat(HDC hdc, int format, UINT bytes,
                                     PIXELFORMATDESCRIPTOR* descriptor);
QVWGL_EXPORT BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
QVWGL_EXPORT int GetPixelFormat(HDC hdc);
// Copies the window's drawn picture to its presented image; the calling thread's current
// context must be the one drawing into that window.
QVWGL_EXPORT BOOL SwapBuffers(HDC hdc);

// Rendering contexts, current per thread. A context released on one thread may be made
// current or deleted on another.
QVWGL_EXPORT HGLRC wglCreateContext(HDC hdc);
QVWGL_EXPORT BOOL wglDeleteContext(HGLRC context);
QVWGL_EXPORT BOOL wglMakeCurrent(HDC hdc, HGLRC context);
QVWGL_EXPORT HGLRC wglGetCurrentContext();
QVWGL_EXPORT HDC wglGetCurrentDC();
QVWGL_EXPORT PROC wglGetProcAddress(const char* name);

// Fonts: outline faces found by family name (a missing family falls back to the face the
// system matches), selected into a DC for the glyph calls below.
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr DWORD OUT_OUTLINE_PRECIS = 8;
constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD ANTIALIASED_QUALITY = 4;
constexpr UINT GGO_METRICS = 0;
constexpr DWORD GDI_ERROR = 0xFFFFFFFF;
constexpr int WGL_FONT_LINES = 0;
constexpr int WGL_FONT_POLYGONS = 1;

struct FIXED {
  WORD fract;
  short value;
};

struct MAT2 {
  FIXED eM11;
  FIXED eM12;
  FIXED eM21;
  FIXED eM22;
};

struct GLYPHMETRICS {
  UINT gmBlackBoxX;
  UINT gmBlackBoxY;
  POINT gmptGlyphOrigin;
  short gmCellIncX;
  short gmCellIncY;
};

struct POINTFLOAT {
  FLOAT x;
  FLOAT y;
};

struct GLYPHMETRICSFLOAT {
  FLOAT gmfBlackBoxX;
  FLOAT gmfBlackBoxY;
  POINTFLOAT gmfptGlyphOrigin;
  FLOAT gmfCellIncX;
  FLOAT gmfCellIncY;
};

// Height < 0: the em (character height) in pixels; > 0: the cell height; 0: 16 pixels.
// Weight 700 and above asks for bold. Width, angles, character set, precisions, quality and
// pitch are accepted and ignored. Null only when no font at all can be found.
QVWGL_EXPORT HFONT CreateFontW(int height, int width, int escapement, int orientation,
                               int weight, DWORD italic, DWORD underline, DWORD strikeOut,
                               DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                               DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName);
// GGO_METRICS with the identity matrix only: the glyph's box, origin and advance in pixels
// of the DC's selected font (a blank glyph has a 1×1 box). GDI_ERROR on failure.
QVWGL_EXPORT DWORD GetGlyphOutlineW(HDC hdc, UINT character, UINT format, GLYPHMETRICS* metrics,
                                    DWORD bufferSize, void* buffer, const MAT2* matrix);
// WGL_FONT_POLYGONS without extrusion: display lists listBase .. listBase + count - 1 of
// the current context, the filled glyphs of the DC's selected font in units of one em,
// each ending with a move by the glyph's advance; `metrics` (may be null) in em units.
QVWGL_EXPORT BOOL wglUseFontOutlinesW(HDC hdc, DWORD first, DWORD count, DWORD listBase,
                                      FLOAT deviation, FLOAT extrusion, int format,
                                      GLYPHMETRICSFLOAT* metrics);
