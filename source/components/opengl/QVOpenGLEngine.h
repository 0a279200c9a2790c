// The platform-neutral engine: the mode changes, the state reset after each new context and
// the extensions manager it owns. The platform's engine fills in the *ForPlatform steps.
#pragma once

#include "IQVRenderEngine.h"
#include "QVOpenGLFrameworkExport.h"

#include <atomic>

class QVOpenGLExtensionsManager;

class QVOPENGLFRAMEWORK_EXPORT QVOpenGLEngine : public IQVRenderEngine {
 public:
  QVOpenGLEngine();
  ~QVOpenGLEngine() override;
  QVOpenGLEngine(const QVOpenGLEngine&) = delete;
  QVOpenGLEngine& operator=(const QVOpenGLEngine&) = delete;

  void Initialize(HWND window, const int& width, const int& height) override;
  void Free() override;
  void SetOutputDimension(const int& width, const int& height) override;
  void PostRendering() override;
  void SetRenderingMode(const QVRenderingMode& mode,
                        const QVRendererInitializationParams& params) override;
  unsigned char* GetRenderedFrame() override;
  QVRenderingMode GetRenderingMode() override;

  QVOpenGLExtensionsManager* GetExtensionsManager() const;

 protected:
  virtual void InitializeForPlatform(HWND window, const int& width, const int& height);
  virtual void FreeForPlatform();
  virtual void SetOutputDimensionForPlatform(const int& width, const int& height);
  virtual void PostRenderingForPlatform();
  virtual void SetRenderingModeForPlatform(const QVRenderingMode& mode,
                                           const QVRendererInitializationParams& params);
  virtual unsigned char* GetRenderedFrameForPlatform();

  HWND m_clientWindow = nullptr;
  // Set by the thread that draws (the publishing thread while a publish runs) and read by
  // the user-interface thread, which leaves the viewport alone outside screen rendering.
  std::atomic<QVRenderingMode> m_renderingMode{kNullRenderingMode};
  QVOpenGLExtensionsManager* m_extensionsManager = nullptr;

 private:
  void InitializeExtensions(const QVRendererInitializationParams& params);
  void ResetOpenGLState();
  void FreeExtensions();
};

// A new Windows engine on every call; the caller owns it.
QVOPENGLFRAMEWORK_EXPORT QVOpenGLEngine* GetOpenGLEngine();

// The mode's name as the log writes it.
QVOPENGLFRAMEWORK_EXPORT const char* QVRenderingModeName(QVRenderingMode mode);
