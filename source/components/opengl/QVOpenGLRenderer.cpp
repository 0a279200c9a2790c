/*
 * Turns render models and strings into fixed-function OpenGL calls and ties together the engine,
 * the texture manager and the font renderer. Initialize builds these three, and SetRenderingMode
 * then has the engine change mode and sets up again what belongs to the context. For a frame,
 * SetPerspective must have run before PreRender, which places the camera at the distance stored
 * there; Render draws the objects and PostRender flushes and hands over to the engine. Drawing
 * methods are const but share two mutable arrays that OpenGL reads during a draw, so one renderer
 * draws one object at a time.
 */
#include "QVOpenGLRenderer.h"

#include "IQVOpenGLFontRenderer.h"
#include "QVOpenGLEngine.h"
#include "QVOpenGLExtensionsManager.h"
#include "QVOpenGLTextureManager.h"
#include "QVOpenGLUtils.h"
#include "WQVOpenGLFontRenderer.h"

#include "QVWGLOpenGL.h"

IQVOpenGLFontRenderer::~IQVOpenGLFontRenderer() = default;

// Constructor and destructor are defined here because the header merely declares the classes
// behind the unique_ptr members, and unique_ptr needs the full classes to delete them.
QVOpenGLRenderer::QVOpenGLRenderer() = default;

QVOpenGLRenderer::~QVOpenGLRenderer() {
  // A destructor cannot pass a failure on; Free logs what goes wrong.
  try {
    Free();
  } catch (...) {
  }
}

// Can be called again: the old engine, textures and fonts go first. The engine has to exist before
// the texture manager, which is built on the engine's extensions manager, and the font renderer
// comes last. The parameters are kept because SetRenderingMode passes them to the engine at each
// mode change and takes the background colour from them. If a step fails, what was built so far
// stays in the members until the next Free.
void QVOpenGLRenderer::Initialize(HWND window, const int& width, const int& height,
                                  const QVRendererInitializationParams& params) {
  QV_OPENGL_GUARD({
    Free();
    m_initParams = params;
    gQVOpenGLErrorCheck = params.m_errorCheck;
    m_openGLEngine.reset(GetOpenGLEngine());
    if (!m_openGLEngine) {
      QVOpenGLFail("QVOpenGLRenderer::Initialize, !m_openGLEngine");
    }
    m_openGLEngine->Initialize(window, width, height);
    // Its Initialize runs at every change to a mode with a context.
    m_textureManager = std::make_unique<QVOpenGLTextureManager>(GetExtensionsManager());
    m_openGLFontRenderer = std::make_unique<WQVOpenGLFontRenderer>(this);
  });
}

// Can be called on a renderer that was never initialized or is already freed, since resetting an
// empty pointer does nothing.
void QVOpenGLRenderer::Free() {
  QV_OPENGL_GUARD({
    // The font renderer first: its lists and page textures still need the context.
    m_openGLFontRenderer.reset();
    m_openGLEngine.reset();
    // The context and the extensions manager are gone, and the textures with them: only
    // the manager's memory is left to release.
    if (m_textureManager) {
      // Emptying the set first matters: the texture manager's destructor deletes whatever is still
      // listed, through OpenGL and through its reference to the extensions manager, which went
      // with the engine.
      m_textureManager->AbandonTextures();
    }
    m_textureManager.reset();
  });
}

void QVOpenGLRenderer::CleanUp() {
  QV_OPENGL_GUARD({ GetExtensionsManager().CleanUp(); });
}

void QVOpenGLRenderer::SetOutputDimension(const int& width, const int& height) {
  QV_OPENGL_GUARD({ GetEngine().SetOutputDimension(width, height); });
}

void QVOpenGLRenderer::SetViewport(const int& left, const int& top, const int& width,
                                   const int& height) {
  QV_OPENGL_GUARD({
    glViewport(left, top, width, height);
    CheckGLError("QVOpenGLRenderer::SetViewport, glViewport( inLeft = %d, inTop = %d, inWidth = "
                 "%d, inHeight = %d ) failed.",
                 left, top, width, height);
  });
}

