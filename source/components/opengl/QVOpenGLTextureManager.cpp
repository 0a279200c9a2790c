/*
 * Creates, fills and deletes OpenGL textures and keeps a set of those that exist, so that double
 * deletions are noticed and leftovers can be freed. A load checks its input, reuses or replaces
 * the texture in the caller's record, sets the filters and then uploads by one of four ways:
 * widened to four bytes, through a pixel buffer, as mipmaps, or directly. The caller's record
 * carries the name, size and load parameters; the set holds copies of it, and a name of 0 means no
 * texture. The context must be current for everything that reaches OpenGL, and the extensions
 * manager must outlive this object unless the set has been emptied.
 */
#include "QVOpenGLTextureManager.h"

#include "QVOpenGLExtensionsManager.h"
#include "QVOpenGLUtils.h"

#include "QVLogger.h"
#include "QVWGLOpenGL.h"

#include <cstring>
#include <vector>

namespace {

struct SourceFormat {
  GLenum format;
  int bytesPerPixel;  // 0: refused
};

// The byte count decides whether a picture can be widened and how much goes into a pixel buffer.
// Formats outside the list get 0, which the load refuses before it touches any texture.
SourceFormat ToSourceFormat(QVPixelFormatEnum format) {
  switch (format) {
    case kQVPixelFormatRGB:
      return {GL_RGB, 3};
    case kQVPixelFormatBGR:
      return {GL_BGR_EXT, 3};
    case kQVPixelFormatBGRA:
      return {GL_BGRA_EXT, 4};
    case kQVPixelFormatAlpha:
      return {GL_ALPHA, 1};
    default:
      return {0, 0};
  }
}

const char* kLoad = "QVOpenGLTextureManager::LoadTexture";

// Copies 3-byte pixels (rows `rowLength` pixels apart; blue first when `bgr`) into tight
// red, green, blue, alpha pixels with an opaque alpha.
void WidenToRGBA(const unsigned char* pixels, int width, int height, int rowLength, bool bgr,
                 std::vector<unsigned char>& out) {
  // Offsets of red and blue within a source pixel; green is in the middle either way. With `bgr`,
  // the bytes 10, 20, 30 become 30, 20, 10, 255.
  const int r = bgr ? 2 : 0;
  const int b = bgr ? 0 : 2;
  // The casts come before the multiplication, so large pictures do not overflow int: 30000 by
  // 30000 pixels need 3,600,000,000 bytes. A buffer that is already big enough is not allocated
  // again.
  out.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  unsigned char* to = out.data();
  for (int y = 0; y < height; ++y) {
    // `rowLength` counts pixels, not bytes: with 1000 pixels per row, row 2 starts at byte 6000,
    // however narrow the copied part is.
    const unsigned char* from = pixels + static_cast<size_t>(y) * rowLength * 3;
    for (int x = 0; x < width; ++x, from += 3, to += 4) {
      to[0] = from[r];
      to[1] = from[1];
      to[2] = from[b];
      to[3] = 255;
    }
  }
}

}  // namespace

QVOpenGLTextureManager::QVOpenGLTextureManager(QVOpenGLExtensionsManager& extensions)
    : m_extensions(extensions) {}

QVOpenGLTextureManager::~QVOpenGLTextureManager() {
  // A destructor cannot pass a failure on; FreeTextures logs what goes wrong.
  try {
    FreeTextures();
  } catch (...) {
  }
}

// Has to run again for each new context, as the limit belongs to the driver behind it. Zeroing
// first means that a failed query leaves 0 and not the old limit. Loads do not compare against
// this value; they ask the driver about the exact texture in CreateBoundTexture.
void QVOpenGLTextureManager::Initialize() {
  QV_OPENGL_GUARD({
    m_maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_maxTextureSize);
    CheckGLError("QVOpenGLRenderer::SetRenderingMode, glGetIntegerv( GL_MAX_TEXTURE_SIZE, "
                 "&m_maxTextureSize ) failed.");
    QV_LOG("\tMax Texture Size:%d", m_maxTextureSize);
  });
}

void QVOpenGLTextureManager::FreeTextures() {
  QV_OPENGL_GUARD({
    while (!m_textures.empty()) {
      // Works on a copy because elements of a set are const and deletion writes to the record and
      // erases the element. Each round removes one entry, so the loop ends. Callers' own records
      // are not reached from here and keep their old names.
      QVTexture2D lowest = *m_textures.begin();
      DeleteTextureUnguarded(lowest, true);
    }
  });
}

// Forgets the textures without an OpenGL call, for use when their context is already gone.
void QVOpenGLTextureManager::AbandonTextures() { m_textures.clear(); }

int QVOpenGLTextureManager::GetMaxTextureSize() const { return m_maxTextureSize; }

