// Reads the cloud service's job-status reply: its "result" and one job for every element of
// every array in it, whatever the element holds. Only string values count; numbers,
// booleans and nulls are passed over wherever they stand.
#pragma once

#include "tenareccore/cloud/model/QVTNCloudJob.h"
#include "TenarecCoreExport.h"

#include "QVString.h"

#include <string>
#include <vector>

class TENARECCORE_EXPORT QVTNCloudJobStatusResultJSONParser {
 public:
  // A text that does not parse raises "kQVErrorInternal". Objects are visited members in
  // ascending name order; each array element starts an empty job record, which is appended
  // once the element has been visited, so a job member outside every array has no effect.
  void Parse(const std::string& reply);

  const QVString& GetResult() const { return m_result; }
  const std::vector<QVTNCloudJob>& GetJobs() const { return m_jobs; }

 private:
  QVString m_result;
  std::vector<QVTNCloudJob> m_jobs;
};
