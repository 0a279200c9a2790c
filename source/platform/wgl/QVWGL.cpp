// GDI and WGL over the layer's driver. Handles are small opaque numbers looked up in
// tables, never pointers to our records, so a stale handle is simply not found. A window
// draws into an off-screen surface of its client size, re-made when that size changes;
// SwapBuffers copies it to the window's presented image. A memory DC draws into a surface
// of its bitmap's size: the driver cannot draw into the bitmap's own bytes, so a reader of
// the bitmap copies the picture there itself.
#include "QVWGLTesting.h"
#include "wingdi.h"

#include "detail/QVWGLBackend.h"
#include "detail/QVWGLFont.h"
#include "detail/QVWGLSwitches.h"

#include "QVLogger.h"
#include "QVWGLOpenGL.h"
#include "QVWin32User.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using qvwgl::BackendConfig;
using qvwgl::BackendContext;
using qvwgl::BackendSurface;

namespace {

// One entry of the pixel-format table: the descriptor flags and the driver configuration behind
// them. Its index in the table plus one is the format number callers see.
struct Format {
  DWORD flags;
  BackendConfig config;
};

// A surface the driver renders into, with the size and configuration it was made for.
struct Surface {
  // Nothing frees this on destruction: DropSurface has to run before the record that holds it is
  // erased.
  BackendSurface* surface = nullptr;
  // Changes with every backend surface made: a new surface may take a dropped one's address.
  uint64_t serial = 0;
  int width = 0;
  int height = 0;
  BackendConfig config{0, 0};
};

// Kept per window rather than per DC, so the pixel format, the surface and the last presented
// picture outlast each pair of GetDC and ReleaseDC.
struct WindowRecord {
  int format = 0;
  // DCs given out by GetDC and not yet released; while this is above 0 the record is not dropped.
  int dcCount = 0;
  Surface surface;
  QVWGLPresentedImage presented;
};

struct BitmapRecord {
  int width = 0;
  int height = 0;
  // The bytes CreateDIBSection hands to its caller. They are a separate heap block, so their
  // address stays the same when the record is moved into the table.
  std::unique_ptr<uint8_t[]> bits;
  // The memory DC that holds the bitmap, or null. While set, it blocks DeleteObject and selection
  // into another DC.
  HDC selectedInto = nullptr;
};

// Window DCs and memory DCs share this record, and `memory` tells which fields count. For a window
// DC the format and the surface are found through `hwnd` in the window table.
struct DCRecord {
  bool memory = false;
  HWND hwnd = nullptr;      // window DCs
  int format = 0;           // memory DCs; a window's format belongs to the window
  HBITMAP bitmap = nullptr; // memory DCs: the selected bitmap section
  Surface surface;          // memory DCs
  HGDIOBJ font = nullptr;   // the selected font; null: the stock font
};

// The format is fixed when the context is made, and wglMakeCurrent takes only DCs of that same
// format. The backend context is owned by this record and destroyed by hand, not by a destructor.
struct ContextRecord {
  BackendContext* backend = nullptr;
  int format = 0;
  std::thread::id owner;  // the thread it is current on; default when released
  HDC dc = nullptr;
  HWND hwnd = nullptr;  // the window it draws into while current
};

// The presented-image listener, apart from the state so that setting it never waits for a
// frame being read back.
struct PresentedListener {
  std::mutex mutex;
  QVWGLPresentedImageListener listener;
};

PresentedListener& GetPresentedListener() {
  static PresentedListener presented;
  return presented;
}

// The listener runs while this mutex is held, and the mutex is not recursive, so a listener must
// not set the listener from inside its own call.
void NotifyPresented(HWND hwnd, const QVWGLPresentedImage& image) {
  PresentedListener& presented = GetPresentedListener();
  std::lock_guard<std::mutex> lock(presented.mutex);
  if (presented.listener) {
    presented.listener(hwnd, image);
  }
}

// Everything the calls share, behind one mutex. It is recursive because calls use one another
// while holding it, as wglUseFontOutlinesW does with ShouldFail and wglGetCurrentContext.
struct State {
  std::recursive_mutex mutex;
  // Setting this to false makes the next Formats call ask the driver again and refill the table.
  bool formatsBuilt = false;
  std::vector<Format> formats;
  std::map<HWND, WindowRecord> windows;
  std::map<HDC, DCRecord> dcs;
  std::map<HGDIOBJ, BitmapRecord> bitmaps;
  std::map<HGLRC, ContextRecord> contexts;
  // Shared ownership lets GetGlyphOutlineW and wglUseFontOutlinesW go on using a face after they
  // let go of the lock, even if DeleteObject drops the entry meanwhile.
  std::map<HGDIOBJ, std::shared_ptr<qvwgl::FontFace>> fonts;
  // Starts well above the stock handles 0x1B and 0x1F, so a new handle is not mistaken for one of
  // them.
  uintptr_t nextHandle = 0x20000;
  // Test switches.
  bool noChoosePixelFormatARB = false;
  bool singleBufferedOnly = false;
  std::set<std::string> hiddenProcs;
  // Failures still to come for each function name; ShouldFail counts them down.
  std::map<std::string, int> failures;
};

State& GetState() {
  static State* state = new State;  // never destroyed: threads may end after exit starts
  return *state;
}

// The stock 1×1 bitmap a new memory DC starts with.
const HGDIOBJ kStockBitmap = reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x1B));
// The stock font every DC starts with; it has no glyphs here.
const HGDIOBJ kStockFont = reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x1F));

// What wglMakeCurrent last set on this thread. The context may have left the table since, so it is
// looked up there before use.
thread_local HGLRC tCurrentContext = nullptr;
thread_local HDC tCurrentDC = nullptr;

// The caller holds the lock. One counter serves DCs, bitmaps, contexts and fonts, so they do not
// share numbers: the first handle is 0x20004, the next 0x20008. QVWGLResetForTesting leaves the
// counter alone, so handles from before a reset do not come back.
template <typename Handle>
Handle NewHandle(State& state) {
  state.nextHandle += 4;
  return reinterpret_cast<Handle>(state.nextHandle);
}

// Sets the last error and passes the result through, so a failing call can do both in its return
// statement.
template <typename Result>
Result Fail(DWORD code, Result result) {
  SetLastError(code);
  return result;
}

void LogBackendFailure(const char* call, const std::string& error) {
  gQVLogger.Log("%s: %s", call, error.c_str());
}

