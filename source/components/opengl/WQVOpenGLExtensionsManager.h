// The Windows extensions manager: entry points loaded through wglGetProcAddress, the
// multisampled and resolve frame-buffer objects, the pixel-buffer pool and texture units.
#pragma once

#include "QVOpenGLExtensionsManager.h"
#include "QVOpenGLFrameworkExport.h"

#include "QVWGLOpenGL.h"

#include <cstddef>
#include <map>

// Gives the engine's extension interface its Windows form, with state tied to one OpenGL context.
// The Initialize methods fill the function pointers; the other methods report a failure if one
// they need is still null. The object names are owned here and released through FreeFBOBuffers and
// DeletePixelBufferObjects.
class QVOPENGLFRAMEWORK_EXPORT WQVOpenGLExtensionsManager : public QVOpenGLExtensionsManager {
 public:
  WQVOpenGLExtensionsManager();
  ~WQVOpenGLExtensionsManager() override;

  void InitializePBO() override;
  unsigned GetPBOForTexture(QVTexture2D& texture, const bool& create) override;
  void DeletePixelBufferObjects(const int& count, unsigned* buffers) override;
  void* GetMappedPBOBuffer(const unsigned& buffer, const int& width,
                           const int& height) override;
  void UnmapPBOBuffer() override;
  void SetDefaultUnpackBuffer() override;
  void InitializeFBO(const int& width, const int& height) override;
  void SetupReadingFromMultiSampledBuffer(const int& width, const int& height) override;
  void SetupWritingToMultiSampledBuffer() override;
  void FreeFBOBuffers() override;
  void InitializeMultitexture() override;
  void SetActiveTexture(const unsigned& unit) override;
  void SetClientActiveTexture(const unsigned& unit) override;

 private:
  unsigned AllocatePBO(const size_t& size);

  // Set by InitializePBO and null until then.
  PFNGLGENBUFFERSARBPROC m_glGenBuffersARB = nullptr;
  PFNGLBINDBUFFERARBPROC m_glBindBufferARB = nullptr;
  PFNGLBUFFERDATAARBPROC m_glBufferDataARB = nullptr;
  PFNGLMAPBUFFERARBPROC m_glMapBufferARB = nullptr;
  PFNGLUNMAPBUFFERARBPROC m_glUnmapBufferARB = nullptr;
  PFNGLDELETEBUFFERSARBPROC m_glDeleteBuffersARB = nullptr;
  PFNGLBLITFRAMEBUFFEREXTPROC m_glBlitFramebufferEXT = nullptr;
  PFNGLBINDFRAMEBUFFEREXTPROC m_glBindFramebufferEXT = nullptr;
  PFNGLACTIVETEXTUREARBPROC m_glActiveTextureARB = nullptr;
  PFNGLCLIENTACTIVETEXTUREARBPROC m_glClientActiveTextureARB = nullptr;

  // The multisampled pair that receives the drawing; 0 means not created.
  unsigned m_frameBuffer = 0;
  unsigned m_renderBuffer = 0;
  // The single-sampled pair that the drawing is resolved into for reading.
  unsigned m_blitFrameBuffer = 0;
  unsigned m_blitRenderBuffer = 0;

  // Texture name to buffer name, at most one buffer for each texture.
  std::map<unsigned, unsigned> m_textureToPBOMap;
};
