/*
 * Loads OpenGL extension functions at run time and builds three separate features on them:
 * pixel-buffer objects, a multisampled off-screen target and multitexturing. Each feature's
 * Initialize method clears its bit in m_supportedExtensions first and sets it again only after its
 * whole setup has succeeded, so the bits, not the pointers, tell what can be used. An upload runs
 * through GetPBOForTexture, GetMappedPBOBuffer, UnmapPBOBuffer and finally SetDefaultUnpackBuffer.
 * An off-screen frame is drawn into the multisampled buffer, resolved by
 * SetupReadingFromMultiSampledBuffer, and drawing resumes after SetupWritingToMultiSampledBuffer.
 * These calls need the OpenGL context current on the calling thread.
 */
#include "WQVOpenGLExtensionsManager.h"

#include "QVOpenGLUtils.h"

#include "QVLogger.h"
#include "QVTexture2D.h"
#include "wingdi.h"

namespace {

// Loads one entry point; a missing one is logged with the operation's prefix.
template <typename Function>
bool LoadEntryPoint(const char* prefix, const char* name, Function* out) {
  *out = reinterpret_cast<Function>(wglGetProcAddress(name));
  // The lookup is made for the context current on this thread and yields null without one. By now
  // *out has been overwritten, so a pointer kept from an earlier setup does not survive a failed
  // reload.
  if (!*out) {
    gQVLogger.Log("%s, wglGetProcAddress( \"%s\" ) returned NULL.", prefix, name);
    return false;
  }
  return true;
}

constexpr const char* kInitializeFBO = "WQVOpenGLExtensionsManager::InitializeFBO";

}  // namespace

// Makes no OpenGL call, so it can run before a context exists; the entry points stay null until
// the Initialize methods load them.
WQVOpenGLExtensionsManager::WQVOpenGLExtensionsManager() = default;

// Has to run while the owning context is still current, since FreeFBOBuffers looks up its delete
// functions again and can release nothing without them.
WQVOpenGLExtensionsManager::~WQVOpenGLExtensionsManager() {
  // A destructor cannot pass a failure on; it is logged where it arises.
  try {
    // A virtual call made in a destructor runs this class's own version, not an override from a
    // further derived class.
    FreeFBOBuffers();
  } catch (...) {
  }
  // The pool's buffers go with the context, which is deleted after this manager.
  m_textureToPBOMap.clear();
}

// Can be called again after a context change: the entry points are reloaded and the bit is decided
// afresh. Loading stops at the first missing function, so some pointers may be set while the
// feature stays off.
void WQVOpenGLExtensionsManager::InitializePBO() {
  QV_OPENGL_GUARD({
    const char* prefix = "WQVOpenGLExtensionsManager::InitializePBO";
    m_supportedExtensions &= ~kPBO;
    if (LoadEntryPoint(prefix, "glGenBuffersARB", &m_glGenBuffersARB) &&
        LoadEntryPoint(prefix, "glBindBufferARB", &m_glBindBufferARB) &&
        LoadEntryPoint(prefix, "glBufferDataARB", &m_glBufferDataARB) &&
        LoadEntryPoint(prefix, "glMapBufferARB", &m_glMapBufferARB) &&
        LoadEntryPoint(prefix, "glUnmapBufferARB", &m_glUnmapBufferARB) &&
        LoadEntryPoint(prefix, "glDeleteBuffersARB", &m_glDeleteBuffersARB)) {
      // Reached only when all six functions were found, which is why the bit alone is enough to
      // test before using the pool.
      m_supportedExtensions |= kPBO;
    }
  });
}