// ChoosePixelFormat compares requested flags with these two sets, so asking for PFD_DRAW_TO_BITMAP
// or PFD_SUPPORT_GDI rules out window formats, and asking for PFD_DRAW_TO_WINDOW rules out bitmap
// formats.
constexpr DWORD kWindowFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_SUPPORT_COMPOSITION;
constexpr DWORD kBitmapFlags = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL | PFD_SUPPORT_GDI;

// The caller holds the lock. Single-sampled configurations give a double- and a
// single-buffered window format and a (single-buffered) bitmap format each; multisampled
// ones only double-buffered window formats, which only wglChoosePixelFormatARB picks.
const std::vector<Format>& Formats(State& state) {
  if (state.formatsBuilt) {
    return state.formats;
  }
  std::string error;
  const std::vector<BackendConfig> configs = qvwgl::BackendListConfigs(&error);
  if (configs.empty()) {
    LogBackendFailure("OpenGL driver", error);
  }
  state.formats.clear();
  // Example: configurations A and B without samples and C with 4 samples give A the numbers 1
  // (double), 2 (single) and 3 (bitmap), B 4 to 6, and C 7. The multisampled ones follow in a
  // second loop, so they do not shift the numbers of the others.
  for (const BackendConfig& config : configs) {
    if (config.samples > 0) {
      continue;
    }
    if (!state.singleBufferedOnly) {
      state.formats.push_back({kWindowFlags | PFD_DOUBLEBUFFER, config});
    }
    state.formats.push_back({kWindowFlags, config});
    state.formats.push_back({kBitmapFlags, config});
  }
  for (const BackendConfig& config : configs) {
    if (config.samples > 0 && !state.singleBufferedOnly) {
      state.formats.push_back({kWindowFlags | PFD_DOUBLEBUFFER, config});
    }
  }
  // An empty list counts as built too, so the driver is not asked again until a test call clears
  // this.
  state.formatsBuilt = true;
  return state.formats;
}

// Format numbers count from 1 as in the Win32 API, so 0, negative numbers and numbers past the
// table give null. The pointer goes into the table and holds only until the table is rebuilt.
const Format* FindFormat(State& state, int format) {
  const auto& formats = Formats(state);
  if (format < 1 || static_cast<size_t>(format) > formats.size()) {
    return nullptr;
  }
  return &formats[static_cast<size_t>(format) - 1];
}

// The caller holds the lock. Map entries do not move, so the pointer stays valid until this very
// DC is erased.
DCRecord* FindDC(State& state, HDC hdc) {
  const auto it = state.dcs.find(hdc);
  return it == state.dcs.end() ? nullptr : &it->second;
}

ContextRecord* FindContext(State& state, HGLRC context) {
  const auto it = state.contexts.find(context);
  return it == state.contexts.end() ? nullptr : &it->second;
}

// A result of 0 means that no format has been set yet.
int FormatOfDC(State& state, const DCRecord& dc) {
  if (dc.memory) {
    return dc.format;
  }
  const auto it = state.windows.find(dc.hwnd);
  return it == state.windows.end() ? 0 : it->second.format;
}

// The whole record is reset, not just the pointer, so EnsureSurface cannot match a later request
// against an old size.
void DropSurface(Surface& surface) {
  qvwgl::BackendDestroySurface(surface.surface);
  surface = Surface{};
}

bool SameConfig(const BackendConfig& a, const BackendConfig& b) {
  return a.depthBits == b.depthBits && a.samples == b.samples;
}

// Makes sure the surface matches the size and configuration; a size of 0 means no surface.
bool EnsureSurface(Surface& surface, const BackendConfig& config, int width, int height) {
  // Example: an 800×600 surface asked for again at 800×600 with the same configuration is kept as
  // it is. Asked for at 1024×600, it is dropped and made anew with a new serial.
  if (surface.surface && surface.width == width && surface.height == height &&
      SameConfig(surface.config, config)) {
    return true;
  }
  // The old surface goes before the new one is made, so after a failed attempt the record holds
  // none.
  DropSurface(surface);
  // This counts as success, so a result of true does not promise a surface; SwapBuffers checks the
  // pointer itself.
  if (width <= 0 || height <= 0) {
    return true;
  }
  std::string error;
  surface.surface = qvwgl::BackendCreateSurface(config, width, height, &error);
  if (!surface.surface) {
    LogBackendFailure("create a drawing surface", error);
    return false;
  }
  // The first surface gets serial 1, which leaves 0 for a record without a surface. The counter is
  // shared by all windows and memory DCs.
  static std::atomic<uint64_t> surfacesMade{0};
  surface.serial = ++surfacesMade;
  surface.width = width;
  surface.height = height;
  surface.config = config;
  return true;
}

// On failure the two outputs keep their values.
bool ClientSize(HWND hwnd, int* width, int* height) {
  RECT rect{};
  if (!GetClientRect(hwnd, &rect)) {
    return false;
  }
  *width = rect.right - rect.left;
  *height = rect.bottom - rect.top;
  return true;
}

// The surface the DC draws into, brought up to date; false when it cannot be made.
bool SurfaceOfDC(State& state, DCRecord& dc, const BackendConfig& config, Surface** out) {
  // With only the stock bitmap selected the look-up finds nothing, the size stays 0×0 and no
  // surface is made.
  if (dc.memory) {
    const auto bitmap = state.bitmaps.find(dc.bitmap);
    const int width = bitmap == state.bitmaps.end() ? 0 : bitmap->second.width;
    const int height = bitmap == state.bitmaps.end() ? 0 : bitmap->second.height;
    *out = &dc.surface;
    return EnsureSurface(dc.surface, config, width, height);
  }
  int width = 0;
  int height = 0;
  if (!ClientSize(dc.hwnd, &width, &height)) {
    return false;
  }
  // GetDC made this record and the open DC keeps it from being dropped, so the look-up finds it
  // rather than adding an empty one.
  Surface& surface = state.windows[dc.hwnd].surface;
  *out = &surface;
  return EnsureSurface(surface, config, width, height);
}

// A default thread id means released, so a released context is free for any thread to take.
bool IsCurrentElsewhere(const ContextRecord& context) {
  return context.owner != std::thread::id() && context.owner != std::this_thread::get_id();
}

// Clears the record, the driver's current context and this thread's own values together. The
// record may already be gone, as after a reset on another thread; the other two are cleared even
// then.
void ReleaseCurrentOfThisThread(State& state) {
  if (ContextRecord* previous = FindContext(state, tCurrentContext)) {
    if (previous->owner == std::this_thread::get_id()) {
      previous->owner = std::thread::id();
      previous->dc = nullptr;
      previous->hwnd = nullptr;
    }
  }
  qvwgl::BackendReleaseCurrent();
  tCurrentContext = nullptr;
  tCurrentDC = nullptr;
}

