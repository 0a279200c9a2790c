// Draws an annotation frame into a still picture: the pan-zoom editor's presentation image
// carries the annotation where the preview shows it.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVIntRect.h"

// Scales the iw x ih blue-green-red-alpha `image` (straight alpha) bilinearly into the
// rectangle `target` of the width x height `frame` and lays it over the frame by its
// alpha. Both pictures hold the top row first, rows packed; the frame has 3 (blue, green,
// red) or 4 (blue, green, red, alpha) bytes a pixel. The parts of the rectangle outside the
// frame are left out; an empty rectangle or picture, or another pixel size, draws nothing.
TENARECUICORE_EXPORT void QVTNBlitAnnotation(unsigned char* frame, int width, int height,
                                             int bytesPerPixel, const unsigned char* image,
                                             int imageWidth, int imageHeight,
                                             const QVIntRect& target);
