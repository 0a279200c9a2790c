// Reads the cloud service's reply to a speech-to-text request: "result" and "jobId", string
// values at any depth (the one visited last wins).
#pragma once

#include "TenarecCoreExport.h"

#include "QVString.h"

#include <string>

class TENARECCORE_EXPORT QVTNCloudSTTResultJSONParser {
 public:
  // A text that does not parse raises "kQVErrorInternal".
  void Parse(const std::string& reply);

  const QVString& GetResult() const { return m_result; }
  const QVString& GetJobId() const { return m_jobId; }

 private:
  QVString m_result;
  QVString m_jobId;
};
