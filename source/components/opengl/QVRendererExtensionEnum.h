// The renderer's capability bits, kept in one 32-bit word by the extensions manager.
#pragma once

#include <cstdint>

enum QVRendererExtensionEnum : uint32_t {
  kNPOT = 1,
  kPBO = 2,
  kFBO = 4,
  kMSAA = 8,
  kAF = 16,
  kStageMipMap = 32,
  kPublishMipMap = 64,
  kAccum = 128,
  kMultitexture = 256,
  kTextureBorders = 512,
};
