// The renderer the compositing model, the video renderer and the foundation's quad helpers
// draw through. The OpenGL library implements it; everything else sees only this header,
// so the recording core needs no link to the OpenGL library. Operations in table order.
#pragma once

#include "IQVTextureManager.h"
#include "QVColor4f.h"
#include "QVFontDescriptor.h"
#include "QVPrimitiveRenderModel.h"
#include "QVRenderString.h"
#include "QVRendererInitializationParams.h"
#include "QVRendererParams.h"
#include "QVRendererTypes.h"
#include "QVTexturedFont.h"

#include <vector>

// The window handle of the windowing layer, declared here so that renderer users need not
// include it.
struct HWND__;
using HWND = HWND__*;

// The rendering context and read-back of an implementation (the OpenGL library's).
class IQVRenderEngine;

class IQVRenderer {
 public:
  virtual void Initialize(HWND window, const int& width, const int& height,
                          const QVRendererInitializationParams& params) = 0;
  virtual void Free() = 0;
  virtual void CleanUp() = 0;
  virtual void SetOutputDimension(const int& width, const int& height) = 0;
  virtual void SetViewport(const int& left, const int& top, const int& width, const int& height) = 0;
  virtual void SetPerspective(const double& width, const double& height) = 0;
  virtual void PreRender() const = 0;
  // Draws every object of the model with its matrix and colour; failures raise
  // "kQVTNOpenGLError".
  virtual void Render(const QVPrimitiveRenderModel& model, const QVRendererParams& params) const = 0;
  virtual void PostRender() const = 0;
  virtual void SetRenderingMode(const QVRenderingMode& mode) = 0;
  // Off screen only: output width x height pixels, 4 bytes each (blue, green, red, alpha),
  // bottom row first; owned by the renderer.
  virtual unsigned char* GetRenderedFrame() const = 0;
  // True when the supported-feature bits share a bit with the argument.
  virtual bool IsExtensionSupported(const QVRendererExtensionEnum& extension) const = 0;
  virtual IQVRenderEngine& GetEngine() const = 0;
  virtual void InitializeOutlineFont(const QVFontDescriptor& font) = 0;
  // The font stays owned by the caller and must outlive its use here.
  virtual void InitializeTexturedFont(QVTexturedFont* font) = 0;
  virtual void RenderStrings(const std::vector<QVRenderString>& strings) const = 0;
  virtual void SetBackgroundColor(const QVColor4f& color) const = 0;
  virtual IQVTextureManager& GetTextureManager() const = 0;
  virtual ~IQVRenderer() = default;
};
