// The WGL layer's driver: Mesa through EGL's surfaceless platform, so that contexts need no
// display server. Window and bitmap surfaces are EGL pixel buffers.
#include "detail/QVWGLBackend.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace qvwgl {

// A heap wrapper that BackendCreateContext allocates and the caller owns until
// BackendDestroyContext.
struct BackendContext {
  EGLContext context;
  EGLConfig config;
};

struct BackendSurface {
  EGLSurface surface;
};

namespace {

struct Display {
  EGLDisplay display = EGL_NO_DISPLAY;
  std::string error;
};

// Reading the error also resets it in EGL, and it is kept per thread. This must therefore run
// right after the failing call, on the same thread and only once. Text beyond 95 characters is
// cut.
std::string EGLErrorText(const char* call) {
  char text[96];
  std::snprintf(text, sizeof(text), "%s failed with EGL error 0x%04X", call,
                static_cast<unsigned>(eglGetError()));
  return text;
}

// Opened once per process and kept: Mesa's driver state outlives every context, and
// terminating the display while another thread still holds a context is not safe.
const Display& GetDisplay() {
  static Display display;
  static std::once_flag once;
  // An early return still counts as done, so a failed opening is not retried: later callers get
  // EGL_NO_DISPLAY and the same stored error.
  std::call_once(once, [] {
    const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
      display.error = "eglGetPlatformDisplayEXT is missing";
      return;
    }
    EGLDisplay candidate =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (candidate == EGL_NO_DISPLAY) {
      display.error = EGLErrorText("eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA)");
      return;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(candidate, &major, &minor)) {
      display.error = EGLErrorText("eglInitialize");
      return;
    }
    // Stored only after eglInitialize succeeds, so a value other than EGL_NO_DISPLAY tells callers
    // that the display is ready for use.
    display.display = candidate;
  });
  return display;
}

EGLint Attribute(EGLDisplay display, EGLConfig config, EGLint name) {
  // A failed query leaves 0, which IsUsable rejects for colour sizes and bit masks.
  EGLint value = 0;
  eglGetConfigAttrib(display, config, name, &value);
  return value;
}

// Colour sizes must be exactly 8, so a 10-bit configuration is turned down as well. The last two
// attributes are bit masks, hence the test with & instead of ==.
bool IsUsable(EGLDisplay display, EGLConfig config) {
  return Attribute(display, config, EGL_RED_SIZE) == 8 &&
         Attribute(display, config, EGL_GREEN_SIZE) == 8 &&
         Attribute(display, config, EGL_BLUE_SIZE) == 8 &&
         Attribute(display, config, EGL_ALPHA_SIZE) == 8 &&
         (Attribute(display, config, EGL_SURFACE_TYPE) & EGL_PBUFFER_BIT) &&
         (Attribute(display, config, EGL_RENDERABLE_TYPE) & EGL_OPENGL_BIT);
}

std::vector<EGLConfig> AllConfigs(EGLDisplay display) {
  EGLint count = 0;
  // The first call only asks for the count and the second fills the array. If the query fails,
  // count stays 0 and the list is empty.
  eglGetConfigs(display, nullptr, 0, &count);
  std::vector<EGLConfig> configs(static_cast<size_t>(std::max(count, 0)));
  eglGetConfigs(display, configs.data(), count, &count);
  configs.resize(static_cast<size_t>(std::max(count, 0)));
  return configs;
}

// Depth and samples must match exactly: a request for depth 24 with 4 samples passes over depth 32
// with 4 samples. Contexts and surfaces both get their configuration here, so equal requests lead
// to compatible ones, which eglMakeCurrent requires. On failure *found is left alone.
bool FindConfig(const BackendConfig& wanted, EGLConfig* found, std::string* error) {
  const Display& display = GetDisplay();
  if (display.display == EGL_NO_DISPLAY) {
    *error = display.error;
    return false;
  }
  for (EGLConfig config : AllConfigs(display.display)) {
    if (IsUsable(display.display, config) &&
        Attribute(display.display, config, EGL_DEPTH_SIZE) == wanted.depthBits &&
        Attribute(display.display, config, EGL_SAMPLES) == wanted.samples) {
      *found = config;
      return true;
    }
  }
  *error = "no EGL configuration with depth " + std::to_string(wanted.depthBits) + " and " +
           std::to_string(wanted.samples) + " samples";
  return false;
}

}  // namespace

