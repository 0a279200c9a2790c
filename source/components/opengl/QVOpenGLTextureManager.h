// The OpenGL texture manager: turns pixel buffers into textures of the current rendering
// context and keeps the name of every texture it made until it deletes it. Owned by the
// renderer; used on the thread where the context is current.
#pragma once

#include "QVOpenGLFrameworkExport.h"

#include "IQVTextureManager.h"
#include "QVTexture2D.h"

#include <set>
#include <vector>

class QVOpenGLExtensionsManager;

class QVOPENGLFRAMEWORK_EXPORT QVOpenGLTextureManager : public IQVTextureManager {
 public:
  explicit QVOpenGLTextureManager(QVOpenGLExtensionsManager& extensions);
  ~QVOpenGLTextureManager() override;
  QVOpenGLTextureManager(const QVOpenGLTextureManager&) = delete;
  QVOpenGLTextureManager& operator=(const QVOpenGLTextureManager&) = delete;

  void Initialize() override;
  void FreeTextures() override;
  void LoadTexture(const unsigned char* pixels, const int& width, const int& height,
                   QVTexture2D& texture, const QVLoadTextureParams& params) const override;
  bool DeleteTexture(QVTexture2D& texture, const bool& mustExist) const override;
  int GetMaxTextureSize() const override;

  // Forgets the textures without touching OpenGL: their context and the extensions manager
  // are already gone, so only this object's memory is left to release.
  void AbandonTextures();

 private:
  struct ByName {
    bool operator()(const QVTexture2D& a, const QVTexture2D& b) const {
      return a.m_textureName < b.m_textureName;
    }
  };

  void LoadTextureUnguarded(const unsigned char* pixels, int width, int height,
                            QVTexture2D& texture, const QVLoadTextureParams& params) const;
  void CreateBoundTexture(int width, int height, int border, unsigned format,
                          QVTexture2D& texture, const QVLoadTextureParams& params) const;
  bool DeleteTextureUnguarded(QVTexture2D& texture, bool mustExist) const;

  // The loads and deletions are const operations of the interface that change this set.
  mutable std::set<QVTexture2D, ByName> m_textures;
  int m_maxTextureSize = 0;
  // The last 3-byte picture widened to 4 bytes for its upload, kept to spare an allocation.
  mutable std::vector<unsigned char> m_widened;
  QVOpenGLExtensionsManager& m_extensions;
};
