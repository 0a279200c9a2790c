// The Windows engine: a context on the window's DC for the screen mode; for the off-screen
// mode either the same with the extensions manager's frame-buffer objects, or a bitmap
// section with a memory DC and a context of its own.
#pragma once

#include "QVOpenGLEngine.h"
#include "QVOpenGLFrameworkExport.h"

#include "wingdi.h"

class QVOPENGLFRAMEWORK_EXPORT WQVOpenGLEngine : public QVOpenGLEngine {
 public:
  WQVOpenGLEngine();
  ~WQVOpenGLEngine() override;

  // The DC of the current mode's context; null in the null mode.
  HDC GetDeviceContext();

 protected:
  void InitializeForPlatform(HWND window, const int& width, const int& height) override;
  void FreeForPlatform() override;
  void SetOutputDimensionForPlatform(const int& width, const int& height) override;
  void PostRenderingForPlatform() override;
  void SetRenderingModeForPlatform(const QVRenderingMode& mode,
                                   const QVRendererInitializationParams& params) override;
  unsigned char* GetRenderedFrameForPlatform() override;

 private:
  void InitializeScreenRenderingContext(const int& colorBits, const int& alphaBits,
                                        const QVRendererInitializationParams& params);
  void InitializeOffScreenRenderingContext(const int& colorBits, const int& alphaBits,
                                           const QVRendererInitializationParams& params);
  void DoSwapBuffers();

  HDC m_screenDeviceContext = nullptr;
  HDC m_offScreenDeviceContext = nullptr;
  HGLRC m_screenRenderingContext = nullptr;
  HGLRC m_offScreenRenderingContext = nullptr;
  HBITMAP m_offScreenBitmapHandle = nullptr;
  unsigned char* m_offScreenBitmapBits = nullptr;
  unsigned char* m_allocatedRenderBuffer = nullptr;
  int m_outputWidth = 0;
  int m_outputHeight = 0;
};
