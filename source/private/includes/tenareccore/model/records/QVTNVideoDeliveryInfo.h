// Where a published video is delivered; only the default mode is in use.
#pragma once

#include "tenareccore/base/QVTNTypes.h"
#include "TenarecCoreExport.h"

#include "QVString.h"

class TENARECCORE_EXPORT QVTNVideoDeliveryInfo {
 public:
  QVTNVideoDeliveryInfo();
  QVTNVideoDeliveryInfo(const QVTNVideoDeliveryInfo& other);
  QVTNVideoDeliveryInfo& operator=(const QVTNVideoDeliveryInfo& other);
  ~QVTNVideoDeliveryInfo();

  QVTNVideoDeliveryMode m_mode = kQVTNVideoDeliveryModeDefault;
  QVString m_uri;
};