// Looks the buffer up by the texture's OpenGL name, so one texture keeps one buffer across
// uploads. With create false this is a pure query that allocates nothing; 0, which OpenGL never
// hands out as a buffer name, means there is none.
unsigned WQVOpenGLExtensionsManager::GetPBOForTexture(QVTexture2D& texture,
                                                      const bool& create) {
  return QV_OPENGL_GUARD({
    const auto found = m_textureToPBOMap.find(texture.m_textureName);
    if (found != m_textureToPBOMap.end()) {
      // A pooled buffer is returned as it is, with the size computed when it was first allocated;
      // the texture's present size and format are not consulted.
      return found->second;
    }
    if (!create) {
      return 0u;
    }
    int bytesPerPixel = 0;
    switch (texture.m_loadParams.m_pixelFormat) {
      // The byte count has to match the pixel layout the texture is loaded with, because the
      // buffer holds exactly one full image: 640 x 480 in BGRA takes 640 * 480 * 4 = 1228800
      // bytes.
      case kQVPixelFormatRGB:
      case kQVPixelFormatBGR:
        bytesPerPixel = 3;
        break;
      case kQVPixelFormatBGRA:
        bytesPerPixel = 4;
        break;
      case kQVPixelFormatAlpha:
        bytesPerPixel = 1;
        break;
      // An unlisted format leaves the count at 0, which is turned into a failure below instead of
      // an empty buffer.
      default:
        break;
    }
    const int width = texture.m_width;
    const int height = texture.m_height;
    if (bytesPerPixel == 0) {
      QVOpenGLFail("WQVOpenGLExtensionsManager::GetPBOForTexture, numBytesPerPixel = 0");
    }
    // A negative size would wrap to an enormous buffer.
    if (width < 0 || height < 0) {
      QVOpenGLFail("WQVOpenGLExtensionsManager::GetPBOForTexture, width = %d, height = %d",
                   width, height);
    }
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) *
                        static_cast<size_t>(bytesPerPixel);
    const unsigned buffer = AllocatePBO(size);
    if (buffer != 0) {
      // Recorded only after allocation has succeeded, so a failure leaves no entry behind and a
      // later call tries again.
      m_textureToPBOMap[texture.m_textureName] = buffer;
    }
    return buffer;
  });
}

// Creates a buffer with room for size bytes and undefined contents, and returns its name without
// entering it in the map; GetPBOForTexture does that.
unsigned WQVOpenGLExtensionsManager::AllocatePBO(const size_t& size) {
  if (!m_glGenBuffersARB || !m_glBindBufferARB || !m_glBufferDataARB) {
    QVOpenGLFail("WQVOpenGLExtensionsManager::AllocatePBO, m_glGenBuffersARB || "
                 "m_glBindBufferARB || m_glBufferDataARB is NULL.");
  }
  // Stays 0 if no name is generated, and the caller treats 0 as no buffer.
  GLuint buffer = 0;
  m_glGenBuffersARB(1, &buffer);
  CheckGLError("WQVOpenGLExtensionsManager::AllocatePBO, glGenBuffersARB( 1 ) failed.");
  // The storage call below has no buffer parameter: it works on whatever is bound to this target,
  // so the bind has to come first.
  m_glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, buffer);
  CheckGLError("WQVOpenGLExtensionsManager::AllocatePBO, "
               "glBindBufferARB( GL_PIXEL_UNPACK_BUFFER_ARB, %u ) failed.", buffer);
  // The null data pointer reserves storage without copying anything. The stream hint tells the
  // driver that the contents are written once and used only a few times.
  m_glBufferDataARB(GL_PIXEL_UNPACK_BUFFER_ARB, static_cast<GLsizeiptrARB>(size), nullptr,
                    GL_STREAM_DRAW_ARB);
  CheckGLError("WQVOpenGLExtensionsManager::AllocatePBO, glBufferDataARB( "
               "GL_PIXEL_UNPACK_BUFFER_ARB, %zu, NULL, GL_STREAM_DRAW_ARB ) failed.", size);
  // Unbinding matters beyond this method: while an unpack buffer is bound, glTexImage2D and its
  // relatives read their pixel pointer as an offset into that buffer, so ordinary uploads from
  // memory would go wrong.
  SetDefaultUnpackBuffer();
  return buffer;
}