void QVOpenGLTextureManager::LoadTexture(const unsigned char* pixels, const int& width,
                                         const int& height, QVTexture2D& texture,
                                         const QVLoadTextureParams& params) const {
  QV_OPENGL_GUARD({ LoadTextureUnguarded(pixels, width, height, texture, params); });
}

// Other methods of this class call the unguarded form directly, so a failure inside a load passes
// through one guard and not two.
bool QVOpenGLTextureManager::DeleteTexture(QVTexture2D& texture, const bool& mustExist) const {
  return QV_OPENGL_GUARD({ return DeleteTextureUnguarded(texture, mustExist); });
}

void QVOpenGLTextureManager::LoadTextureUnguarded(const unsigned char* pixels, int width,
                                                  int height, QVTexture2D& texture,
                                                  const QVLoadTextureParams& params) const {
  if (!pixels || width <= 0 || height <= 0) {
    QVOpenGLFail("%s, !inDataBuffer || inWidth <= 0 || inHeight <= 0", kLoad);
  }
  const SourceFormat source = ToSourceFormat(params.m_pixelFormat);
  if (source.bytesPerPixel == 0) {
    QVOpenGLFail("%s, pixelFormatNumBytes == 0", kLoad);
  }
  // The pixel-buffer way refreshes one level of a borderless texture in place, which fits neither
  // a border nor a chain of mipmap levels.
  if (params.m_isPBORequired && (params.m_isBordered || params.m_isMipMapRequired)) {
    QVOpenGLFail("%s, inParams.m_isPBORequired && ( inParams.m_isBordered || "
                 "inParams.m_isMipMapRequired )",
                 kLoad);
  }
  const int border = params.m_isBordered ? 1 : 0;
  // Widening goes before the pixel-buffer way below, even when a pixel buffer was asked for.
  // Pictures with a border or mipmaps are left to the branches that can handle them.
  const bool widen = source.bytesPerPixel == 3 && border == 0 && !params.m_isMipMapRequired &&
                     gQVOpenGLFastPaths.load(std::memory_order_relaxed);
  // The given size includes the border: a bordered picture 258 pixels wide has 256 inside it.
  // Records hold the inner size, so that is what the comparison below uses.
  const int innerWidth = width - 2 * border;
  const int innerHeight = height - 2 * border;

  // Only a pixel-buffer reload at an unchanged size with unchanged options keeps its
  // texture; every other load makes a new one.
  const bool refill = texture.m_textureName != 0 && params.m_isPBORequired &&
                      !params.m_isMipMapRequired && texture.m_width == innerWidth &&
                      texture.m_height == innerHeight && texture.m_loadParams == params;
  // For a record with no texture yet, the name is 0 and this does nothing. A name that is not in
  // the set makes the load fail, because mustExist is true.
  if (!refill) {
    DeleteTextureUnguarded(texture, true);
  }

  // After a deletion the name is 0, so a name here means the texture is being refilled.
  if (texture.m_textureName != 0) {
    glBindTexture(GL_TEXTURE_2D, texture.m_textureName);
    CheckGLError("%s, glBindTexture( GL_TEXTURE_2D, id = %u ) failed.", kLoad,
                 texture.m_textureName);
  } else {
    GLuint name = 0;
    glGenTextures(1, &name);
    CheckGLError("%s, glGenTextures( 1, id ) failed.", kLoad);
    texture.m_textureName = name;
    try {
      // The driver picks the texture's layout by the pixels it is first given: a widened
      // picture asks for the one its uploads copy into unchanged.
      CreateBoundTexture(width, height, border, widen ? GL_RGBA : source.format, texture,
                         params);
    } catch (...) {
      // A texture that cannot be made leaves no name behind: kept in the caller's record it
      // would make every later load of that record fail as a double deletion.
      glDeleteTextures(1, &name);
      texture.m_textureName = 0;
      throw;
    }
    // The set stores a copy, so the insertion waits until CreateBoundTexture has filled in the
    // size and parameters. A refill changes neither, and the copy stays valid.
    if (!m_textures.insert(texture).second) {
      QVOpenGLFail("%s, Texture generated already exists in the set. Did you forget to free?",
                   kLoad);
    }
  }

  const bool anisotropy = m_extensions.Has(kAF);
  if (params.m_isLinearFilterRequired) {
    // The mipmap filter is chosen just for textures that get mipmaps: without the smaller levels
    // OpenGL treats the texture as incomplete and draws as if texturing were off.
    const GLint minFilter = params.m_isMipMapRequired ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    CheckGLError("%s, glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, %s ) failed.", kLoad,
                 params.m_isMipMapRequired ? "GL_LINEAR_MIPMAP_LINEAR" : "GL_LINEAR");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    CheckGLError("%s, glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR ) failed.",
                 kLoad);
    if (params.m_isAnisotropicFilterRequired && anisotropy) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                      m_extensions.m_maxAnisotropyLevel);
      CheckGLError("%s, glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, afLevel = "
                   "%d ) failed.",
                   kLoad, m_extensions.m_maxAnisotropyLevel);
    }
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    CheckGLError("%s, glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, %s ) failed.", kLoad,
                 "GL_NEAREST");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    CheckGLError("%s, glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST ) failed.",
                 kLoad);
    // The parameter exists only with the extension, so without kAF setting it would raise an
    // OpenGL error. A level of 1 means no anisotropic filtering.
    if (anisotropy) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1);
      CheckGLError("%s, glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, afLevel = "
                   "%d ) failed.",
                   kLoad, 1);
    }
  }

  if (widen) {
    // The driver converts 3-byte texels (and any other order than its own) one by one on
    // this thread, several times slower than this loop; red-first 4-byte pixels go up as a
    // plain copy, and a pixel buffer would only add one more.
    const int rowLength = params.m_rowLength > 0 ? params.m_rowLength : width;
    // OpenGL has read m_widened by the time glTexSubImage2D returns, so the next load may
    // overwrite it. Four-byte pixels also make each row a multiple of 4 bytes, which leaves no
    // padding to allow for at any row alignment up to 4.
    WidenToRGBA(pixels, width, height, rowLength, params.m_pixelFormat == kQVPixelFormatBGR,
                m_widened);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                    m_widened.data());
    CheckGLError("%s, glTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, width = %d, height = %d, "
                 "widened 4-byte pixels ) failed.",
                 kLoad, width, height);
  } else if (params.m_isPBORequired && m_extensions.Has(kPBO)) {
    // Reached by 4-byte and alpha pictures, and by 3-byte ones when the fast paths are off. The
    // buffer is created on first use and then looked up again for the same texture.
    const unsigned pbo = m_extensions.GetPBOForTexture(texture, true);
    if (pbo == 0) {
      QVOpenGLFail("%s, pbo == 0", kLoad);
    }
    void* mapped = m_extensions.GetMappedPBOBuffer(pbo, width, height);
    if (!mapped) {
      QVOpenGLFail("%s, !pboBuffer", kLoad);
    }
    // Reads the source as rows without gaps; m_rowLength plays no part in this way.
    std::memcpy(mapped, pixels,
                static_cast<size_t>(width) * static_cast<size_t>(height) *
                    static_cast<size_t>(source.bytesPerPixel));
    // The buffer has to be unmapped before OpenGL may read from it. The null pointer in the next
    // call is then an offset of 0 into the bound buffer, not an address.
    m_extensions.UnmapPBOBuffer();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, source.format, GL_UNSIGNED_BYTE,
                    nullptr);
    CheckGLError("%s, glTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, width = %d, height = %d, "
                 "imagePixelFormat = %d, GL_UNSIGNED_BYTE, 0 ) failed.",
                 kLoad, width, height, static_cast<int>(source.format));
    // If the buffer stayed bound, later uploads would take their memory addresses as offsets into
    // it.
    m_extensions.SetDefaultUnpackBuffer();
  } else if (params.m_isMipMapRequired) {
    // Makes its own storage for each level, replacing what CreateBoundTexture set up, and scales
    // sizes that are not powers of two. It reports failure through its return value, so that is
    // tested apart from the OpenGL error.
    const GLint built = gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, width, height, source.format,
                                          GL_UNSIGNED_BYTE, pixels);
    CheckGLError("%s, gluBuild2DMipmaps( GL_TEXTURE_2D, GL_RGBA8, width = %d, height = %d, "
                 "imagePixelFormat = %d, GL_UNSIGNED_BYTE, dataBuffer ) failed.",
                 kLoad, width, height, static_cast<int>(source.format));
    if (built != 0) {
      QVOpenGLFail("%s, gluBuild2DMipmaps failed: %s", kLoad,
                   reinterpret_cast<const char*>(gluErrorString(static_cast<GLenum>(built))));
    }
  } else {
    // Also takes pixel-buffer requests when kPBO is off. A row length of 0 means that rows are as
    // long as the picture is wide; any other value lets a part be cut from a wider one.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, params.m_rowLength);
    CheckGLError("%s, glPixelStorei( GL_UNPACK_ROW_LENGTH, rowLength = %d ) failed.", kLoad,
                 params.m_rowLength);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, border, source.format, GL_UNSIGNED_BYTE,
                 pixels);
    CheckGLError("%s, glTexImage2D( GL_TEXTURE_2D, 0, 4, width = %d, height = %d, isBordered = "
                 "%d, imagePixelFormat = %d, GL_UNSIGNED_BYTE, dataBuffer = %d ) failed.",
                 kLoad, width, height, border, static_cast<int>(source.format), 1);
    // The row length is context state and not part of the texture: left set, it would skew the
    // rows of the next upload.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    CheckGLError("%s, glPixelStorei( GL_UNPACK_ROW_LENGTH, 0 ) failed.", kLoad);
  }
}

