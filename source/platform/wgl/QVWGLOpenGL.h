// The OpenGL and GLU headers as the OpenGL library includes them, with the extension
// tokens and entry-point types it loads through wglGetProcAddress.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
