// The platform rendering context of one renderer: binds OpenGL to a window or to an
// off-screen target, presents frames and reads them back. Every failure is raised as
// "kQVTNOpenGLError".
#pragma once

#include "QVOpenGLFrameworkExport.h"

#include "QVRendererTypes.h"
#include "QVWin32Types.h"

struct QVRendererInitializationParams;

class QVOPENGLFRAMEWORK_EXPORT IQVRenderEngine {
 public:
  virtual void Initialize(HWND window, const int& width, const int& height) = 0;
  virtual void Free() = 0;
  virtual void SetOutputDimension(const int& width, const int& height) = 0;
  virtual void PostRendering() = 0;
  virtual void SetRenderingMode(const QVRenderingMode& mode,
                                const QVRendererInitializationParams& params) = 0;
  virtual unsigned char* GetRenderedFrame() = 0;
  virtual QVRenderingMode GetRenderingMode() = 0;
  virtual ~IQVRenderEngine();
};
