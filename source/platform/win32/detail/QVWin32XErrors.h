// The X error trap shared by the layer's Xlib files (only they include this header: Xlib's
// macros would clash with the layer's names). Xlib's default error handler ends the
// process, and a request on a window that has gone, or for a key another client holds,
// answers an error. The handler is process-wide, so a trap puts its own in place for one
// stretch of requests at a time, across all the layer's connections, and puts the previous
// one back.
#pragma once

#include <X11/Xlib.h>

#include <mutex>

namespace qvwin32 {

class XErrorTrap {
 public:
  XErrorTrap();
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Whether any request answered an error since the trap was set or last cleared; the
  // requests must have reached the server first (XSync).
  bool Failed() const;
  // The first error's code (BadAccess, BadWindow, ...); 0 when none came.
  unsigned char FirstErrorCode() const;
  void Clear();

 private:
  std::lock_guard<std::mutex> m_lock;
  XErrorHandler m_previous = nullptr;
};

}  // namespace qvwin32
