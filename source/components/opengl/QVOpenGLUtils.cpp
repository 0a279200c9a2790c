/*
 * Reports OpenGL errors and internal failures as logged exceptions, and keeps the matrix stack
 * balanced when one is raised. The two switches are atomics, so they can be flipped while other
 * threads read them.
 */
#include "QVOpenGLUtils.h"

#include "QVLogger.h"
#include "QVWGLOpenGL.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

std::atomic<bool> gQVOpenGLErrorCheck{false};

namespace {

bool FastPathsFromEnvironment() {
  const char* value = std::getenv("TENAREC_GL_FAST_PATHS");
  return value == nullptr || std::strcmp(value, "off") != 0;
}

std::string FormatV(const char* format, va_list args) {
  va_list copy;
  // Measuring consumes an argument list, so the first pass works on a copy and leaves the original
  // for the real formatting.
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) {
    return std::string();
  }
  // The extra byte takes the terminator vsnprintf writes; the resize below drops it.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

std::atomic<bool> gQVOpenGLFastPaths{FastPathsFromEnvironment()};

void CheckGLError(const char* format, ...) {
  if (!gQVOpenGLErrorCheck.load(std::memory_order_relaxed)) {
    return;
  }
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) {
    return;
  }
  if (gQVLogger.IsLogEnabled()) {
    va_list args;
    va_start(args, format);
    const std::string message = FormatV(format, args);
    va_end(args);
    gQVLogger.Log("%s", message.c_str());
    gQVLogger.Log("CHECK_GL_ERROR, errorCode = %d", static_cast<int>(error));
  }
  QVTN_THROW("kQVTNOpenGLError");
}

void QVOpenGLFail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  gQVLogger.LogV(format, args);
  va_end(args);
  QVTN_THROW("kQVErrorInternal");
}

QVOpenGLPushedMatrix::QVOpenGLPushedMatrix(const char* pushText) {
  glPushMatrix();
  CheckGLError("%s", pushText);
  m_pushed = true;
}

QVOpenGLPushedMatrix::~QVOpenGLPushedMatrix() {
  if (m_pushed) {
    glPopMatrix();
  }
}

void QVOpenGLPushedMatrix::Pop(const char* popText) {
  // Cleared before the check, which may raise; otherwise the destructor would pop a second matrix
  // that belongs to someone else.
  m_pushed = false;
  glPopMatrix();
  CheckGLError("%s", popText);
}
