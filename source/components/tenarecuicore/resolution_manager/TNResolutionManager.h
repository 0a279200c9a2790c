// Switching the display to a mode that suits a recording's size for the time of the
// recording, and the rectangle a monitor covers. The event handler makes one manager per
// recording and deletes it when the capture is over.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVIntRect.h"
#include "QVUINTSize.h"

class TENARECUICORE_EXPORT TNResolutionManager {
 public:
  TNResolutionManager(const QVUINTSize& size, int displayIndex)
      : m_size(size), m_displayIndex(displayIndex) {}
  // Switches to the chosen mode; a refused switch raises "kQVTNResoulutionChangeFailed".
  virtual void ChangeResolution() = 0;
  // Switches back to the mode the last change replaced; a refusal is only reported.
  virtual void RevertResolution() = 0;
  // Does not switch back.
  virtual ~TNResolutionManager() = default;

 protected:
  QVUINTSize m_size;   // the recording's size, the least a mode must have
  int m_displayIndex;  // -1: the primary display
};

// Chooses the mode at once: the smallest of at least two suitable ones (at least the size,
// 32 bits a pixel, 60 Hz, and accepted by a test change); none otherwise. No display device,
// or no current mode, raises "kQVErrorInternal".
TENARECUICORE_EXPORT TNResolutionManager* TNResolutionManagerCreate(const QVUINTSize& size,
                                                                    int displayIndex);

// Index 0 or more: the desktop rectangle of that monitor, in the system's order (unchanged
// past the last one). Negative: (0, 0, width, height) of the current mode of the display,
// unchanged when it cannot be read.
TENARECUICORE_EXPORT void GetMonitorRect(int monitorIndex, QVIntRect& rect);
