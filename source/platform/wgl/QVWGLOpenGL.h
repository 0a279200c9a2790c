// The OpenGL and GLU headers as the OpenGL library includes them, with the extension
// tokens and entry-point types it loads through wglGetProcAddress.
#pragma once

#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
