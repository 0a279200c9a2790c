// The X display's active window, titles and screen size over Xlib. Only the layer's *_x11.cpp
// files see Xlib: its macros (None, Bool, Status, True) would clash with the layer's names.
#include "detail/QVWin32Display.h"

#include "detail/QVWin32Text.h"
#include "detail/QVWin32XErrors.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qvwin32 {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHolder = std::unique_ptr<Display, DisplayCloser>;

struct XFreer {
  void operator()(unsigned char* data) const { XFree(data); }
};

class Query {
 public:
  Query() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
      return;
    }
    m_display.reset(XOpenDisplay(name));
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Display* display() const { return m_display.get(); }

  // The bytes of a window's property of the given type (AnyPropertyType for any), with the
  // type found; false when the window or the property is missing.
  bool ReadProperty(Window window, const char* property, Atom type, int format,
                    std::string* bytes, Atom* foundType) {
    const Atom name = XInternAtom(display(), property, True);
    if (name == None) {
      return false;
    }
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    // The length is in 32-bit units: up to 256 KB, far more than any title.
    const int status = XGetWindowProperty(display(), window, name, 0, 65536, False, type,
                                          &actualType, &actualFormat, &count, &remaining, &raw);
    const std::unique_ptr<unsigned char, XFreer> data(raw);
    if (status != Success || m_trap.Failed() || !data || actualType == None ||
        actualFormat != format) {
      return false;
    }
    // Format 32 comes back as an array of long, whatever the width of long.
    const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    bytes->assign(reinterpret_cast<const char*>(data.get()), count * unit);
    *foundType = actualType;
    return true;
  }

 private:
  // The display closes first, which lets every error of ours arrive while the trap is set.
  XErrorTrap m_trap;
  DisplayHolder m_display;
};

}  // namespace

namespace {

std::mutex gTrapMutex;
unsigned char gFirstErrorCode = 0;
bool gRequestFailed = false;

int NoteError(Display*, XErrorEvent* error) {
  if (!gRequestFailed) {
    gFirstErrorCode = error->error_code;
  }
  gRequestFailed = true;
  return 0;
}

}  // namespace

XErrorTrap::XErrorTrap() : m_lock(gTrapMutex) {
  Clear();
  m_previous = XSetErrorHandler(NoteError);
}

XErrorTrap::~XErrorTrap() { XSetErrorHandler(m_previous); }

bool XErrorTrap::Failed() const { return gRequestFailed; }

unsigned char XErrorTrap::FirstErrorCode() const { return gFirstErrorCode; }

void XErrorTrap::Clear() {
  gRequestFailed = false;
  gFirstErrorCode = 0;
}

bool GetDisplayActiveWindow(uint64_t* windowId) {
  Query query;
  if (!query.display()) {
    return false;
  }
  std::string bytes;
  Atom type = None;
  if (!query.ReadProperty(DefaultRootWindow(query.display()), "_NET_ACTIVE_WINDOW", XA_WINDOW,
                          32, &bytes, &type) ||
      bytes.size() < sizeof(long)) {
    return false;
  }
  unsigned long window = None;
  std::memcpy(&window, bytes.data(), sizeof(window));
  if (window == None) {
    return false;
  }
  *windowId = window;
  return true;
}

bool GetDisplayWindowTitle(uint64_t windowId, std::u16string* title) {
  Query query;
  if (!query.display()) {
    return false;
  }
  const auto window = static_cast<Window>(windowId);
  std::string bytes;
  Atom type = None;
  const Atom utf8 = XInternAtom(query.display(), "UTF8_STRING", False);
  if (query.ReadProperty(window, "_NET_WM_NAME", utf8, 8, &bytes, &type)) {
    *title = FromUTF8(bytes);
    return true;
  }
  if (!query.ReadProperty(window, "WM_NAME", AnyPropertyType, 8, &bytes, &type)) {
    return false;
  }
  if (type == utf8) {
    *title = FromUTF8(bytes);
    return true;
  }
  // STRING is Latin-1; compound text is read the same way, which holds for its plain part.
  title->clear();
  for (const char c : bytes) {
    title->push_back(static_cast<unsigned char>(c));
  }
  return true;
}

bool GetDisplayScreenMode(int* width, int* height, int* bitsPerPixel) {
  Query query;
  Display* display = query.display();
  if (!display) {
    return false;
  }
  const int screen = DefaultScreen(display);
  *width = DisplayWidth(display, screen);
  *height = DisplayHeight(display, screen);
  const int depth = DefaultDepth(display, screen);
  // A depth of 24 is stored in 32-bit pixels; the pixmap format says so.
  *bitsPerPixel = depth;
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  for (int i = 0; formats && i < count; ++i) {
    if (formats[i].depth == depth) {
      *bitsPerPixel = formats[i].bits_per_pixel;
    }
  }
  if (formats) {
    XFree(formats);
  }
  return true;
}

}  // namespace qvwin32
