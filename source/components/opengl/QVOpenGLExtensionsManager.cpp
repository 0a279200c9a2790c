/*
 * Decides which optional OpenGL features are used, by weighing the settings against the extension
 * string of the current context, and keeps the outcome as bits that the renderer and the texture
 * manager test when they draw and upload. Initialize starts with the mipmap and border switches,
 * then settles frame-buffer objects, and looks at the other features just when those are on. It
 * clears the bits it decides before setting them, so a run after a context change carries over no
 * old answers. IsExtensionSupported searches the string by itself and needs no instance.
 */
#include "QVOpenGLExtensionsManager.h"

#include "QVOpenGLUtils.h"

#include "QVAssert.h"
#include "QVLogger.h"
#include "QVRendererInitializationParams.h"
#include "QVWGLOpenGL.h"

#include <cstring>

namespace {

// A feature text: "off" disables, "on" forces, anything else follows the driver.
bool FeatureWanted(const QVString& setting, const char* extension) {
  const std::string value = setting.GetUTF8String();
  if (value == "off") {
    return false;
  }
  return value == "on" || QVOpenGLExtensionsManager::IsExtensionSupported(extension);
}

}  // namespace

QVOpenGLExtensionsManager::QVOpenGLExtensionsManager() = default;

QVOpenGLExtensionsManager::~QVOpenGLExtensionsManager() = default;

void QVOpenGLExtensionsManager::Initialize(const QVRendererInitializationParams& params) {
  QV_OPENGL_GUARD({
    m_supportedExtensions &= ~(kStageMipMap | kPublishMipMap | kTextureBorders);
    if (params.m_textureBordersEnabled) {
      m_supportedExtensions |= kTextureBorders;
    }
    if (params.m_stageMipmapEnabled) {
      m_supportedExtensions |= kStageMipMap;
    }
    if (params.m_publishMipmapEnabled) {
      m_supportedExtensions |= kPublishMipMap;
    }
    gQVLogger.Log("\tkTextureBorders:%d", Has(kTextureBorders) ? 1 : 0);
    gQVLogger.Log("\tkStageMipMap:%d", Has(kStageMipMap) ? 1 : 0);
    gQVLogger.Log("\tkPublishMipMap:%d", Has(kPublishMipMap) ? 1 : 0);

    // Multisampling and the accumulation buffer belong to the pixel-format search.
    m_supportedExtensions &= ~(kNPOT | kPBO | kFBO | kAF | kMultitexture);
    m_maxAnisotropyLevel = 1;
    m_maxTextureUnits = 1;

    if (!params.m_forceDisableExtensions) {
      // The setting overrides the driver both ways: "off" wins over an advertised extension and
      // "on" over a missing one, but m_forceDisableExtensions skips even "on".
      const std::string fbo = params.m_frameBufferObjects.GetUTF8String();
      const bool advertised = IsExtensionSupported("GL_EXT_framebuffer_object") &&
                              IsExtensionSupported("GL_EXT_framebuffer_multisample");
      if ((advertised && fbo != "off") || fbo == "on") {
        m_supportedExtensions |= kFBO;
      }
    }
    // Without frame-buffer objects every other extension stays off as well.
    if (!Has(kFBO)) {
      gQVLogger.Log("\tNo FBO. All OpenGL extensions are disabled.");
    } else {
      if (FeatureWanted(params.m_npotTextures, "GL_ARB_texture_non_power_of_two")) {
        m_supportedExtensions |= kNPOT;
      }
      if (FeatureWanted(params.m_pixelBufferObjects, "GL_ARB_pixel_buffer_object")) {
        InitializePBO();
      }
      if (FeatureWanted(params.m_anisotropicFiltering, "GL_EXT_texture_filter_anisotropic")) {
        // Starts at 1, so a driver that leaves the value unwritten gets no kAF bit and the level
        // stays 1.
        GLint level = 1;
        glGetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &level);
        CheckGLError("QVOpenGLExtensionsManager::Initialize, "
                     "glGetIntegerv( GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT ) failed.");
        if (level > 1) {
          m_maxAnisotropyLevel = level;
          m_supportedExtensions |= kAF;
        }
      }
      if (FeatureWanted(params.m_multitexturing, "GL_ARB_multitexture")) {
        InitializeMultitexture();
      }
    }
    gQVLogger.Log("\tNPOT:%d", Has(kNPOT) ? 1 : 0);
    gQVLogger.Log("\tFBO:%d", Has(kFBO) ? 1 : 0);
    gQVLogger.Log("\tPBO:%d", Has(kPBO) ? 1 : 0);
    gQVLogger.Log("\tAF:%d", Has(kAF) ? 1 : 0);
    gQVLogger.Log("\tMax AF Level:%d", m_maxAnisotropyLevel);
    gQVLogger.Log("\tMultitexture:%d", Has(kMultitexture) ? 1 : 0);
    gQVLogger.Log("\tMax Texture Units:%d", m_maxTextureUnits);
  });
}

void QVOpenGLExtensionsManager::CleanUp() {
  QV_OPENGL_GUARD({ FreeFBOBuffers(); });
}

bool QVOpenGLExtensionsManager::IsExtensionSupported(const char* name) {
  return QV_OPENGL_GUARD({
    if (!name || name[0] == 0 || std::strchr(name, ' ')) {
      // An empty name would match at any place and never move the search on, and a name with a
      // space could match across two neighbouring extensions.
      return false;
    }
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    CheckGLError("QVOpenGLExtensionsManager::IsExtensionSupported, "
                 "glGetString( GL_EXTENSIONS ) failed.");
    if (!extensions) {
      QV_ASSERT_FAILED("!extensions");
      return false;
    }
    const size_t length = std::strlen(name);
    const char* start = extensions;
    while (const char* found = std::strstr(start, name)) {
      // found[-1] is read just when the match is not at the very start. Searching for
      // GL_EXT_texture in "GL_EXT_texture3D GL_EXT_texture" first meets '3' as the character
      // after, so the search goes on and the second token matches.
      const bool starts = found == extensions || found[-1] == ' ';
      const char after = found[length];
      if (starts && (after == ' ' || after == 0)) {
        return true;
      }
      // No token can begin inside the skipped text, since the name holds no space.
      start = found + length;
    }
    return false;
  });
}