// A window keeps its surface for its life, so that contexts made one after another (one per
// mode change) draw into the same surface: Mesa keeps about 1 MB of every multisampled
// surface that was ever drawn into, even after it is destroyed. Records of windows that are
// gone are dropped here, when nothing draws into them any more.
void DropRecordsOfGoneWindows(State& state) {
  // erase returns the entry after the erased one, so the loop steps forward by hand only over
  // records it keeps.
  for (auto it = state.windows.begin(); it != state.windows.end();) {
    const HWND hwnd = it->first;
    // A context goes on drawing into a window after the DC it was made current with is released,
    // so the DC count alone is not enough to drop the record.
    const bool drawnInto = std::any_of(state.contexts.begin(), state.contexts.end(),
                                       [&](const auto& entry) { return entry.second.hwnd == hwnd; });
    if (it->second.dcCount > 0 || drawnInto || IsWindow(hwnd)) {
      ++it;
      continue;
    }
    DropSurface(it->second.surface);
    it = state.windows.erase(it);
  }
}

// Entry points of extensions the current context does not advertise do not load, as with a
// driver that lacks the extension.
const std::map<std::string, const char*>& ExtensionOfEntryPoint() {
  // Names that are not in this table go to the driver without an extension check.
  static const std::map<std::string, const char*> table = {
      {"glGenBuffersARB", "GL_ARB_vertex_buffer_object"},
      {"glBindBufferARB", "GL_ARB_vertex_buffer_object"},
      {"glBufferDataARB", "GL_ARB_vertex_buffer_object"},
      {"glMapBufferARB", "GL_ARB_vertex_buffer_object"},
      {"glUnmapBufferARB", "GL_ARB_vertex_buffer_object"},
      {"glDeleteBuffersARB", "GL_ARB_vertex_buffer_object"},
      {"glGenFramebuffersEXT", "GL_EXT_framebuffer_object"},
      {"glBindFramebufferEXT", "GL_EXT_framebuffer_object"},
      {"glGenRenderbuffersEXT", "GL_EXT_framebuffer_object"},
      {"glBindRenderbufferEXT", "GL_EXT_framebuffer_object"},
      {"glRenderbufferStorageEXT", "GL_EXT_framebuffer_object"},
      {"glFramebufferRenderbufferEXT", "GL_EXT_framebuffer_object"},
      {"glCheckFramebufferStatusEXT", "GL_EXT_framebuffer_object"},
      {"glDeleteFramebuffersEXT", "GL_EXT_framebuffer_object"},
      {"glDeleteRenderbuffersEXT", "GL_EXT_framebuffer_object"},
      {"glRenderbufferStorageMultisampleEXT", "GL_EXT_framebuffer_multisample"},
      {"glBlitFramebufferEXT", "GL_EXT_framebuffer_blit"},
      {"glActiveTextureARB", "GL_ARB_multitexture"},
      {"glClientActiveTextureARB", "GL_ARB_multitexture"},
  };
  return table;
}

// Needs a context current on this thread, as glGetString does. The list is separated by spaces and
// one name may begin another, so only a hit on a whole word counts.
bool ContextAdvertises(const char* extension) {
  const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!extensions) {
    return false;
  }
  const size_t length = std::strlen(extension);
  for (const char* at = std::strstr(extensions, extension); at;
       at = std::strstr(at + 1, extension)) {
    // Example: looking for GL_EXT_texture in "GL_EXT_texture3D GL_EXT_texture", the hit at 0 is
    // followed by "3" and is passed over; the hit at 17 has a space before it and the end of the
    // text after it.
    const bool starts = at == extensions || at[-1] == ' ';
    const bool ends = at[length] == ' ' || at[length] == 0;
    if (starts && ends) {
      return true;
    }
  }
  return false;
}

// Multisampling is listed only when the format table holds a multisampled format. The answer is
// the same for every DC, so the argument is not looked at.
const char* GetExtensionsStringARB(HDC) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  const auto& formats = Formats(state);
  const bool multisample = std::any_of(formats.begin(), formats.end(),
                                       [](const Format& f) { return f.config.samples > 0; });
  // WGL_ARB_pixel_format is left out in step with wglGetProcAddress, which does not give out
  // wglChoosePixelFormatARB under this switch.
  if (state.noChoosePixelFormatARB) {
    return multisample ? "WGL_ARB_extensions_string WGL_ARB_multisample"
                       : "WGL_ARB_extensions_string";
  }
  return multisample ? "WGL_ARB_extensions_string WGL_ARB_pixel_format WGL_ARB_multisample"
                     : "WGL_ARB_extensions_string WGL_ARB_pixel_format";
}

// What wglChoosePixelFormatARB asks of a format: exact values and minimums.
struct FormatQuery {
  // The defaults fit every format, so an attribute the caller leaves out sets no condition.
  int acceleration = 0;  // 0: any
  int doubleBuffer = -1;  // -1: any
  bool drawToWindow = false;
  bool drawToBitmap = false;
  int colorBits = 0;
  int alphaBits = 0;
  int depthBits = 0;
  int accumBits = 0;
  int sampleBuffers = 0;
  int samples = 0;
};

// The list holds pairs of name and value and ends with a name of 0; a null list sets no
// conditions. An unknown name or a pixel type other than RGBA makes the whole query fail rather
// than being skipped.
bool ParseFormatQuery(const int* attributes, FormatQuery* query) {
  for (const int* at = attributes; at && at[0] != 0; at += 2) {
    const int value = at[1];
    switch (at[0]) {
      case WGL_ACCELERATION_ARB: query->acceleration = value; break;
      // Brought down to 0 or 1 so that Matches can compare it with the format's flag.
      case WGL_DOUBLE_BUFFER_ARB: query->doubleBuffer = value ? 1 : 0; break;
      case WGL_DRAW_TO_WINDOW_ARB: query->drawToWindow = value != 0; break;
      case WGL_DRAW_TO_BITMAP_ARB: query->drawToBitmap = value != 0; break;
      case WGL_SUPPORT_OPENGL_ARB: break;  // every format supports OpenGL
      case WGL_PIXEL_TYPE_ARB:
        if (value != WGL_TYPE_RGBA_ARB) {
          return false;
        }
        break;
      case WGL_COLOR_BITS_ARB: query->colorBits = value; break;
      case WGL_ALPHA_BITS_ARB: query->alphaBits = value; break;
      case WGL_DEPTH_BITS_ARB: query->depthBits = value; break;
      case WGL_ACCUM_BITS_ARB: query->accumBits = value; break;
      case WGL_SAMPLE_BUFFERS_ARB: query->sampleBuffers = value; break;
      case WGL_SAMPLES_ARB: query->samples = value; break;
      default: return false;
    }
  }
  return true;
}