std::vector<BackendConfig> BackendListConfigs(std::string* error) {
  const Display& display = GetDisplay();
  if (display.display == EGL_NO_DISPLAY) {
    *error = display.error;
    return {};
  }
  std::vector<BackendConfig> configs;
  for (EGLConfig config : AllConfigs(display.display)) {
    if (!IsUsable(display.display, config)) {
      continue;
    }
    const BackendConfig entry{Attribute(display.display, config, EGL_DEPTH_SIZE),
                              Attribute(display.display, config, EGL_SAMPLES)};
    // Configurations that differ only in other attributes, such as stencil size, collapse into one
    // entry, because BackendConfig cannot tell them apart.
    const bool known = std::any_of(configs.begin(), configs.end(), [&](const BackendConfig& c) {
      return c.depthBits == entry.depthBits && c.samples == entry.samples;
    });
    if (!known) {
      configs.push_back(entry);
    }
  }
  // Fewer samples come first, then smaller depth: (depth 24, samples 4), (24, 0), (16, 0) becomes
  // (16, 0), (24, 0), (24, 4).
  std::sort(configs.begin(), configs.end(), [](const BackendConfig& a, const BackendConfig& b) {
    return a.samples != b.samples ? a.samples < b.samples : a.depthBits < b.depthBits;
  });
  return configs;
}

BackendContext* BackendCreateContext(const BackendConfig& wanted, std::string* error) {
  EGLConfig config = nullptr;
  if (!FindConfig(wanted, &config, error)) {
    return nullptr;
  }
  // The system draws with OpenGL 1.x, which only a compatibility profile keeps.
  const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  // eglCreateContext makes a context for the API bound on this thread, and EGL's default is OpenGL
  // ES.
  eglBindAPI(EGL_OPENGL_API);
  // EGL_NO_CONTEXT as the share argument means display lists and textures are not shared with
  // other contexts.
  EGLContext context =
      eglCreateContext(GetDisplay().display, config, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    *error = EGLErrorText("eglCreateContext");
    return nullptr;
  }
  return new BackendContext{context, config};
}

void BackendDestroyContext(BackendContext* context) {
  if (!context) {
    return;
  }
  eglDestroyContext(GetDisplay().display, context->context);
  delete context;
}

BackendSurface* BackendCreateSurface(const BackendConfig& wanted, int width, int height,
                                     std::string* error) {
  EGLConfig config = nullptr;
  if (!FindConfig(wanted, &config, error)) {
    return nullptr;
  }
  const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  // A pixel buffer's size is fixed at creation, so a different size takes a new surface.
  EGLSurface surface = eglCreatePbufferSurface(GetDisplay().display, config, attributes);
  if (surface == EGL_NO_SURFACE) {
    *error = EGLErrorText("eglCreatePbufferSurface");
    return nullptr;
  }
  return new BackendSurface{surface};
}

void BackendDestroySurface(BackendSurface* surface) {
  if (!surface) {
    return;
  }
  // EGL defers the destruction while the surface is still bound somewhere.
  eglDestroySurface(GetDisplay().display, surface->surface);
  // The wrapper goes at once even if EGL defers its part, so the pointer must not be used again.
  delete surface;
}

// The context must not be null, but the surface may be: the context is then bound without a
// drawable, which works only where EGL supports surfaceless contexts.
bool BackendMakeCurrent(BackendContext* context, BackendSurface* surface, std::string* error) {
  // The client API is a per-thread choice in EGL.
  eglBindAPI(EGL_OPENGL_API);
  EGLSurface drawable = surface ? surface->surface : EGL_NO_SURFACE;
  if (!eglMakeCurrent(GetDisplay().display, drawable, drawable, context->context)) {
    *error = EGLErrorText("eglMakeCurrent");
    return false;
  }
  return true;
}

void BackendReleaseCurrent() {
  const Display& display = GetDisplay();
  // Without a display no context can have been created, so there is nothing to release.
  if (display.display == EGL_NO_DISPLAY) {
    return;
  }
  // The release applies to the API bound on this thread, so OpenGL must be selected first.
  eglBindAPI(EGL_OPENGL_API);
  eglMakeCurrent(display.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// A non-null result does not prove that the function is supported, since EGL may return a pointer
// for an unknown name.
void* BackendGetProcAddress(const char* name) {
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

}  // namespace qvwgl
