// The texture side of a renderer: turns pixel buffers into textures of the current
// rendering context and deletes them. Implemented by the OpenGL library; the compositing
// model, the video renderer and the foundation's quad helpers use it through a renderer.
// Operations in table order.
#pragma once

#include "QVLoadTextureParams.h"
#include "QVTexture2D.h"

class IQVTextureManager {
 public:
  // Reads the largest texture size of the current context.
  virtual void Initialize() = 0;
  // Deletes every texture this manager made.
  virtual void FreeTextures() = 0;
  // Creates or refills the texture; the sizes include the border when the options ask for
  // one.
  virtual void LoadTexture(const unsigned char* pixels, const int& width, const int& height,
                           QVTexture2D& texture, const QVLoadTextureParams& params) const = 0;
  // Name 0: nothing, false. A texture of this manager: deleted, its name set to 0, true.
  // Any other: its name set to 0, false (logged as a double deletion when mustExist).
  virtual bool DeleteTexture(QVTexture2D& texture, const bool& mustExist) const = 0;
  virtual int GetMaxTextureSize() const = 0;
  virtual ~IQVTextureManager() = default;
};