// Drawing targets are tested only if asked for, and bit counts are minimums: a request for 16
// depth bits takes a format with 24, a request for 32 does not. Every format counts as having 24
// color and 8 alpha bits and no accumulation buffer.
bool Matches(const Format& format, const FormatQuery& query) {
  // The driver implements every format itself, so all of them count as fully accelerated.
  const int sampleBuffers = format.config.samples > 0 ? 1 : 0;
  return (query.acceleration == 0 || query.acceleration == WGL_FULL_ACCELERATION_ARB) &&
         (query.doubleBuffer < 0 ||
          query.doubleBuffer == ((format.flags & PFD_DOUBLEBUFFER) ? 1 : 0)) &&
         (!query.drawToWindow || (format.flags & PFD_DRAW_TO_WINDOW)) &&
         (!query.drawToBitmap || (format.flags & PFD_DRAW_TO_BITMAP)) &&
         query.colorBits <= 24 && query.alphaBits <= 8 &&
         query.depthBits <= format.config.depthBits && query.accumBits <= 0 &&
         query.sampleBuffers <= sampleBuffers && query.samples <= format.config.samples;
}

// Callers get this through wglGetProcAddress. Float attributes are accepted only as a null or
// empty list. TRUE with a count of 0 means that the query was valid but no format fits.
BOOL ChoosePixelFormatARB(HDC hdc, const int* intAttributes, const FLOAT* floatAttributes,
                          UINT maxFormats, int* formats, UINT* formatCount) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  FormatQuery query;
  if (!FindDC(state, hdc) || !formats || !formatCount ||
      (floatAttributes && floatAttributes[0] != 0) || !ParseFormatQuery(intAttributes, &query)) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  const auto& table = Formats(state);
  std::vector<int> found;
  for (size_t i = 0; i < table.size(); ++i) {
    if (Matches(table[i], query)) {
      found.push_back(static_cast<int>(i) + 1);
    }
  }
  // The closest first: fewest samples, then least depth above the request.
  std::stable_sort(found.begin(), found.end(), [&](int a, int b) {
    const BackendConfig& ca = table[static_cast<size_t>(a) - 1].config;
    const BackendConfig& cb = table[static_cast<size_t>(b) - 1].config;
    // Example: for 4 samples and 16 depth bits, the candidates (4, 24), (8, 16) and (4, 16) come
    // out as (4, 16), (4, 24), (8, 16). Equal ones keep the order of the table.
    return ca.samples != cb.samples ? ca.samples < cb.samples : ca.depthBits < cb.depthBits;
  });
  // The count reported is the number written, not the number that fit: 5 matches with room for 2
  // report 2.
  const UINT count = std::min<UINT>(maxFormats, static_cast<UINT>(found.size()));
  std::copy(found.begin(), found.begin() + count, formats);
  *formatCount = count;
  return TRUE;
}

}  // namespace

namespace qvwgl {

// Uses up one failure set by QVWGLFailNextCallsForTesting: with a count of 2 the next two calls
// return true and the third returns false. It locks for itself, as some callers ask before they
// take the lock.
bool ShouldFail(const char* function) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  const auto it = state.failures.find(function);
  if (it == state.failures.end() || it->second <= 0) {
    return false;
  }
  --it->second;
  return true;
}

}  // namespace qvwgl

HDC GetDC(HWND hwnd) {
  // ShouldFail stands first, so a requested failure is used up even if the window would be refused
  // anyway. Unlike on Windows, a null window does not give a screen DC.
  if (qvwgl::ShouldFail("GetDC") || !hwnd || !IsWindow(hwnd)) {
    return Fail(ERROR_INVALID_HANDLE, static_cast<HDC>(nullptr));
  }
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  DropRecordsOfGoneWindows(state);
  const HDC hdc = NewHandle<HDC>(state);
  DCRecord dc;
  dc.hwnd = hwnd;
  state.dcs.emplace(hdc, std::move(dc));
  // The first DC of a window adds its record here, with format 0 and no surface.
  ++state.windows[hwnd].dcCount;
  return hdc;
}

// An unknown DC, a memory DC or the wrong window gives 0 and sets no error. The format, the
// surface and the picture stay with the window for its next DC.
int ReleaseDC(HWND hwnd, HDC hdc) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  const DCRecord* dc = FindDC(state, hdc);
  if (!dc || dc->memory || dc->hwnd != hwnd) {
    return 0;
  }
  state.dcs.erase(hdc);
  --state.windows[hwnd].dcCount;
  // The window may be destroyed already, with this DC the last thing that kept its record.
  DropRecordsOfGoneWindows(state);
  return 1;
}

// The given DC is only checked and nothing is taken from it; null is allowed. The new DC has no
// format and no bitmap, so SetPixelFormat has to come before wglCreateContext.
HDC CreateCompatibleDC(HDC hdc) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  if (qvwgl::ShouldFail("CreateCompatibleDC") || (hdc && !FindDC(state, hdc))) {
    return Fail(ERROR_INVALID_HANDLE, static_cast<HDC>(nullptr));
  }
  const HDC memory = NewHandle<HDC>(state);
  DCRecord dc;
  dc.memory = true;
  state.dcs.emplace(memory, std::move(dc));
  return memory;
}

