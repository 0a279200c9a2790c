// What a speech-to-text request sends besides the project.
#pragma once

#include "TenarecCoreExport.h"

#include "QVString.h"

class TENARECCORE_EXPORT QVTNCloudSTTRequestData {
 public:
  QVTNCloudSTTRequestData();
  QVTNCloudSTTRequestData(const QVTNCloudSTTRequestData& other);
  QVTNCloudSTTRequestData& operator=(const QVTNCloudSTTRequestData& other);
  ~QVTNCloudSTTRequestData();

  QVString m_language;  // empty: "en_US"
};
