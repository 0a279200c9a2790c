// Geometry and generated textures for the compositing model: soft edge masks, flat-coloured
// quads and the projection of points onto planes. Textures are made through the renderer's
// texture manager and belong to its current rendering context.
#pragma once

#include "QVColor4f.h"
#include "QVLoadTextureParams.h"
#include "QVPlanef.h"
#include "QVPublicExport.h"
#include "QVTexture2D.h"
#include "QVTextureCoord2D.h"
#include "QVVector3f.h"

#include <memory>

class IQVRenderer;
class QVLargeTexturedQuad3D;

class QVPUBLIC_EXPORT QVGraphicsUtils {
 public:
  // Loads a width x height mask into `texture` (refilling the texture it already names, so
  // regenerating a mask never adds a texture): white, opaque inside the rectangle {low u,
  // low v, high u, high v}, its alpha falling to 0 at the picture's borders outside it
  // along a smoothstep curve (3s² − 2s³ of the fraction of the margin crossed), the
  // horizontal and vertical falls multiplied. A size of 0 or less loads nothing.
  static void GetEdgeMaskTexture(const IQVRenderer& renderer, int width, int height,
                                 const QVTextureCoord2D& rect, QVTexture2D& texture);

  // The point where the line through `from` and `through` meets the plane; `through`
  // itself when the line runs parallel to the plane.
  static QVVector3f GetIntersectionOfLineWithPlane(const QVVector3f& from,
                                                   const QVVector3f& through,
                                                   const QVPlanef& plane);

  // Replaces `quad` by a width x height quad centred on the origin whose one tile carries a
  // new texture of that size filled with the colour, shown through `coord`. A size of 0 or
  // less leaves the quad empty.
  static void GetConstColoredQuad(const IQVRenderer& renderer, int width, int height,
                                  const QVColor4f& color, const QVTextureCoord2D& coord,
                                  QVLargeTexturedQuad3D& quad);

  // A new buffer holding the width x height part of a picture whose corner nearest the
  // picture's bottom-left lies x pixels from the left and y pixels from the bottom: the
  // origin of texture space, so a texture rectangle times the picture size gives the cut.
  // Both buffers hold the top row first, rows packed; the bytes a pixel follow the format.
  // Null when the part is empty or does not lie wholly inside the picture, or the format
  // has no byte size.
  static std::unique_ptr<unsigned char[]> GetSubImage(const unsigned char* pixels, int width,
                                                      int height, int x, int y, int cutWidth,
                                                      int cutHeight, QVPixelFormatEnum format);

  // Bytes of one pixel of the format; 0 for kQVPixelFormatNone or an unknown value.
  static int BytesPerPixel(QVPixelFormatEnum format);
};
