// The text side of the OpenGL renderer: sets fonts up in the current rendering context and
// draws strings with them. Owned by the renderer; every failure leaves as
// "kQVTNOpenGLError". Operations in table order.
#pragma once

#include "QVOpenGLFrameworkExport.h"

#include "QVFontDescriptor.h"
#include "QVRenderString.h"
#include "QVTexturedFont.h"

class IQVRenderEngine;

class QVOPENGLFRAMEWORK_EXPORT IQVOpenGLFontRenderer {
 public:
  virtual ~IQVOpenGLFontRenderer();
  // Builds the outline font unless one of that size exists.
  virtual void InitializeOutlineFont(const QVFontDescriptor& font, IQVRenderEngine* engine) = 0;
  // Loads the font's pages as textures unless a textured font of that size exists. The font
  // stays the caller's and must outlive its use here.
  virtual void InitializeTexturedFont(QVTexturedFont* font) = 0;
  // Textured font of the string's size first, outline font second.
  virtual void RenderString(const QVRenderString& text) = 0;
  // After a rendering-mode change: every font set up so far, again in the new context.
  virtual void ReinitializeFonts(IQVRenderEngine* engine) = 0;
};