// Deletes the OpenGL buffers first and then drops their map entries, so GetPBOForTexture cannot
// hand out a deleted name. Each buffer has to come from this pool; a null list fails even when the
// count is 0.
void WQVOpenGLExtensionsManager::DeletePixelBufferObjects(const int& count, unsigned* buffers) {
  QV_OPENGL_GUARD({
    if (!m_glDeleteBuffersARB) {
      QVOpenGLFail("WQVOpenGLExtensionsManager::DeletePixelBufferObjects, "
                   "m_glDeleteBuffersARB is NULL.");
    }
    if (!buffers) {
      QVOpenGLFail("WQVOpenGLExtensionsManager::DeletePixelBufferObjects, inPBOList is NULL.");
    }
    m_glDeleteBuffersARB(count, buffers);
    CheckGLError("WQVOpenGLExtensionsManager::DeletePixelBufferObjects, "
                 "glDeleteBuffersARB( %d ) failed.", count);
    for (int i = 0; i < count; ++i) {
      // The map is keyed by texture, but the caller passes buffer names, so the entry is found by
      // walking the values. The cost is one pass over the pool for each buffer.
      auto entry = m_textureToPBOMap.begin();
      while (entry != m_textureToPBOMap.end() && entry->second != buffers[i]) {
        ++entry;
      }
      if (entry == m_textureToPBOMap.end()) {
        // Also reached when one name is listed twice, as its entry is already gone the second
        // time.
        QVOpenGLFail("WQVOpenGLExtensionsManager::DeletePixelBufferObjects, "
                     "PBO was not present in the map.");
      }
      m_textureToPBOMap.erase(entry);
    }
  });
}

// Binds the buffer and maps it for writing; the two size arguments are ignored, as the storage was
// sized on allocation. The buffer stays bound on return because UnmapPBOBuffer works on the bound
// buffer. The memory may only be written, and the pointer is dead once the buffer is unmapped.
void* WQVOpenGLExtensionsManager::GetMappedPBOBuffer(const unsigned& buffer, const int&,
                                                     const int&) {
  return QV_OPENGL_GUARD({
    if (!m_glBindBufferARB || !m_glBufferDataARB || !m_glMapBufferARB) {
      QVOpenGLFail("WQVOpenGLExtensionsManager::GetMappedPBOBuffer, m_glBindBufferARB || "
                   "m_glBufferDataARB || m_glMapBufferARB is NULL.");
    }
    m_glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, buffer);
    CheckGLError("WQVOpenGLExtensionsManager::GetMappedPBOBuffer, "
                 "glBindBufferARB( GL_PIXEL_UNPACK_BUFFER_ARB, %u ) failed.", buffer);
    void* memory = m_glMapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, GL_WRITE_ONLY_ARB);
    CheckGLError("WQVOpenGLExtensionsManager::GetMappedPBOBuffer, "
                 "glMapBufferARB( GL_PIXEL_UNPACK_BUFFER_ARB, GL_WRITE_ONLY_ARB ) failed.");
    if (!memory) {
      // A null mapping is turned into a failure here, so callers never receive a null pointer to
      // write through.
      QVOpenGLFail("WQVOpenGLExtensionsManager::GetMappedPBOBuffer, m_glMapBufferARB( "
                   "GL_PIXEL_UNPACK_BUFFER_ARB, GL_WRITE_ONLY_ARB ) returned NULL.");
    }
    return memory;
  });
}

// Ends the mapping of whichever buffer is bound to the unpack target, so no other buffer may be
// bound since GetMappedPBOBuffer. OpenGL cannot source a texture upload from the buffer until this
// has been done. The binding is kept for that upload.
void WQVOpenGLExtensionsManager::UnmapPBOBuffer() {
  QV_OPENGL_GUARD({
    if (!m_glUnmapBufferARB) {
      QVOpenGLFail("WQVOpenGLExtensionsManager::UnmapPBOBuffer, m_glUnmapBufferARB is NULL.");
    }
    const GLboolean unmapped = m_glUnmapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB);
    CheckGLError("WQVOpenGLExtensionsManager::UnmapPBOBuffer, "
                 "glUnmapBufferARB( GL_PIXEL_UNPACK_BUFFER_ARB ) failed.");
    if (unmapped == GL_FALSE) {
      // OpenGL returns false when the contents were lost while mapped, for instance through a
      // display mode change. No OpenGL error is raised for that, so the return value needs a check
      // of its own.
      QVOpenGLFail("WQVOpenGLExtensionsManager::UnmapPBOBuffer, m_glUnmapBufferARB( "
                   "GL_PIXEL_UNPACK_BUFFER_ARB ) returned an error.");
    }
  });
}

