// Reads the reply of a publish or speech-to-text request: the string members "result" and
// "jobId" wherever they stand (objects visited in ascending member order, arrays in order;
// the one visited last wins). Other value types are passed over.
#pragma once

#include "TenarecCoreExport.h"

#include "QVString.h"

#include <string>

class TENARECCORE_EXPORT QVTNCloudPublishResultJSONParser {
 public:
  // Text that is no JSON raises "kQVErrorInternal".
  void Parse(const std::string& reply);
  const QVString& GetResult() const { return m_result; }
  const QVString& GetJobId() const { return m_jobId; }

 private:
  QVString m_result;
  QVString m_jobId;
};
