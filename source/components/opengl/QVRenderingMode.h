// What an OpenGL engine draws into: nothing, the window, or an off-screen target whose
// frames are read back.
#pragma once

#include <cstdint>

enum QVRenderingMode : int32_t {
  kNullRenderingMode = 0,
  kScreenRenderingMode = 1,
  kOffScreenRenderingMode = 2,
};