BOOL DeleteDC(HDC hdc) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  DCRecord* dc = FindDC(state, hdc);
  // A window's DC is given back with ReleaseDC, never deleted.
  if (!dc || !dc->memory) {
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  const auto bitmap = state.bitmaps.find(dc->bitmap);
  if (bitmap != state.bitmaps.end()) {
    // The bitmap outlives the DC and can now be deleted or selected elsewhere.
    bitmap->second.selectedInto = nullptr;
  }
  for (auto& entry : state.contexts) {
    if (entry.second.dc == hdc) {
      entry.second.dc = nullptr;
    }
  }
  DropSurface(dc->surface);
  state.dcs.erase(hdc);
  return TRUE;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE section, DWORD) {
  // Cleared before any check, so a failed call leaves the caller with null rather than an old
  // pointer.
  if (bits) {
    *bits = nullptr;
  }
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  if (qvwgl::ShouldFail("CreateDIBSection") || (hdc && !FindDC(state, hdc))) {
    return Fail(ERROR_INVALID_HANDLE, static_cast<HBITMAP>(nullptr));
  }
  // Only what the system uses: 32-bit uncompressed sections in process memory.
  if (!info || !bits || section || usage != DIB_RGB_COLORS ||
      info->bmiHeader.biSize != sizeof(BITMAPINFOHEADER) || info->bmiHeader.biWidth <= 0 ||
      info->bmiHeader.biHeight == 0 || info->bmiHeader.biHeight == std::numeric_limits<LONG>::min() ||
      info->bmiHeader.biPlanes != 1 || info->bmiHeader.biBitCount != 32 ||
      info->bmiHeader.biCompression != BI_RGB) {
    return Fail(ERROR_INVALID_PARAMETER, static_cast<HBITMAP>(nullptr));
  }
  const int width = info->bmiHeader.biWidth;
  // A negative height marks a top-down bitmap; only the size is kept, not the direction. The
  // smallest LONG was refused above because its absolute value does not fit.
  const int height = std::abs(info->bmiHeader.biHeight);
  // Worked out in 64 bits, since 32768 × 32768 × 4 is 4294967296, which would wrap to 0 in 32
  // bits.
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  // Exactly 2 GiB still passes: 16384 × 32768 × 4 is 2147483648.
  if (bytes > (uint64_t{1} << 31)) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<HBITMAP>(nullptr));
  }
  BitmapRecord bitmap;
  bitmap.width = width;
  bitmap.height = height;
  // nothrow turns a lack of memory into an error code instead of an exception, and the empty
  // parentheses clear the bytes, so a new bitmap starts as all zeros.
  bitmap.bits.reset(new (std::nothrow) uint8_t[bytes]());
  if (!bitmap.bits) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY, static_cast<HBITMAP>(nullptr));
  }
  *bits = bitmap.bits.get();
  const HBITMAP handle = NewHandle<HBITMAP>(state);
  state.bitmaps.emplace(handle, std::move(bitmap));
  return handle;
}

// Returns what was selected before, with the stock handle standing for nothing, so that the caller
// can put it back later. Every check comes before the first change, so a refused call leaves the
// DC as it was.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  DCRecord* dc = FindDC(state, hdc);
  if (qvwgl::ShouldFail("SelectObject") || !dc) {
    return Fail(ERROR_INVALID_HANDLE, static_cast<HGDIOBJ>(nullptr));
  }
  // Fonts go into any DC, as many DCs as like.
  if (object == kStockFont || state.fonts.count(object) != 0) {
    const HGDIOBJ previous = dc->font ? dc->font : kStockFont;
    dc->font = object == kStockFont ? nullptr : object;
    return previous;
  }
  if (!dc->memory) {
    return Fail(ERROR_INVALID_HANDLE, static_cast<HGDIOBJ>(nullptr));
  }
  const HGDIOBJ previous = dc->bitmap ? dc->bitmap : kStockBitmap;
  // Selecting the stock bitmap is how a caller takes its own bitmap out again, which DeleteObject
  // requires.
  if (object == kStockBitmap) {
    object = nullptr;
  } else {
    const auto bitmap = state.bitmaps.find(object);
    // A bitmap can be selected into one DC at a time.
    if (bitmap == state.bitmaps.end() ||
        (bitmap->second.selectedInto && bitmap->second.selectedInto != hdc)) {
      return Fail(ERROR_INVALID_PARAMETER, static_cast<HGDIOBJ>(nullptr));
    }
    bitmap->second.selectedInto = hdc;
  }
  // Selecting the bitmap that is already in the DC must not clear the mark that was just set.
  const auto old = state.bitmaps.find(dc->bitmap);
  if (old != state.bitmaps.end() && dc->bitmap != object) {
    old->second.selectedInto = nullptr;
  }
  dc->bitmap = object;
  // The surface follows the bitmap's size at the next wglMakeCurrent.
  DropSurface(dc->surface);
  return previous;
}

// The stock handles are in neither table, so they are refused like unknown ones.
BOOL DeleteObject(HGDIOBJ object) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  if (state.fonts.count(object) != 0) {
    // A font still selected into a DC stays.
    for (const auto& entry : state.dcs) {
      if (entry.second.font == object) {
        return Fail(ERROR_INVALID_HANDLE, FALSE);
      }
    }
    state.fonts.erase(object);
    return TRUE;
  }
  const auto bitmap = state.bitmaps.find(object);
  // A bitmap still selected into a DC stays, so its bits stay valid.
  if (bitmap == state.bitmaps.end() || bitmap->second.selectedInto) {
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  state.bitmaps.erase(bitmap);
  return TRUE;
}

// The format with the lowest score wins. A result of 0 means that nothing fits; the last error is
// set only for bad arguments.
int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* descriptor) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  if (!FindDC(state, hdc) || !descriptor) {
    return Fail(ERROR_INVALID_PARAMETER, 0);
  }
  if (descriptor->iPixelType != PFD_TYPE_RGBA) {
    return 0;
  }
  // These flags must all be present in a format. Double buffering is a preference that the score
  // handles, and other flags are ignored.
  const DWORD required = descriptor->dwFlags & (PFD_DRAW_TO_WINDOW | PFD_DRAW_TO_BITMAP |
                                                PFD_SUPPORT_OPENGL | PFD_SUPPORT_GDI);
  const bool wantDouble = (descriptor->dwFlags & PFD_DOUBLEBUFFER) != 0;
  const int wantDepth = descriptor->cDepthBits;
  const auto& formats = Formats(state);
  int best = 0;
  int bestScore = std::numeric_limits<int>::max();
  for (size_t i = 0; i < formats.size(); ++i) {
    const Format& format = formats[i];
    // Multisampled formats are only reachable through wglChoosePixelFormatARB.
    if (format.config.samples > 0 || (format.flags & required) != required) {
      continue;
    }
    const int depth = format.config.depthBits;
    // Example for 24 bits wanted: a depth of 24 scores 0, 32 scores 8 and 16 scores 508, so too
    // much depth is preferred to too little.
    int score = depth >= wantDepth ? depth - wantDepth : 500 + wantDepth - depth;
    if (((format.flags & PFD_DOUBLEBUFFER) != 0) != wantDouble) {
      // cDepthBits is one byte, so missing depth costs at most 755 and weighs less than the wrong
      // buffering. With double buffering and 24 bits wanted, a double-buffered 16-bit format (508)
      // beats a single-buffered 24-bit one (1000).
      score += 1000;
    }
    // Strictly less, so on a tie the lower format number wins.
    if (score < bestScore) {
      best = static_cast<int>(i) + 1;
      bestScore = score;
    }
  }
  return best;
}

