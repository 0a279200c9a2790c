// The OpenGL error check that follows every OpenGL call of the library, and the one way the
// library's operations turn any failure into "kQVTNOpenGLError".
#pragma once

#include "QVOpenGLFrameworkExport.h"

#include "QVTNException.h"

#include <atomic>

// On while the renderer's settings ask for error checks; then one glGetError follows every
// OpenGL call.
QVOPENGLFRAMEWORK_EXPORT extern std::atomic<bool> gQVOpenGLErrorCheck;

// The shortcuts that leave every picture as it is: 3-byte pictures are widened to 4 bytes
// before the upload, which the driver then copies without converting. On unless the
// environment variable "TENAREC_GL_FAST_PATHS" is "off" when the library loads; tests turn
// it off and on.
QVOPENGLFRAMEWORK_EXPORT extern std::atomic<bool> gQVOpenGLFastPaths;

// With the check on and an OpenGL error pending: logs the message and the error code and
// raises "kQVTNOpenGLError".
QVOPENGLFRAMEWORK_EXPORT void CheckGLError(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// Logs the reason (printf-style) and raises "kQVErrorInternal", which the operation's guard
// turns into "kQVTNOpenGLError".
[[noreturn]] void QVOpenGLFail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs one public operation: whatever it raises leaves as "kQVTNOpenGLError" with the
// operation's own file and line.
template <typename Operation>
auto QVOpenGLGuard(const char* file, int line, Operation&& operation) -> decltype(operation()) {
  try {
    return operation();
  } catch (...) {
    throw QVTNException("kQVTNOpenGLError", file, line);
  }
}

// A matrix pushed on the current matrix stack and popped on every path, so a failed draw
// cannot fill the stack frame after frame. `Pop` is the normal end, with its error check.
class QVOpenGLPushedMatrix {
 public:
  // `pushText` and `popText` are the error check's messages.
  explicit QVOpenGLPushedMatrix(const char* pushText);
  ~QVOpenGLPushedMatrix();
  QVOpenGLPushedMatrix(const QVOpenGLPushedMatrix&) = delete;
  QVOpenGLPushedMatrix& operator=(const QVOpenGLPushedMatrix&) = delete;
  void Pop(const char* popText);

 private:
  bool m_pushed = false;
};

#define QV_OPENGL_GUARD(...) QVOpenGLGuard(__FILE__, __LINE__, [&]() __VA_ARGS__)
