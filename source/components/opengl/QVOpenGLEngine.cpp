/*
 * Wraps each public rendering-context call in the OpenGL failure guard and passes it to a matching
 * ForPlatform hook, which here does nothing. A change of rendering mode does more: once the hook
 * has switched, the extensions are loaded and the fixed OpenGL state is set again, because both
 * belong to the context that is now current. The extensions manager must exist before the first
 * switch to a mode other than the null one.
 */
#include "QVOpenGLEngine.h"

#include "QVOpenGLExtensionsManager.h"
#include "QVOpenGLUtils.h"

#include "QVLogger.h"
#include "QVWGLOpenGL.h"

IQVRenderEngine::~IQVRenderEngine() = default;

// Any value other than the two named modes is reported as the null mode.
const char* QVRenderingModeName(QVRenderingMode mode) {
  switch (mode) {
    case kScreenRenderingMode:
      return "kScreenRenderingMode";
    case kOffScreenRenderingMode:
      return "kOffScreenRenderingMode";
    default:
      return "kNullRenderingMode";
  }
}

QVOpenGLEngine::QVOpenGLEngine() = default;

QVOpenGLEngine::~QVOpenGLEngine() {
  // A destructor cannot pass a failure on; Free logs what goes wrong.
  try {
    // Any derived part is already destroyed here, so this reaches the empty FreeForPlatform below.
    // A subclass has to release its platform objects in its own destructor.
    Free();
  } catch (...) {
  }
}

// Frees first, so a repeated call drops the earlier binding before the new window is stored.
void QVOpenGLEngine::Initialize(HWND window, const int& width, const int& height) {
  QV_OPENGL_GUARD({
    Free();
    m_clientWindow = window;
    InitializeForPlatform(window, width, height);
  });
}

void QVOpenGLEngine::Free() {
  QV_OPENGL_GUARD({
    FreeForPlatform();
    m_clientWindow = nullptr;
  });
}

void QVOpenGLEngine::SetOutputDimension(const int& width, const int& height) {
  QV_OPENGL_GUARD({ SetOutputDimensionForPlatform(width, height); });
}

void QVOpenGLEngine::PostRendering() {
  QV_OPENGL_GUARD({ PostRenderingForPlatform(); });
}

void QVOpenGLEngine::SetRenderingMode(const QVRenderingMode& mode,
                                      const QVRendererInitializationParams& params) {
  QV_OPENGL_GUARD({
    gQVLogger.Log("OpenGL Engine Log Entry");
    gQVLogger.Log("\tSetRenderingMode:%s", QVRenderingModeName(mode));
    try {
      // Must leave a context current for a non-null mode, since the steps after it call OpenGL
      // directly.
      SetRenderingModeForPlatform(mode, params);
      m_renderingMode = mode;
      // The null mode has no context to query or configure.
      if (mode != kNullRenderingMode) {
        InitializeExtensions(params);
        ResetOpenGLState();
        if (gQVLogger.IsLogEnabled()) {
          auto text = [](GLenum name) {
            const auto* value = reinterpret_cast<const char*>(glGetString(name));
            // glGetString returns null on failure, which must not reach a %s format.
            return value ? value : "";
          };
          gQVLogger.Log("\tOpenGL Driver Vendor:%s", text(GL_VENDOR));
          gQVLogger.Log("\tOpenGL Renderer:%s", text(GL_RENDERER));
          gQVLogger.Log("\tOpenGL Version:%s", text(GL_VERSION));
        }
      }
    } catch (...) {
      // The previous mode's objects are gone (or the new ones half made), so the engine is
      // in no mode at all; reporting the null mode lets the next request rebuild.
      m_renderingMode = kNullRenderingMode;
      throw;
    }
  });
}

unsigned char* QVOpenGLEngine::GetRenderedFrame() {
  return QV_OPENGL_GUARD({ return GetRenderedFrameForPlatform(); });
}

QVRenderingMode QVOpenGLEngine::GetRenderingMode() { return m_renderingMode; }

QVOpenGLExtensionsManager* QVOpenGLEngine::GetExtensionsManager() const {
  return m_extensionsManager;
}

void QVOpenGLEngine::InitializeForPlatform(HWND, const int&, const int&) {}

void QVOpenGLEngine::FreeForPlatform() {}

void QVOpenGLEngine::SetOutputDimensionForPlatform(const int&, const int&) {}

void QVOpenGLEngine::PostRenderingForPlatform() {}

void QVOpenGLEngine::SetRenderingModeForPlatform(const QVRenderingMode&,
                                                 const QVRendererInitializationParams&) {}

// Null means that no frame can be read back, so callers have to expect it.
unsigned char* QVOpenGLEngine::GetRenderedFrameForPlatform() { return nullptr; }

void QVOpenGLEngine::InitializeExtensions(const QVRendererInitializationParams& params) {
  if (!m_extensionsManager) {
    QVOpenGLFail("QVOpenGLEngine::InitializeExtensions, !m_extensionsManager");
  }
  m_extensionsManager->Initialize(params);
}

// Checking after each call ties an error to the call that raised it, as OpenGL keeps an error flag
// until it is read.
void QVOpenGLEngine::ResetOpenGLState() {
  if (!m_extensionsManager) {
    QVOpenGLFail("QVOpenGLEngine::ResetOpenGLState, !m_extensionsManager");
  }
  glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
  CheckGLError("QVOpenGLEngine::ResetOpenGLState, glColor4f( 0, 0, 0, 1 ) failed.");
  glEnable(GL_TEXTURE_2D);
  CheckGLError("QVOpenGLEngine::ResetOpenGLState, glEnable( GL_TEXTURE_2D ) failed.");
  glEnable(GL_BLEND);
  CheckGLError("QVOpenGLEngine::ResetOpenGLState, glEnable( GL_BLEND ) failed.");
  // Without the extension this enum is invalid and the check would fail the whole mode change.
  if (m_extensionsManager->Has(kMSAA)) {
    glEnable(GL_MULTISAMPLE_ARB);
    CheckGLError("QVOpenGLEngine::ResetOpenGLState, glEnable( GL_MULTISAMPLE_ARB ) failed.");
  }
  glEnable(GL_DEPTH_TEST);
  CheckGLError("QVOpenGLEngine::ResetOpenGLState, glEnable( GL_DEPTH_TEST ) failed.");
  // Lets a later drawing at equal depth cover an earlier one; the default GL_LESS would reject it.
  glDepthFunc(GL_LEQUAL);
  CheckGLError("QVOpenGLEngine::ResetOpenGLState, glDepthFunc( GL_LEQUAL ) failed.");
  // Rows are read without padding. With the default alignment of 4, a 24-bit row of 3 pixels (9
  // bytes) would be taken as 12 and the image would shear.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  CheckGLError("QVOpenGLEngine::ResetOpenGLState, glPixelStorei( GL_UNPACK_ALIGNMENT, 1 ) "
               "failed.");
  // The same packing for pixels read back from OpenGL.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  CheckGLError("QVOpenGLEngine::ResetOpenGLState, glPixelStorei( GL_PACK_ALIGNMENT, 1 ) "
               "failed.");
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  CheckGLError("QVOpenGLEngine::ResetOpenGLState, glHint( GL_PERSPECTIVE_CORRECTION_HINT, "
               "GL_NICEST ) failed.");
}

void QVOpenGLEngine::FreeExtensions() {}