// For an output of 1920 by 1080 the eye stands 540 from the plane z = 0. With half the 90-degree
// field, tan 45 = 1, it sees 540 up and down, and with the aspect 1920 / 1080 it sees 960 to each
// side. The far plane lies 1501 from the eye, so objects show back to z = -961; the near plane at
// 1 cuts off whatever is in front of z = 539. The method leaves GL_PROJECTION as the matrix mode,
// which PreRender changes back.
void QVOpenGLRenderer::SetPerspective(const double& width, const double& height) {
  QV_OPENGL_GUARD({
    if (width == 0.0 || height == 0.0) {
      QVOpenGLFail("QVOpenGLRenderer::SetPerspective, inWidth == 0 || inHeight == 0");
    }
    glMatrixMode(GL_PROJECTION);
    CheckGLError("QVOpenGLRenderer::SetFrustum, glMatrixMode( GL_PROJECTION ) failed.");
    glLoadIdentity();
    CheckGLError("QVOpenGLRenderer::SetFrustum, glLoadIdentity() failed.");
    // A vertical field of 90 degrees with the eye at half the height shows exactly the
    // output's height (and so its width) in the plane z = 0.
    const double fieldOfView = 90.0;
    const double aspect = width / height;
    const double nearPlane = 1.0;
    const double farPlane = (width + height) * 0.5 + 1.0;
    gluPerspective(fieldOfView, aspect, nearPlane, farPlane);
    CheckGLError("QVOpenGLRenderer::SetFrustum, gluPerspective( fov=%f, aspect = %f, inNearPlane "
                 "= %f, inFarPlane = %f ) failed.",
                 fieldOfView, aspect, nearPlane, farPlane);
    m_eyeDistance = static_cast<float>(height * 0.5);
  });
}

// Depth writes are turned on before the clear because glClear obeys the depth mask, and the last
// Render may have left it off. The accumulation buffer is cleared too, so the passes of one
// averaged frame have to follow a single PreRender: another one between them would wipe the sum.
// Before the first SetPerspective the eye distance is 0, and gluLookAt would get the same point as
// eye and target.
void QVOpenGLRenderer::PreRender() const {
  QV_OPENGL_GUARD({
    glDepthMask(GL_TRUE);
    CheckGLError("QVOpenGLRenderer::PreRender, glDepthMask( GL_TRUE ) failed.");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT);
    CheckGLError("QVOpenGLRenderer::PreRender, glClear( GL_COLOR_BUFFER_BIT | "
                 "GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT ) failed.");
    glMatrixMode(GL_MODELVIEW);
    CheckGLError("QVOpenGLRenderer::PreRender, glMatrixMode( GL_MODELVIEW ) failed.");
    glLoadIdentity();
    CheckGLError("QVOpenGLRenderer::PreRender, glLoadIdentity() failed.");
    gluLookAt(0.0, 0.0, m_eyeDistance, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    CheckGLError("QVOpenGLRenderer::PreRender, gluLookAt() failed with eye at %f.",
                 static_cast<double>(m_eyeDistance));
  });
}