// Returns the unpack target to client memory, which makes pixel pointers mean addresses again. It
// is the last step of an upload from a buffer and also ends AllocatePBO.
void WQVOpenGLExtensionsManager::SetDefaultUnpackBuffer() {
  QV_OPENGL_GUARD({
    if (!m_glBindBufferARB) {
      QVOpenGLFail("WQVOpenGLExtensionsManager::SetDefaultUnpackBuffer, "
                   "m_glBindBufferARB is NULL.");
    }
    m_glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
    CheckGLError("WQVOpenGLExtensionsManager::SetDefaultUnpackBuffer, "
                 "glBindBufferARB( GL_PIXEL_UNPACK_BUFFER_ARB, 0 ) failed.");
  });
}

// Builds two targets of the same size: a multisampled one for drawing and a single-sampled one to
// resolve into, since glReadPixels cannot read a multisampled frame buffer. Earlier targets are
// released first, so the method also serves for a resize. On success the multisampled target is
// left bound and drawing goes there at once; a target found incomplete leaves the window's frame
// buffer bound and the bit clear.
void WQVOpenGLExtensionsManager::InitializeFBO(const int& width, const int& height) {
  QV_OPENGL_GUARD({
    FreeFBOBuffers();
    m_supportedExtensions &= ~kFBO;

    PFNGLGENFRAMEBUFFERSEXTPROC genFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSEXTPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFEREXTPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEEXTPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC checkFramebufferStatus = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC renderbufferStorageMultisample = nullptr;
    if (!LoadEntryPoint(kInitializeFBO, "glGenFramebuffersEXT", &genFramebuffers) ||
        !LoadEntryPoint(kInitializeFBO, "glBindFramebufferEXT", &m_glBindFramebufferEXT) ||
        !LoadEntryPoint(kInitializeFBO, "glGenRenderbuffersEXT", &genRenderbuffers) ||
        !LoadEntryPoint(kInitializeFBO, "glBindRenderbufferEXT", &bindRenderbuffer) ||
        !LoadEntryPoint(kInitializeFBO, "glRenderbufferStorageEXT", &renderbufferStorage) ||
        !LoadEntryPoint(kInitializeFBO, "glFramebufferRenderbufferEXT",
                        &framebufferRenderbuffer) ||
        !LoadEntryPoint(kInitializeFBO, "glCheckFramebufferStatusEXT",
                        &checkFramebufferStatus) ||
        !LoadEntryPoint(kInitializeFBO, "glRenderbufferStorageMultisampleEXT",
                        &renderbufferStorageMultisample) ||
        !LoadEntryPoint(kInitializeFBO, "glBlitFramebufferEXT", &m_glBlitFramebufferEXT)) {
      // Leaves before any object is created, so there is nothing to undo. Only the bind and blit
      // pointers are members, as the later read and write switches need them; the rest serve this
      // setup alone.
      return;
    }

    // The resolve target the read-back reads from.
    genFramebuffers(1, &m_blitFrameBuffer);
    CheckGLError("%s, glGenFramebuffersEXT( 1, &m_blitFrameBuffer ) failed.", kInitializeFBO);
    m_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_blitFrameBuffer);
    CheckGLError("%s, glBindFramebufferEXT( GL_FRAMEBUFFER_EXT, m_blitFrameBuffer ) failed.",
                 kInitializeFBO);
    genRenderbuffers(1, &m_blitRenderBuffer);
    CheckGLError("%s, glGenRenderbuffersEXT( 1, &m_blitRenderBuffer ) failed.", kInitializeFBO);
    bindRenderbuffer(GL_RENDERBUFFER_EXT, m_blitRenderBuffer);
    CheckGLError("%s, glBindRenderbufferEXT( GL_RENDERBUFFER_EXT, m_blitRenderBuffer ) failed.",
                 kInitializeFBO);
    renderbufferStorage(GL_RENDERBUFFER_EXT, GL_RGBA, width, height);
    CheckGLError("%s, glRenderbufferStorageEXT( GL_RENDERBUFFER_EXT, GL_RGBA, %d, %d ) failed.",
                 kInitializeFBO, width, height);
    framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                            m_blitRenderBuffer);
    CheckGLError("%s, glFramebufferRenderbufferEXT( GL_FRAMEBUFFER_EXT, "
                 "GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, m_blitRenderBuffer ) failed.",
                 kInitializeFBO);
    GLenum status = checkFramebufferStatus(GL_FRAMEBUFFER_EXT);
    CheckGLError("%s, glCheckFramebufferStatusEXT( GL_FRAMEBUFFER_EXT ) failed.",
                 kInitializeFBO);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
      // An incomplete target cannot be drawn to, so the default frame buffer is bound again. The
      // object names stay in the members, where the next FreeFBOBuffers finds and deletes them.
      m_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
      CheckGLError("%s, glBindFramebufferEXT( GL_FRAMEBUFFER_EXT, 0 ) failed.", kInitializeFBO);
      return;
    }

    // The multisampled target all drawing goes into.
    genFramebuffers(1, &m_frameBuffer);
    CheckGLError("%s, glGenFramebuffersEXT( 1, &m_frameBuffer ) failed.", kInitializeFBO);
    m_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_frameBuffer);
    CheckGLError("%s, glBindFramebufferEXT( GL_FRAMEBUFFER_EXT, m_frameBuffer ) failed.",
                 kInitializeFBO);
    genRenderbuffers(1, &m_renderBuffer);
    CheckGLError("%s, glGenRenderbuffersEXT( 1, &m_renderBuffer ) failed.", kInitializeFBO);
    bindRenderbuffer(GL_RENDERBUFFER_EXT, m_renderBuffer);
    CheckGLError("%s, glBindRenderbufferEXT( GL_RENDERBUFFER_EXT, m_renderBuffer ) failed.",
                 kInitializeFBO);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES_EXT, &maxSamples);
    CheckGLError("%s, glGetIntegerv( GL_MAX_SAMPLES_EXT ) failed.", kInitializeFBO);
    gQVLogger.Log("\tOpenGL FBO Max Samples:%d", maxSamples);
    renderbufferStorageMultisample(GL_RENDERBUFFER_EXT, maxSamples, GL_RGBA, width, height);
    CheckGLError("%s, glRenderbufferStorageMultisampleEXT( GL_RENDERBUFFER_EXT, %d, GL_RGBA, "
                 "%d, %d ) failed.", kInitializeFBO, maxSamples, width, height);
    framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                            m_renderBuffer);
    CheckGLError("%s, glFramebufferRenderbufferEXT( GL_FRAMEBUFFER_EXT, "
                 "GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, m_renderBuffer ) failed.",
                 kInitializeFBO);
    status = checkFramebufferStatus(GL_FRAMEBUFFER_EXT);
    CheckGLError("%s, glCheckFramebufferStatusEXT( GL_FRAMEBUFFER_EXT ) failed.",
                 kInitializeFBO);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT) {
      // Set only now that both targets are complete, as reading back needs the pair. The
      // multisampled frame buffer is still bound here.
      m_supportedExtensions |= kFBO;
      return;
    }
    m_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    CheckGLError("%s, glBindFramebufferEXT( GL_FRAMEBUFFER_EXT, 0 ) failed.", kInitializeFBO);
  });
}