// Binds the new name and gives it its unit settings and storage, after asking the driver
// whether it can hold it.
void QVOpenGLTextureManager::CreateBoundTexture(int width, int height, int border, unsigned format,
                                                QVTexture2D& texture,
                                                const QVLoadTextureParams& params) const {
  glBindTexture(GL_TEXTURE_2D, texture.m_textureName);
  CheckGLError("%s, glBindTexture( GL_TEXTURE_2D, id = %u ) failed.", kLoad,
               texture.m_textureName);
  texture.m_width = width - 2 * border;
  texture.m_height = height - 2 * border;

  // With the blend mode and a white environment colour an object drawn in opaque black
  // shows the texture's own colours, at the object's alpha times the texel's.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
  CheckGLError("%s, glTexEnvi( GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND ) failed.", kLoad);
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // This mode gives object * (1 - texel) + white * texel for each colour. A black object with a
  // texel of 0.25 gives 0.25, while a white object comes out white whatever the texel. The alphas
  // multiply: 0.5 and 0.5 give 0.25.
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, white);
  CheckGLError("%s, glTexEnvfv( GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, white ) failed.", kLoad);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  CheckGLError("%s, glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP ) failed.",
               kLoad);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  CheckGLError("%s, glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP ) failed.",
               kLoad);

  // Whether the driver can hold the texture is asked whatever the error-check switch says.
  glTexImage2D(GL_PROXY_TEXTURE_2D, 0, 4, width, height, border, format,
               GL_UNSIGNED_BYTE, nullptr);
  CheckGLError("%s, glTexImage2D( GL_PROXY_TEXTURE_2D, 0, 4, width = %d, height = %d, "
               "isBordered = %d, imagePixelFormat = %d, GL_UNSIGNED_BYTE, NULL ) failed.",
               kLoad, width, height, border, static_cast<int>(format));
  // For a proxy the driver allocates nothing and reports a width of 0 if it could not hold the
  // texture. Starting at 0 makes an unanswered query count as a refusal.
  GLint proxyWidth = 0;
  glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &proxyWidth);
  CheckGLError("%s, glGetTexLevelParameteriv( GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH ) "
               "failed.",
               kLoad);
  if (proxyWidth == 0) {
    QVOpenGLFail("%s, proxyTextureWidth == 0", kLoad);
  }
  // Allocates storage without pixels, because glTexSubImage2D can only write into a texture that
  // already has some.
  glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, border, format, GL_UNSIGNED_BYTE,
               nullptr);
  CheckGLError("%s, glTexImage2D( GL_TEXTURE_2D, 0, 4, width = %d, height = %d, isBordered = "
               "%d, imagePixelFormat = %d, GL_UNSIGNED_BYTE, dataBuffer = %d ) failed.",
               kLoad, width, height, border, static_cast<int>(format), 0);
  // The next load compares these parameters with its own to decide whether it may refill the
  // texture.
  texture.m_loadParams = params;
}