// A null descriptor asks only for the number of formats, and the format argument is then not
// looked at. A call that fills the descriptor returns the same number.
int DescribePixelFormat(HDC hdc, int format, UINT bytes, PIXELFORMATDESCRIPTOR* descriptor) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  if (!FindDC(state, hdc)) {
    return Fail(ERROR_INVALID_HANDLE, 0);
  }
  const int count = static_cast<int>(Formats(state).size());
  if (!descriptor) {
    return count;
  }
  const Format* entry = FindFormat(state, format);
  if (!entry || bytes < sizeof(PIXELFORMATDESCRIPTOR)) {
    return Fail(ERROR_INVALID_PARAMETER, 0);
  }
  PIXELFORMATDESCRIPTOR out{};
  out.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  out.nVersion = 1;
  out.dwFlags = entry->flags;
  out.iPixelType = PFD_TYPE_RGBA;
  // Four channels of 8 bits. The shifts put blue in the lowest byte and alpha in the highest,
  // which on a little-endian machine is the B, G, R, A order that SwapBuffers reads.
  out.cColorBits = 32;
  out.cRedBits = 8;
  out.cRedShift = 16;
  out.cGreenBits = 8;
  out.cGreenShift = 8;
  out.cBlueBits = 8;
  out.cBlueShift = 0;
  out.cAlphaBits = 8;
  out.cAlphaShift = 24;
  out.cDepthBits = static_cast<BYTE>(entry->config.depthBits);
  out.iLayerType = PFD_MAIN_PLANE;
  *descriptor = out;
  return count;
}

// The latest call wins. A context made earlier keeps its own format, so wglMakeCurrent refuses it
// on this DC once the numbers differ.
BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  DCRecord* dc = FindDC(state, hdc);
  if (qvwgl::ShouldFail("SetPixelFormat") || !dc) {
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  const Format* entry = FindFormat(state, format);
  // A memory DC needs a bitmap format; a window DC takes any, as the pixel-format search's
  // hidden window does when it tries bitmap formats.
  if (!entry || (dc->memory && !(entry->flags & PFD_DRAW_TO_BITMAP))) {
    return Fail(ERROR_INVALID_PIXEL_FORMAT, FALSE);
  }
  if (dc->memory) {
    dc->format = format;
  } else {
    // Stored with the window, so all its DCs, including later ones, have this format.
    state.windows[dc->hwnd].format = format;
  }
  return TRUE;
}

// A known DC without a format gives 0 too, but leaves the last error as it was.
int GetPixelFormat(HDC hdc) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  const DCRecord* dc = FindDC(state, hdc);
  return dc ? FormatOfDC(state, *dc) : Fail(ERROR_INVALID_HANDLE, 0);
}

