// The OpenGL renderer: draws the compositing model's render models and strings with the
// fixed-function pipeline, in a camera where one unit of the plane z = 0 is one output
// pixel, origin at the centre, y upwards. Owns its engine, texture manager and font
// renderer; runs on the thread whose context is current.
#pragma once

#include "QVOpenGLFrameworkExport.h"

#include "IQVRenderer.h"
#include "QVRendererInitializationParams.h"

#include <array>
#include <memory>
#include <vector>

class IQVOpenGLFontRenderer;
class QVOpenGLEngine;
class QVOpenGLExtensionsManager;
class QVOpenGLTextureManager;

class QVOPENGLFRAMEWORK_EXPORT QVOpenGLRenderer : public IQVRenderer {
 public:
  QVOpenGLRenderer();
  ~QVOpenGLRenderer() override;
  QVOpenGLRenderer(const QVOpenGLRenderer&) = delete;
  QVOpenGLRenderer& operator=(const QVOpenGLRenderer&) = delete;

  void Initialize(HWND window, const int& width, const int& height,
                  const QVRendererInitializationParams& params) override;
  void Free() override;
  void CleanUp() override;
  void SetOutputDimension(const int& width, const int& height) override;
  void SetViewport(const int& left, const int& top, const int& width, const int& height) override;
  void SetPerspective(const double& width, const double& height) override;
  void PreRender() const override;
  void Render(const QVPrimitiveRenderModel& model, const QVRendererParams& params) const override;
  void PostRender() const override;
  void SetRenderingMode(const QVRenderingMode& mode) override;
  unsigned char* GetRenderedFrame() const override;
  bool IsExtensionSupported(const QVRendererExtensionEnum& extension) const override;
  IQVRenderEngine& GetEngine() const override;
  void InitializeOutlineFont(const QVFontDescriptor& font) override;
  void InitializeTexturedFont(QVTexturedFont* font) override;
  void RenderStrings(const std::vector<QVRenderString>& strings) const override;
  void SetBackgroundColor(const QVColor4f& color) const override;
  IQVTextureManager& GetTextureManager() const override;

  QVOpenGLExtensionsManager& GetExtensionsManager() const;

  // The eye's distance from the plane z = 0, set by SetPerspective.
  float GetEyeDistanceForTesting() const { return m_eyeDistance; }

 private:
  void BindTexturesBeforeDraw(const QVRenderObject3D& object) const;
  void UnbindTexturesAfterDraw(const QVRenderObject3D& object) const;
  void CheckTextureCounts(const QVRenderObject3D& object, const char* operation,
                          const char* firstOperation) const;
  void DrawObject(const QVRenderObject3D& object, bool texturing) const;

  QVRendererInitializationParams m_initParams;
  std::unique_ptr<QVOpenGLEngine> m_openGLEngine;
  std::unique_ptr<QVOpenGLTextureManager> m_textureManager;
  // The vertex and texture-coordinate arrays OpenGL reads while an object is drawn.
  mutable float m_quadVertices[12] = {};
  mutable std::vector<std::array<double, 8>> m_textureCoordArrays;
  std::unique_ptr<IQVOpenGLFontRenderer> m_openGLFontRenderer;
  float m_eyeDistance = 0.0f;
};
