// Start-up settings of the OpenGL renderer, filled from the settings file by the project
// context. The six feature texts are "on", "off" or anything else for automatic.
#pragma once

#include "QVColor4f.h"
#include "QVString.h"

struct QVRendererInitializationParams {
  QVString m_npotTextures = "auto";
  QVString m_multisampling = "auto";
  QVString m_anisotropicFiltering = "auto";
  QVString m_pixelBufferObjects = "auto";
  QVString m_frameBufferObjects = "auto";
  QVString m_multitexturing = "auto";
  bool m_forceDisableExtensions = false;
  bool m_textureBordersEnabled = false;
  bool m_stageMipmapEnabled = false;
  bool m_publishMipmapEnabled = false;
  QVColor4f m_backgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
  bool m_errorCheck = false;
};