// Returns true just when a texture was really deleted. A name of 0 is accepted quietly, so a fresh
// record can be passed in.
bool QVOpenGLTextureManager::DeleteTextureUnguarded(QVTexture2D& texture, bool mustExist) const {
  if (texture.m_textureName == 0) {
    return false;
  }
  const auto found = m_textures.find(texture);
  if (found == m_textures.end()) {
    if (mustExist) {
      QVOpenGLFail("QVOpenGLTextureManager::DeleteTexture, Texture being deleted is not found in "
                   "the set. Are you double deleting?");
    }
    // The caller allowed for an unknown texture, so its record is cleared and OpenGL is not
    // called.
    texture.m_textureName = 0;
    return false;
  }
  // Looked up while the record still has its name and parameters; `false` keeps the lookup from
  // creating a buffer just to delete it.
  unsigned pbo = m_extensions.GetPBOForTexture(texture, false);
  if (pbo != 0) {
    m_extensions.DeletePixelBufferObjects(1, &pbo);
  }
  GLuint name = texture.m_textureName;
  glDeleteTextures(1, &name);
  CheckGLError("QVOpenGLTextureManager::DeleteTexture, glDeleteTextures( 1, id = %d ) failed.",
               static_cast<int>(name));
  // Clearing the name before erasing is fine, because the entry is erased by the iterator found
  // earlier and not by another search.
  texture.m_textureName = 0;
  m_textures.erase(found);
  return true;
}
