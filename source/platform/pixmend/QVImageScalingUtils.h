// Scaling of pictures to a new size.
#pragma once

#include "PixmendExport.h"

class QVImage;

class PIXMEND_EXPORT QVImageScalingUtils {
 public:
  // A new image of the requested size that owns its pixels, same pixel format as the
  // source, every alpha byte opaque; null when the source is not 24- or 32-bit, a size is
  // not positive or the scaler fails. `fast` trades quality for speed. The caller deletes
  // the result.
  static QVImage* GetResizedQVImageNoTransparency(const QVImage* source, int width, int height,
                                                  bool fast);

  // The next `count` scalings fail (every one while count < 0; 0 switches it off).
  static void FailScalingForTesting(int count);
};