// Works in three steps: reads the finished picture from the window's surface, stores it and tells
// the listener, then gives the context a new surface if the window was resized. The picture thus
// has the size it was drawn at, and the new size counts from the next frame.
BOOL SwapBuffers(HDC hdc) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  DCRecord* dc = FindDC(state, hdc);
  if (qvwgl::ShouldFail("SwapBuffers") || !dc || dc->memory) {
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  // The picture is read through the context that draws into this window on this thread.
  ContextRecord* context = FindContext(state, tCurrentContext);
  // A context that is current on a memory DC has a null window, so it does not match here.
  if (!context || context->hwnd != dc->hwnd) {
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  WindowRecord& window = state.windows[dc->hwnd];
  const Surface& surface = window.surface;
  // A window whose client size was 0 has no surface: nothing is presented, but the size is still
  // checked below.
  if (surface.surface) {
    using BindFramebuffer = void (*)(GLenum, GLuint);
    static const auto bindFramebuffer =
        reinterpret_cast<BindFramebuffer>(qvwgl::BackendGetProcAddress("glBindFramebuffer"));
    using BindBuffer = void (*)(GLenum, GLuint);
    static const auto bindBuffer =
        reinterpret_cast<BindBuffer>(qvwgl::BackendGetProcAddress("glBindBuffer"));
    // The program's own read framebuffer, pack buffer and pack alignment are remembered here and
    // put back after the read, so that a swap leaves these settings as the program made them.
    GLint readFramebuffer = 0;
    GLint packBuffer = 0;
    GLint packAlignment = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // The program may have left a framebuffer object bound; 0 is the window's surface.
    bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer
    // instead of an address in memory.
    bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // An alignment of 8 would pad rows of odd width: 3 pixels are 12 bytes and would take up 16,
    // more than the vector has room for. With 1 no padding is added.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    QVWGLPresentedImage image;
    image.width = surface.width;
    image.height = surface.height;
    image.pixels.resize(static_cast<size_t>(surface.width) * surface.height * 4);
    // The rows arrive bottom first, as OpenGL counts them.
    glReadPixels(0, 0, surface.width, surface.height, GL_BGRA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    bindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    bindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    window.presented = std::move(image);
    // The state lock is still held here, so calls from other threads wait until the listener
    // returns.
    NotifyPresented(dc->hwnd, window.presented);
  }
  // A resized window gets a surface of its new size for the next frame.
  const uint64_t presentedSerial = surface.serial;
  const Format* format = FindFormat(state, context->format);
  Surface* current = nullptr;
  // SurfaceOfDC changes the window's record in place, so `surface` already shows the new state
  // here; that is why the serial was noted before. An equal serial means the surface was kept and
  // is still bound.
  if (format && SurfaceOfDC(state, *dc, format->config, &current) && current->surface &&
      current->serial != presentedSerial) {
    std::string error;
    if (!qvwgl::BackendMakeCurrent(context->backend, current->surface, &error)) {
      LogBackendFailure("SwapBuffers", error);
      return Fail(ERROR_INVALID_HANDLE, FALSE);
    }
  }
  return TRUE;
}

// The context takes only the format from this DC. It can later be made current on any DC with the
// same format number.
HGLRC wglCreateContext(HDC hdc) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  const DCRecord* dc = FindDC(state, hdc);
  if (qvwgl::ShouldFail("wglCreateContext") || !dc) {
    return Fail(ERROR_INVALID_HANDLE, static_cast<HGLRC>(nullptr));
  }
  const int format = FormatOfDC(state, *dc);
  const Format* entry = FindFormat(state, format);
  if (!entry) {
    return Fail(ERROR_INVALID_PIXEL_FORMAT, static_cast<HGLRC>(nullptr));
  }
  std::string error;
  BackendContext* backend = qvwgl::BackendCreateContext(entry->config, &error);
  if (!backend) {
    LogBackendFailure("wglCreateContext", error);
    return Fail(ERROR_INVALID_PIXEL_FORMAT, static_cast<HGLRC>(nullptr));
  }
  const HGLRC context = NewHandle<HGLRC>(state);
  ContextRecord record;
  record.backend = backend;
  record.format = format;
  state.contexts.emplace(context, record);
  return context;
}

// A context that is current on this thread is released first. One that is current on another
// thread is refused with ERROR_BUSY, since that thread may be drawing with it.
BOOL wglDeleteContext(HGLRC context) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  ContextRecord* record = FindContext(state, context);
  if (qvwgl::ShouldFail("wglDeleteContext") || !record) {
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  if (IsCurrentElsewhere(*record)) {
    return Fail(ERROR_BUSY, FALSE);
  }
  if (record->owner == std::this_thread::get_id()) {
    ReleaseCurrentOfThisThread(state);
  }
  // The record lives in the table, so its backend context has to go before the entry is erased.
  qvwgl::BackendDestroyContext(record->backend);
  state.contexts.erase(context);
  return TRUE;
}

BOOL wglMakeCurrent(HDC hdc, HGLRC context) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  if (qvwgl::ShouldFail("wglMakeCurrent")) {
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  // A null context releases whatever this thread has; the DC is not looked at.
  if (!context) {
    ReleaseCurrentOfThisThread(state);
    return TRUE;
  }
  ContextRecord* record = FindContext(state, context);
  DCRecord* dc = FindDC(state, hdc);
  if (!record || !dc) {
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  if (IsCurrentElsewhere(*record)) {
    return Fail(ERROR_BUSY, FALSE);
  }
  // The format numbers themselves have to be equal; two formats with the same driver configuration
  // but different buffering do not pass.
  if (FormatOfDC(state, *dc) != record->format) {
    return Fail(ERROR_INVALID_PIXEL_FORMAT, FALSE);
  }
  const Format* format = FindFormat(state, record->format);
  Surface* surface = nullptr;
  if (!format) {
    return Fail(ERROR_INVALID_PIXEL_FORMAT, FALSE);
  }
  // Here the surface is made for the first time, or brought to the present size of the window or
  // bitmap.
  if (!SurfaceOfDC(state, *dc, format->config, &surface)) {
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  // The refusals above return before this point, so they leave this thread's context on record. If
  // the driver fails below, the thread has none on record.
  ReleaseCurrentOfThisThread(state);
  std::string error;
  if (!qvwgl::BackendMakeCurrent(record->backend, surface->surface, &error)) {
    LogBackendFailure("wglMakeCurrent", error);
    return Fail(ERROR_INVALID_HANDLE, FALSE);
  }
  record->owner = std::this_thread::get_id();
  record->dc = hdc;
  // Naming the window makes DropRecordsOfGoneWindows keep its surface while this context is
  // current. A memory DC names no window.
  record->hwnd = dc->memory ? nullptr : dc->hwnd;
  tCurrentContext = context;
  tCurrentDC = hdc;
  return TRUE;
}

// A thread's own value can outlive its context, as when another thread runs QVWGLResetForTesting,
// so both the table and the owner are checked.
HGLRC wglGetCurrentContext() {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  const ContextRecord* record = FindContext(state, tCurrentContext);
  return record && record->owner == std::this_thread::get_id() ? tCurrentContext : nullptr;
}

// Asks for the context first, so a DC left over from a context that is gone is not reported.
HDC wglGetCurrentDC() { return wglGetCurrentContext() ? tCurrentDC : nullptr; }

// The order of the checks decides: hidden names are refused first, then come the two wgl functions
// made here, then every other wgl name is refused. The rest goes to the driver, unless the name
// belongs to an extension the context does not advertise.
PROC wglGetProcAddress(const char* name) {
  // As on Windows, nothing loads without a current context.
  if (!name || !wglGetCurrentContext()) {
    return nullptr;
  }
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  const std::string text(name);
  if (state.hiddenProcs.count(text)) {
    return nullptr;
  }
  if (text == "wglChoosePixelFormatARB") {
    return state.noChoosePixelFormatARB ? nullptr
                                        : reinterpret_cast<PROC>(&ChoosePixelFormatARB);
  }
  if (text == "wglGetExtensionsStringARB") {
    return reinterpret_cast<PROC>(&GetExtensionsStringARB);
  }
  // Searching backwards from position 0 can only match at the start of the name.
  if (text.rfind("wgl", 0) == 0) {
    return nullptr;
  }
  const auto& extensions = ExtensionOfEntryPoint();
  const auto extension = extensions.find(text);
  if (extension != extensions.end() && !ContextAdvertises(extension->second)) {
    return nullptr;
  }
  return reinterpret_cast<PROC>(qvwgl::BackendGetProcAddress(name));
}

void QVWGLSetNoChoosePixelFormatARBForTesting(bool enabled) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  state.noChoosePixelFormatARB = enabled;
}

void QVWGLSetSingleBufferedOnlyForTesting(bool enabled) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  state.singleBufferedOnly = enabled;
  // The table is rebuilt at the next use with other entries, so format numbers from before the
  // switch may then name other formats.
  state.formatsBuilt = false;
}

void QVWGLHideProcAddressForTesting(const std::string& name) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  state.hiddenProcs.insert(name);
}

// Replaces a count that is left over rather than adding to it; 0 cancels it. The name must be
// spelled as the function passes it to ShouldFail.
void QVWGLFailNextCallsForTesting(const std::string& function, int count) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  state.failures[function] = count;
}

// Gives a copy that later swaps do not change. It is empty for an unknown window and for one that
// has not presented yet.
QVWGLPresentedImage QVWGLPresentedImageForTesting(HWND hwnd) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  const auto it = state.windows.find(hwnd);
  return it == state.windows.end() ? QVWGLPresentedImage{} : it->second.presented;
}

int QVWGLContextCountForTesting() {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  return static_cast<int>(state.contexts.size());
}

// An empty function turns the notices off. This waits for a listener call in progress, so once it
// returns the old listener is no longer running.
void QVWGLSetPresentedImageListener(QVWGLPresentedImageListener listener) {
  PresentedListener& presented = GetPresentedListener();
  std::lock_guard<std::mutex> lock(presented.mutex);
  presented.listener = std::move(listener);
}

// Returns everything to its starting state except the handle counter and the surface serials, so
// old handles stay unknown. Contexts go before the surfaces they draw into.
void QVWGLResetForTesting() {
  QVWGLSetPresentedImageListener({});
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  ReleaseCurrentOfThisThread(state);
  for (auto& entry : state.contexts) {
    // A context in use on another thread is not destroyed under that thread; only its record goes.
    if (!IsCurrentElsewhere(entry.second)) {
      qvwgl::BackendDestroyContext(entry.second.backend);
    }
  }
  state.contexts.clear();
  // Surfaces are not freed by clearing the tables, so they are dropped one by one first.
  for (auto& entry : state.dcs) {
    DropSurface(entry.second.surface);
  }
  for (auto& entry : state.windows) {
    DropSurface(entry.second.surface);
  }
  state.dcs.clear();
  state.windows.clear();
  state.bitmaps.clear();
  state.fonts.clear();
  state.noChoosePixelFormatARB = false;
  state.singleBufferedOnly = false;
  state.hiddenProcs.clear();
  state.failures.clear();
  state.formatsBuilt = false;
  SetLastError(0);
}