// Blending, depth test, depth writes and the clip plane are set or unset from the flags on each
// call, so none of them carries over from the call before. Texturing is merely switched off here;
// switching it on is left to BindTexturesBeforeDraw, for the objects that have textures.
void QVOpenGLRenderer::Render(const QVPrimitiveRenderModel& model,
                              const QVRendererParams& params) const {
  QV_OPENGL_GUARD({
    const bool texturing = (params.m_flags & kQVRendererTexture) != 0;
    if (!texturing) {
      glDisable(GL_TEXTURE_2D);
      CheckGLError("QVOpenGLRenderer::Render, glDisable( GL_TEXTURE_2D ) failed.");
    }
    if (params.m_flags & kQVRendererBlend) {
      glEnable(GL_BLEND);
      CheckGLError("QVOpenGLRenderer::Render, glEnable( GL_BLEND ) failed.");
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      CheckGLError("QVOpenGLRenderer::Render, glBlendFunc( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA "
                   ") failed.");
    } else {
      glDisable(GL_BLEND);
      CheckGLError("QVOpenGLRenderer::Render, glDisable( GL_BLEND ) failed.");
    }
    if (params.m_flags & kQVRendererDepthTest) {
      glEnable(GL_DEPTH_TEST);
      CheckGLError("QVOpenGLRenderer::Render, glEnable( GL_DEPTH_TEST ) failed.");
    } else {
      glDisable(GL_DEPTH_TEST);
      CheckGLError("QVOpenGLRenderer::Render, glDisable( GL_DEPTH_TEST ) failed.");
    }
    const bool depthWrite = (params.m_flags & kQVRendererDepthWrite) != 0;
    glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
    CheckGLError("QVOpenGLRenderer::Render, glDepthMask( %s ) failed.",
                 depthWrite ? "GL_TRUE" : "GL_FALSE");
    if (params.m_flags & kQVRendererClipPlane) {
      // glClipPlane transforms the plane by the modelview matrix of this moment. It is set before
      // any object's matrix is multiplied in, so after PreRender its coordinates are those of the
      // scene, the same for all objects. Points with ax + by + cz + d >= 0 are kept.
      const GLdouble plane[4] = {params.m_clipPlane[0], params.m_clipPlane[1],
                                 params.m_clipPlane[2], params.m_clipPlane[3]};
      glClipPlane(GL_CLIP_PLANE0, plane);
      CheckGLError("QVOpenGLRenderer::Render, glClipPlane( GL_CLIP_PLANE0, clipPlane ) failed.");
      glEnable(GL_CLIP_PLANE0);
      CheckGLError("QVOpenGLRenderer::Render, glEnable( GL_CLIP_PLANE0 ) failed.");
    } else {
      glDisable(GL_CLIP_PLANE0);
      CheckGLError("QVOpenGLRenderer::Render, glDisable( GL_CLIP_PLANE0 ) failed.");
    }

    for (const QVRenderObject3D& object : model.GetRenderObjectVector()) {
      DrawObject(object, texturing);
    }

    if ((params.m_flags & kQVRendererAccumulate) && IsExtensionSupported(kAccum) &&
        params.m_passCount >= 2) {
      // Each pass adds the frame with weight 1/n; the last one writes the average back.
      const float weight = 1.0f / static_cast<float>(params.m_passCount);
      glAccum(GL_ACCUM, weight);
      CheckGLError("QVOpenGLRenderer::Render, glAccum( GL_ACCUM, %f ) failed.",
                   static_cast<double>(weight));
      // Passes count from 1. With m_passCount 4, each call adds a quarter of the colour buffer,
      // and the call with m_passIndex 4 copies the finished sum back at scale 1.0, as the weights
      // already add up to 1.
      if (params.m_passIndex == params.m_passCount) {
        glAccum(GL_RETURN, 1.0f);
        CheckGLError("QVOpenGLRenderer::Render, glAccum( GL_RETURN, 1.0f ) failed.");
      }
    }
  });
}