// Copies the multisampled image into the single-sampled target, which averages the samples, and
// then binds that target for both reading and drawing so that a following read sees the resolved
// pixels. Source and destination rectangles are the same because a multisampled blit cannot scale;
// width and height should be those given to InitializeFBO. Call SetupWritingToMultiSampledBuffer
// before drawing again, or the drawing lands in the resolve target.
void WQVOpenGLExtensionsManager::SetupReadingFromMultiSampledBuffer(const int& width,
                                                                    const int& height) {
  QV_OPENGL_GUARD({
    const char* prefix = "WQVOpenGLExtensionsManager::SetupReadingFromMultiSampledBuffer";
    if (!m_glBindFramebufferEXT || !m_glBlitFramebufferEXT) {
      QVOpenGLFail("%s, m_glBindFramebufferEXT || m_glBlitFramebufferEXT is NULL.", prefix);
    }
    m_glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, m_frameBuffer);
    CheckGLError("%s, glBindFramebufferEXT( GL_READ_FRAMEBUFFER_EXT, m_frameBuffer ) failed.",
                 prefix);
    m_glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, m_blitFrameBuffer);
    CheckGLError("%s, glBindFramebufferEXT( GL_DRAW_FRAMEBUFFER_EXT, m_blitFrameBuffer ) "
                 "failed.", prefix);
    m_glBlitFramebufferEXT(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    CheckGLError("%s, glBlitFramebufferEXT( 0, 0, %d, %d, 0, 0, %d, %d, GL_COLOR_BUFFER_BIT, "
                 "GL_NEAREST ) failed.", prefix, width, height, width, height);
    m_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_blitFrameBuffer);
    CheckGLError("%s, glBindFramebufferEXT( GL_FRAMEBUFFER_EXT, m_blitFrameBuffer ) failed.",
                 prefix);
  });
}

