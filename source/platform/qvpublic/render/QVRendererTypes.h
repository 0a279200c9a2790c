// The rendering modes of a renderer and its optional features (bit flags), with the values
// every implementation and caller shares.
#pragma once

enum QVRenderingMode : int {
  kNullRenderingMode = 0,        // no rendering context
  kScreenRenderingMode = 1,      // draws into the window (preview)
  kOffScreenRenderingMode = 2,   // draws off screen; frames can be read back (publishing)
};

enum QVRendererExtensionEnum : unsigned {
  kNPOT = 1,             // textures of any size
  kPBO = 2,              // pixel-buffer objects
  kFBO = 4,              // framebuffer objects
  kMSAA = 8,             // multisampling
  kAF = 16,              // anisotropic filtering
  kStageMipMap = 32,     // mipmaps while previewing
  kPublishMipMap = 64,   // mipmaps while publishing
  kAccum = 128,          // accumulation buffer
  kMultitexture = 256,
  kTextureBorders = 512,
};