void QVOpenGLRenderer::DrawObject(const QVRenderObject3D& object, bool texturing) const {
  // The matrix is saved first so that this object's transform is not multiplied into the next
  // one's.
  QVOpenGLPushedMatrix pushed("QVOpenGLRenderer::Render, glPushMatrix() failed.");
  const QVColor4f& color = object.GetTransform().GetColor();
  glColor4f(color.r, color.g, color.b, color.a);
  CheckGLError("QVOpenGLRenderer::Render, glColor4f( r=%f, g=%f, b=%f, alpha=%f ) failed.",
               static_cast<double>(color.r), static_cast<double>(color.g),
               static_cast<double>(color.b), static_cast<double>(color.a));
  // OpenGL reads 16 floats column by column here, so the matrix data has to be in that order, with
  // the translation in elements 12 to 14.
  glMultMatrixf(object.GetTransform().GetMatrix().GetData());
  CheckGLError("QVOpenGLRenderer::Render, glMultMatrixf( matrix ) failed.");
  glEnableClientState(GL_VERTEX_ARRAY);
  CheckGLError("QVOpenGLRenderer::Render, glEnableClientState( GL_VERTEX_ARRAY ) failed.");
  // This just records the address. OpenGL reads the array at glDrawArrays, which is why the
  // corners may be filled in afterwards.
  glVertexPointer(3, GL_FLOAT, 0, m_quadVertices);
  CheckGLError("QVOpenGLRenderer::Render, glVertexPointer( 3, GL_FLOAT, 0, m_quadVertices ) "
               "failed.");
  // The array holds four corners of three floats each; corner 2, for example, lands at indices 6
  // to 8. More corners than four would run past its end.
  const auto& corners = object.GetTexturedQuad().GetQuad().m_corners;
  for (size_t i = 0; i < corners.size(); ++i) {
    m_quadVertices[i * 3] = corners[i].x;
    m_quadVertices[i * 3 + 1] = corners[i].y;
    m_quadVertices[i * 3 + 2] = corners[i].z;
  }
  // Three cases follow. An object without textures turns texturing off, as the one before may have
  // left it on; an object with textures binds them; and if the flags rule out texturing, Render
  // has already turned it off and the object is drawn in its plain colour.
  const bool hasTextures = !object.GetTexturedQuad().GetTextureVector().empty();
  if (!hasTextures) {
    glDisable(GL_TEXTURE_2D);
    CheckGLError("QVOpenGLRenderer::Render, glDisable( GL_TEXTURE_2D ) failed.");
  } else if (texturing) {
    BindTexturesBeforeDraw(object);
  }
  glDrawArrays(GL_QUADS, 0, 4);
  CheckGLError("QVOpenGLRenderer::Render, glDrawArrays( GL_QUADS, 0, 4 ) failed.");
  if (hasTextures && texturing) {
    UnbindTexturesAfterDraw(object);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  CheckGLError("QVOpenGLRenderer::Render, glDisableClientState( GL_VERTEX_ARRAY ) failed.");
  pushed.Pop("QVOpenGLRenderer::Render, glPopMatrix() failed.");
}

// Runs before the caller touches any texture unit, so a model that fails here has changed no
// texture state. A single texture passes the last two checks even without multitexturing, because
// m_maxTextureUnits is reset to 1 at detection. The first message takes its method name from
// firstOperation, the other two from operation.
void QVOpenGLRenderer::CheckTextureCounts(const QVRenderObject3D& object, const char* operation,
                                          const char* firstOperation) const {
  const auto& quad = object.GetTexturedQuad();
  const size_t count = quad.GetTextureVector().size();
  if (count != quad.GetTextureCoordVector().size()) {
    QVOpenGLFail("QVOpenGLRenderer::%s, Number of textures doesn't match number of texture "
                 "coords.",
                 firstOperation);
  }
  if (count > static_cast<size_t>(GetExtensionsManager().m_maxTextureUnits)) {
    QVOpenGLFail("QVOpenGLRenderer::%s, Number of textures is larger than the maximum number of "
                 "texture units.",
                 operation);
  }
  if (count > 1 && !IsExtensionSupported(kMultitexture)) {
    QVOpenGLFail("QVOpenGLRenderer::%s, Multitexturing support not found but the render model "
                 "is using multiple textures.",
                 operation);
  }
}

void QVOpenGLRenderer::BindTexturesBeforeDraw(const QVRenderObject3D& object) const {
  const auto& quad = object.GetTexturedQuad();
  const size_t count = quad.GetTextureVector().size();
  if (count == 0) {
    return;
  }
  CheckTextureCounts(object, "BindTexturesBeforeDraw", "BinTexturesBeforeDraw");
  QVOpenGLExtensionsManager& extensions = GetExtensionsManager();
  // OpenGL keeps a pointer into every unit's array until the draw: room for all of them is
  // made before the first is handed over, so none moves.
  m_textureCoordArrays.clear();
  m_textureCoordArrays.reserve(count);
  const bool multitexture = IsExtensionSupported(kMultitexture);
  for (size_t i = 0; i < count; ++i) {
    // The GL_TEXTUREn constants are consecutive, so texture 2 goes to GL_TEXTURE2.
    const unsigned unit = GL_TEXTURE0 + static_cast<unsigned>(i);
    const GLuint name = quad.GetTextureVector()[i].m_textureName;
    // OpenGL has two separate unit selectors. This one directs glEnable and glBindTexture; the
    // client one further down directs the coordinate array. Both must name the same unit, or a
    // texture would be drawn with another one's coordinates.
    if (multitexture) {
      extensions.SetActiveTexture(unit);
    }
    if (count > 1) {
      glEnable(GL_TEXTURE_2D);
      CheckGLError("QVOpenGLRenderer::BindTexturesBeforeDraw, glEnable( GL_TEXTURE_2D ) failed.");
    }
    glBindTexture(GL_TEXTURE_2D, name);
    CheckGLError("QVOpenGLRenderer::BindTexturesBeforeDraw, glBindTexture( GL_TEXTURE_2D, %u ) "
                 "failed.",
                 name);
    if (multitexture) {
      extensions.SetClientActiveTexture(unit);
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    CheckGLError("QVOpenGLRenderer::BindTexturesBeforeDraw, glEnableClientState( "
                 "GL_TEXTURE_COORD_ARRAY ) failed.");
    // Pictures are uploaded top row first, so t runs from the top down.
    const QVTextureCoord2D& c = quad.GetTextureCoordVector()[i];
    // The pairs follow the order of the quad's corners: low-low, high-low, high-high, low-high.
    // With u from 0 to 1 and v from 0 to 0.25 they are (0, 1), (1, 1), (1, 0.75) and (0, 0.75), so
    // v = 0 means the row uploaded last.
    m_textureCoordArrays.push_back({c.lowU, 1.0 - c.lowV, c.highU, 1.0 - c.lowV, c.highU,
                                    1.0 - c.highV, c.lowU, 1.0 - c.highV});
    glTexCoordPointer(2, GL_DOUBLE, 0, m_textureCoordArrays.back().data());
    CheckGLError("QVOpenGLRenderer::BindTexturesBeforeDraw, glTexCoordPointer( 2, GL_DOUBLE, 0, "
                 "textureCoords ) failed.");
    if (count == 1) {
      glEnable(GL_TEXTURE_2D);
      CheckGLError("QVOpenGLRenderer::BindTexturesBeforeDraw, glEnable( GL_TEXTURE_2D ) failed.");
    }
  }
}

// Mirrors BindTexturesBeforeDraw unit by unit. A coordinate array left enabled would be read by
// the next draw, through a pointer into storage that is cleared at the end of this method.
void QVOpenGLRenderer::UnbindTexturesAfterDraw(const QVRenderObject3D& object) const {
  const size_t count = object.GetTexturedQuad().GetTextureVector().size();
  if (count == 0) {
    return;
  }
  CheckTextureCounts(object, "UnbindTexturesAfterDraw", "UnbindTexturesAfterDraw");
  QVOpenGLExtensionsManager& extensions = GetExtensionsManager();
  const bool multitexture = IsExtensionSupported(kMultitexture);
  for (size_t i = 0; i < count; ++i) {
    const unsigned unit = GL_TEXTURE0 + static_cast<unsigned>(i);
    if (multitexture) {
      extensions.SetActiveTexture(unit);
    }
    // With one texture, texturing stays on for unit 0; an untextured object turns it off.
    if (count > 1) {
      glDisable(GL_TEXTURE_2D);
      CheckGLError("QVOpenGLRenderer::UnbindTexturesAfterDraw, glDisable( GL_TEXTURE_2D ) "
                   "failed.");
    }
    if (multitexture) {
      extensions.SetClientActiveTexture(unit);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    CheckGLError("QVOpenGLRenderer::UnbindTexturesAfterDraw, glDisableClientState( "
                 "GL_TEXTURE_COORD_ARRAY ) failed.");
    glBindTexture(GL_TEXTURE_2D, 0);
    CheckGLError("QVOpenGLRenderer::UnbindTexturesAfterDraw, glBindTexture( GL_TEXTURE_2D, 0 ) "
                 "failed.");
  }
  // The loop ends on the last unit. Texture loads bind without choosing a unit, and a later
  // glDisable acts on the selected one, so both selectors go back to the first. With one texture
  // the loop never left it.
  if (count > 1) {
    extensions.SetActiveTexture(GL_TEXTURE0);
    extensions.SetClientActiveTexture(GL_TEXTURE0);
  }
  m_textureCoordArrays.clear();
}

void QVOpenGLRenderer::PostRender() const {
  QV_OPENGL_GUARD({
    glFlush();
    CheckGLError("QVOpenGLRenderer::PostRender, glFlush() failed.");
    GetEngine().PostRendering();
  });
}

// The font renderer is the last thing Initialize creates, so its presence shows that Initialize
// got through. The engine changes mode first because the steps after it talk to the new context:
// the texture size limit is read from it, the fonts are built again in it, and its clear colour is
// set.
void QVOpenGLRenderer::SetRenderingMode(const QVRenderingMode& mode) {
  QV_OPENGL_GUARD({
    if (!m_openGLFontRenderer) {
      QVOpenGLFail("QVOpenGLRenderer::SetRenderingMode, !m_openGLFontRenderer");
    }
    GetEngine().SetRenderingMode(mode, m_initParams);
    if (mode == kNullRenderingMode) {
      // This mode has no context, so there is nothing to query or to set up.
      return;
    }
    GetTextureManager().Initialize();
    m_openGLFontRenderer->ReinitializeFonts(m_openGLEngine.get());
    SetBackgroundColor(m_initParams.m_backgroundColor);
  });
}

unsigned char* QVOpenGLRenderer::GetRenderedFrame() const {
  return QV_OPENGL_GUARD({ return GetEngine().GetRenderedFrame(); });
}

// Answers from the stored bits, not from the driver: a feature turned off by the settings counts
// as missing. If several bits are passed together, one of them is enough for true.
bool QVOpenGLRenderer::IsExtensionSupported(const QVRendererExtensionEnum& extension) const {
  return QV_OPENGL_GUARD(
      { return (GetExtensionsManager().m_supportedExtensions & extension) != 0; });
}

// Fails when there is no engine, so callers can use the reference without a check. It is good
// until Free or the next Initialize, which destroy the engine.
IQVRenderEngine& QVOpenGLRenderer::GetEngine() const {
  if (!m_openGLEngine) {
    QVOpenGLFail("QVOpenGLRenderer::GetEngine, !m_openGLEngine");
  }
  return *m_openGLEngine;
}

QVOpenGLExtensionsManager& QVOpenGLRenderer::GetExtensionsManager() const {
  if (!m_openGLEngine) {
    QVOpenGLFail("QVOpenGLRenderer::GetExtensionsManager, !m_openGLEngine");
  }
  QVOpenGLExtensionsManager* extensions = m_openGLEngine->GetExtensionsManager();
  if (!extensions) {
    QVOpenGLFail("QVOpenGLRenderer::GetExtensionsManager, "
                 "!m_openGLEngine->GetExtensionsManager()");
  }
  return *extensions;
}

IQVTextureManager& QVOpenGLRenderer::GetTextureManager() const {
  if (!m_textureManager) {
    QVOpenGLFail("QVOpenGLRenderer::GetTextureManager, !m_textureManager");
  }
  return *m_textureManager;
}

void QVOpenGLRenderer::InitializeOutlineFont(const QVFontDescriptor& font) {
  QV_OPENGL_GUARD({
    if (!m_openGLFontRenderer) {
      QVOpenGLFail("QVOpenGLRenderer::InitializeOutlineFont, !m_openGLFontRenderer");
    }
    m_openGLFontRenderer->InitializeOutlineFont(font, m_openGLEngine.get());
  });
}

void QVOpenGLRenderer::InitializeTexturedFont(QVTexturedFont* font) {
  QV_OPENGL_GUARD({
    if (!m_openGLFontRenderer) {
      QVOpenGLFail("QVOpenGLRenderer::InitializeTexturedFont, !m_openGLFontRenderer");
    }
    m_openGLFontRenderer->InitializeTexturedFont(font);
  });
}

// Strings are drawn in the order given, so where they overlap a later one is drawn after an
// earlier one. A string that fails ends the call and the rest are not drawn.
void QVOpenGLRenderer::RenderStrings(const std::vector<QVRenderString>& strings) const {
  QV_OPENGL_GUARD({
    if (!m_openGLFontRenderer) {
      QVOpenGLFail("QVOpenGLRenderer::RenderString, !m_openGLFontRenderer");
    }
    for (const QVRenderString& text : strings) {
      m_openGLFontRenderer->RenderString(text);
    }
  });
}

// Stores the colour in the context; it shows from the next PreRender on, when the buffer is
// cleared. It is not written to m_initParams, so the next change to a mode with a context brings
// back the colour given to Initialize.
void QVOpenGLRenderer::SetBackgroundColor(const QVColor4f& color) const {
  QV_OPENGL_GUARD({
    glClearColor(color.r, color.g, color.b, color.a);
    CheckGLError("QVOpenGLRenderer::SetBackgroundColor, glClearColor( r=%f, g=%f , b=%f, a=%f ) "
                 "failed.",
                 static_cast<double>(color.r), static_cast<double>(color.g),
                 static_cast<double>(color.b), static_cast<double>(color.a));
  });
}