namespace {

// The DC's selected font; null (with the error set) for an unknown DC or the stock font.
std::shared_ptr<qvwgl::FontFace> SelectedFont(State& state, HDC hdc) {
  const DCRecord* dc = FindDC(state, hdc);
  if (!dc) {
    return Fail(ERROR_INVALID_HANDLE, std::shared_ptr<qvwgl::FontFace>());
  }
  // With the stock font dc->font is null, which is not a key of the table, so it ends in the error
  // below.
  const auto font = state.fonts.find(dc->font);
  if (font == state.fonts.end()) {
    return Fail(ERROR_INVALID_PARAMETER, std::shared_ptr<qvwgl::FontFace>());
  }
  return font->second;
}

}  // namespace

// The face is opened before the lock is taken, so other calls do not wait for it. Only the height,
// the weight, the italic flag and the face name have an effect.
HFONT CreateFontW(int height, int, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD,
                  DWORD, DWORD, DWORD, DWORD, LPCWSTR faceName) {
  if (qvwgl::ShouldFail("CreateFontW")) {
    return Fail(ERROR_INVALID_PARAMETER, static_cast<HFONT>(nullptr));
  }
  // Example: a height of -20 gives 20 pixels per em. A height of 24 is that of a cell and gives 24
  // / 1.2 + 0.5 = 20.5, cut to 20. A height of 0 keeps 16.
  int pixelsPerEm = 16;
  if (height < 0) {
    pixelsPerEm = -height;
  } else if (height > 0) {
    // A cell is about 1.2 em in the common faces.
    pixelsPerEm = std::max(1, static_cast<int>(height / 1.2 + 0.5));
  }
  const std::string family = faceName ? QVString(faceName).GetUTF8String() : std::string();
  std::string error;
  std::shared_ptr<qvwgl::FontFace> face =
      qvwgl::FontOpen(family, pixelsPerEm, weight >= FW_BOLD, italic != 0, &error);
  if (!face) {
    LogBackendFailure("CreateFontW", error);
    return Fail(ERROR_INVALID_PARAMETER, static_cast<HFONT>(nullptr));
  }
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  const HFONT handle = NewHandle<HFONT>(state);
  state.fonts.emplace(handle, std::move(face));
  return handle;
}

// Answers only GGO_METRICS with the identity matrix, so the buffer and its size are not needed.
// Success is 0 here and failure is GDI_ERROR.
DWORD GetGlyphOutlineW(HDC hdc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD,
                       void*, const MAT2* matrix) {
  std::shared_ptr<qvwgl::FontFace> face;
  {
    // The lock covers only the look-up; the shared pointer keeps the face alive while it is
    // measured without the lock.
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (qvwgl::ShouldFail("GetGlyphOutlineW")) {
      return Fail(ERROR_INVALID_PARAMETER, GDI_ERROR);
    }
    face = SelectedFont(state, hdc);
  }
  // The matrix holds fixed-point numbers, each a whole part and a fraction, so both parts are
  // compared: 1 and 0 on the diagonal, 0 and 0 beside it.
  const bool identity = matrix && matrix->eM11.value == 1 && matrix->eM11.fract == 0 &&
                        matrix->eM22.value == 1 && matrix->eM22.fract == 0 &&
                        matrix->eM12.value == 0 && matrix->eM12.fract == 0 &&
                        matrix->eM21.value == 0 && matrix->eM21.fract == 0;
  if (!face || format != GGO_METRICS || !metrics || !identity) {
    return Fail(ERROR_INVALID_PARAMETER, GDI_ERROR);
  }
  qvwgl::GlyphPixelMetrics pixels;
  std::string error;
  if (!qvwgl::FontPixelMetrics(*face, character, &pixels, &error)) {
    LogBackendFailure("GetGlyphOutlineW", error);
    return Fail(ERROR_INVALID_PARAMETER, GDI_ERROR);
  }
  metrics->gmBlackBoxX = pixels.blackBoxX;
  metrics->gmBlackBoxY = pixels.blackBoxY;
  metrics->gmptGlyphOrigin = POINT{pixels.originX, pixels.originY};
  metrics->gmCellIncX = static_cast<short>(pixels.cellIncX);
  metrics->gmCellIncY = static_cast<short>(pixels.cellIncY);
  return 0;
}

// The display lists go into the context that is current on this thread, so there must be one. The
// DC only supplies the font and need not be the one the context draws into.
BOOL wglUseFontOutlinesW(HDC hdc, DWORD first, DWORD count, DWORD listBase, FLOAT,
                         FLOAT extrusion, int format, GLYPHMETRICSFLOAT* metrics) {
  std::shared_ptr<qvwgl::FontFace> face;
  {
    State& state = GetState();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (qvwgl::ShouldFail("wglUseFontOutlinesW") || !wglGetCurrentContext()) {
      return Fail(ERROR_INVALID_HANDLE, FALSE);
    }
    face = SelectedFont(state, hdc);
  }
  // Only flat, filled glyphs are made.
  if (!face || format != WGL_FONT_POLYGONS || extrusion != 0.0f || count == 0) {
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  // Filled even if the caller wants no metrics, since FontBuildOutlineLists gets the array in
  // either case.
  std::vector<qvwgl::GlyphEmMetrics> em(count);
  std::string error;
  if (!qvwgl::FontBuildOutlineLists(*face, first, count, listBase, em.data(), &error)) {
    LogBackendFailure("wglUseFontOutlinesW", error);
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  // A null array skips the loop. It is written only after the lists were made, so a failed call
  // leaves the caller's array as it was.
  for (DWORD i = 0; metrics && i < count; ++i) {
    metrics[i] = GLYPHMETRICSFLOAT{em[i].blackBoxX, em[i].blackBoxY,
                                   POINTFLOAT{em[i].originX, em[i].originY}, em[i].cellIncX,
                                   em[i].cellIncY};
  }
  return TRUE;
}

// Gives an empty text for a handle that is not in the table, the stock font included.
std::string QVWGLFontFamilyForTesting(HGDIOBJ font) {
  State& state = GetState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  const auto found = state.fonts.find(font);
  return found == state.fonts.end() ? std::string() : qvwgl::FontFamilyName(*found->second);
}