// Counterpart of SetupReadingFromMultiSampledBuffer: binds the multisampled target for reading and
// drawing alike. Its contents are not cleared.
void WQVOpenGLExtensionsManager::SetupWritingToMultiSampledBuffer() {
  QV_OPENGL_GUARD({
    if (!m_glBindFramebufferEXT) {
      QVOpenGLFail("WQVOpenGLExtensionsManager::SetupWritingToMultiSampledBuffer, "
                   "m_glBindFramebufferEXT is NULL.");
    }
    m_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_frameBuffer);
    CheckGLError("WQVOpenGLExtensionsManager::SetupWritingToMultiSampledBuffer, "
                 "glBindFramebufferEXT( GL_FRAMEBUFFER_EXT, m_frameBuffer ) failed.");
  });
}

// Unbinds everything, then deletes both pairs and zeroes their names, so a second call finds
// nothing left to delete. InitializeFBO and the destructor both rely on it working in any state,
// including before the first setup.
void WQVOpenGLExtensionsManager::FreeFBOBuffers() {
  QV_OPENGL_GUARD({
    const char* prefix = "WQVOpenGLExtensionsManager::FreeFBOBuffers";
    const auto deleteFramebuffers =
        reinterpret_cast<PFNGLDELETEFRAMEBUFFERSEXTPROC>(wglGetProcAddress("glDeleteFramebuffersEXT"));
    const auto deleteRenderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSEXTPROC>(
        wglGetProcAddress("glDeleteRenderbuffersEXT"));
    const auto bindRenderbuffer =
        reinterpret_cast<PFNGLBINDRENDERBUFFEREXTPROC>(wglGetProcAddress("glBindRenderbufferEXT"));
    // Nothing to free when frame-buffer objects were never set up.
    if (!deleteFramebuffers || !deleteRenderbuffers || !m_glBindFramebufferEXT ||
        !bindRenderbuffer) {
      // The usual path on the first InitializeFBO, when the bind function has not been loaded yet;
      // this is logged and is not a failure.
      gQVLogger.Log("%s, glDeleteFramebuffersEXT == NULL || glDeleteRenderbuffersEXT == NULL || "
                    "m_glBindFramebufferEXT == NULL || glBindRenderbufferEXT == NULL", prefix);
      return;
    }
    m_glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    CheckGLError("%s, glBindFramebufferEXT( GL_FRAMEBUFFER_EXT, 0 ) failed.", prefix);
    m_glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, 0);
    CheckGLError("%s, glBindFramebufferEXT( GL_DRAW_FRAMEBUFFER_EXT, 0 ) failed.", prefix);
    m_glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, 0);
    CheckGLError("%s, glBindFramebufferEXT( GL_READ_FRAMEBUFFER_EXT, 0 ) failed.", prefix);
    bindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
    CheckGLError("%s, glBindRenderbufferEXT( GL_RENDERBUFFER_EXT, 0 ) failed.", prefix);
    for (unsigned* renderBuffer : {&m_blitRenderBuffer, &m_renderBuffer}) {
      // A name of 0 marks an object that was never made, as after a setup that stopped halfway.
      if (*renderBuffer != 0) {
        deleteRenderbuffers(1, renderBuffer);
        CheckGLError("%s, glDeleteRenderbuffersEXT( 1, %u ) failed.", prefix, *renderBuffer);
        *renderBuffer = 0;
      }
    }
    for (unsigned* frameBuffer : {&m_blitFrameBuffer, &m_frameBuffer}) {
      if (*frameBuffer != 0) {
        // By now the default frame buffer is bound to the read and draw targets, so no deleted
        // object was still in use for rendering.
        deleteFramebuffers(1, frameBuffer);
        CheckGLError("%s, glDeleteFramebuffersEXT( 1, %u ) failed.", prefix, *frameBuffer);
        *frameBuffer = 0;
      }
    }
  });
}

