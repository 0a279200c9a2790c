// Which OpenGL extensions the driver offers and the settings allow, kept as capability
// bits after every context change; plus the frame-buffer objects of the off-screen mode,
// the pixel-buffer pool for texture uploads and texture units. Owned by the engine and used
// on the thread where the engine's context is current.
#pragma once

#include "QVOpenGLFrameworkExport.h"

#include "QVRendererTypes.h"

#include <cstdint>

struct QVRendererInitializationParams;
struct QVTexture2D;

class QVOPENGLFRAMEWORK_EXPORT QVOpenGLExtensionsManager {
 public:
  QVOpenGLExtensionsManager();
  virtual ~QVOpenGLExtensionsManager();
  QVOpenGLExtensionsManager(const QVOpenGLExtensionsManager&) = delete;
  QVOpenGLExtensionsManager& operator=(const QVOpenGLExtensionsManager&) = delete;

  virtual void InitializePBO() = 0;
  // The pool's buffer for the texture, sized by the texture and the pixel format of its
  // load parameters; 0 when it has none and `create` is false.
  virtual unsigned GetPBOForTexture(QVTexture2D& texture, const bool& create) = 0;
  virtual void DeletePixelBufferObjects(const int& count, unsigned* buffers) = 0;
  virtual void* GetMappedPBOBuffer(const unsigned& buffer, const int& width,
                                   const int& height) = 0;
  virtual void UnmapPBOBuffer() = 0;
  virtual void SetDefaultUnpackBuffer() = 0;
  virtual void InitializeFBO(const int& width, const int& height) = 0;
  virtual void SetupReadingFromMultiSampledBuffer(const int& width, const int& height) = 0;
  virtual void SetupWritingToMultiSampledBuffer() = 0;
  virtual void FreeFBOBuffers() = 0;
  virtual void InitializeMultitexture() = 0;
  virtual void SetActiveTexture(const unsigned& unit) = 0;
  virtual void SetClientActiveTexture(const unsigned& unit) = 0;

  // Detection, with the new context current.
  void Initialize(const QVRendererInitializationParams& params);
  void CleanUp();
  // Whole-token search in the current context's extension string.
  static bool IsExtensionSupported(const char* name);

  bool Has(QVRendererExtensionEnum bit) const { return (m_supportedExtensions & bit) != 0; }

  uint32_t m_supportedExtensions = 0;
  int m_msaaLevel = 0;
  int m_maxAnisotropyLevel = 1;
  int m_maxTextureUnits = 1;
};
