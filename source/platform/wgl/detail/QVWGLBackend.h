// The one OpenGL driver under the WGL layer, in plain C++ types so that neither the
// Windows layer's headers nor EGL's meet in one translation unit. Every call may come from
// any thread; a context is current on at most one thread, as EGL requires.
#pragma once

#include <string>
#include <vector>

namespace qvwgl {

// A frame-buffer configuration the driver can render into off screen: 8-bit RGBA with
// this depth and sample count.
struct BackendConfig {
  int depthBits;
  int samples;
};

struct BackendContext;
struct BackendSurface;

// Every distinct RGBA8 configuration that has off-screen surfaces, sorted by samples, then
// depth. Empty when the driver cannot start; `error` then says why.
std::vector<BackendConfig> BackendListConfigs(std::string* error);

// Null on failure, with the driver's reason in `error`.
BackendContext* BackendCreateContext(const BackendConfig& config, std::string* error);
void BackendDestroyContext(BackendContext* context);
BackendSurface* BackendCreateSurface(const BackendConfig& config, int width, int height,
                                     std::string* error);
void BackendDestroySurface(BackendSurface* surface);

// Binds the context to the surface (null: no surface at all) on the calling thread.
bool BackendMakeCurrent(BackendContext* context, BackendSurface* surface, std::string* error);
void BackendReleaseCurrent();

void* BackendGetProcAddress(const char* name);

}  // namespace qvwgl
