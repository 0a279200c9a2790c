// The resolution manager over the system's display-settings functions.
#pragma once

#include "TNResolutionManager.h"

#include "QVString.h"

#include "windows.h"

class WTNResolutionManager : public TNResolutionManager {
 public:
  WTNResolutionManager(const QVUINTSize& size, int displayIndex);
  void ChangeResolution() override;
  void RevertResolution() override;

 private:
  bool m_hasChosenMode;
  QVString m_deviceName;  // the display device's name (up to 32 characters)
  DEVMODEW m_restoreMode;
  DEVMODEW m_chosenMode;
};
