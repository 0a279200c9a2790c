// Places the presenter and presentation layers for each layout and switch-over of a
// project. Only the class-wide transition time lives here so far; the switch-over manager
// reads it as the minimum spacing of switch-overs.
#pragma once

#include "TenarecCoreExport.h"

class TENARECCORE_EXPORT QVTNTransformManager {
 public:
  // Switch-over transition time in ms: 1000 until the layouts are initialized from the
  // project's settings.
  static int m_switchOverTransitionTimeMS;
};