// Loads the server-side and client-side unit selectors and reads how many units the driver offers.
// m_maxTextureUnits is written only on success, so read it only when the multitexture bit is set.
void WQVOpenGLExtensionsManager::InitializeMultitexture() {
  QV_OPENGL_GUARD({
    const char* prefix = "WQVOpenGLExtensionsManager::InitializeMultitexture";
    m_supportedExtensions &= ~kMultitexture;
    if (!LoadEntryPoint(prefix, "glActiveTextureARB", &m_glActiveTextureARB) ||
        !LoadEntryPoint(prefix, "glClientActiveTextureARB", &m_glClientActiveTextureARB)) {
      // The bit was cleared above, so a missing function simply leaves the feature off without
      // raising a failure.
      return;
    }
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    CheckGLError("%s, glGetIntegerv( GL_MAX_TEXTURE_UNITS_ARB ) failed.", prefix);
    m_maxTextureUnits = units;
    m_supportedExtensions |= kMultitexture;
  });
}

// Chooses the unit that later texture binds and enables apply to. The value goes to OpenGL
// unchanged, so it has to be the enumerant, GL_TEXTURE0_ARB + 1 for the second unit, and not the
// index 1.
void WQVOpenGLExtensionsManager::SetActiveTexture(const unsigned& unit) {
  QV_OPENGL_GUARD({
    if (!m_glActiveTextureARB) {
      QVOpenGLFail("WQVOpenGLExtensionsManager::SetActiveTexture, m_glActiveTextureARB is NULL.");
    }
    m_glActiveTextureARB(unit);
    CheckGLError("WQVOpenGLExtensionsManager::SetActiveTexture, glActiveTextureARB( %u ) failed.",
                 unit);
  });
}

// Chooses the unit that later texture coordinate array calls apply to. This is separate from
// SetActiveTexture, so code using arrays on a unit has to set both; the value is again a
// GL_TEXTURE0_ARB based enumerant.
void WQVOpenGLExtensionsManager::SetClientActiveTexture(const unsigned& unit) {
  QV_OPENGL_GUARD({
    if (!m_glClientActiveTextureARB) {
      QVOpenGLFail("WQVOpenGLExtensionsManager::SetClientActiveTexture, "
                   "m_glClientActiveTextureARB is NULL.");
    }
    m_glClientActiveTextureARB(unit);
    CheckGLError("WQVOpenGLExtensionsManager::SetClientActiveTexture, "
                 "glClientActiveTextureARB( %u ) failed.", unit);
  });
}
