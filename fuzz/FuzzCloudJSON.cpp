// The cloud service's JSON replies as the cloud code reads them: the handshake, job-status,
// speech-to-text and default readers. Each refuses a text that is no JSON with
// "kQVErrorInternal" and nothing else; the status reader yields exactly one job for every
// element of every array, and a reply read twice reads the same.
#include "FuzzContext.h"

#include "tenareccore/cloud/answers/QVTNCloudDefaultResultJSONParser.h"
#include "tenareccore/cloud/answers/QVTNCloudHandshakeResultJSONParser.h"
#include "tenareccore/cloud/answers/QVTNCloudJobStatusResultJSONParser.h"
#include "tenareccore/cloud/answers/QVTNCloudSTTResultJSONParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);

  QVTNCloudHandshakeResultJSONParser handshake;
  qvfuzz::LoadExpectingKeys({"kQVErrorInternal"}, [&] { handshake.Parse(reply); });

  QVTNCloudJobStatusResultJSONParser status;
  const bool refused = qvfuzz::LoadExpectingKeys({"kQVErrorInternal"}, [&] { status.Parse(reply); });
  if (!refused) {
    QVTNCloudJobStatusResultJSONParser again;
    again.Parse(reply);
    if (again.GetJobs().size() != status.GetJobs().size() || again.GetResult() != status.GetResult()) {
      qvfuzz::Fail("the status reply read differently the second time");
    }
    for (const QVTNCloudJob& job : status.GetJobs()) {
      if (job.m_status > kCloudJobStatusCompleted || job.m_jobType > kCloudJobTypeSTT) {
        qvfuzz::Fail("a status or type outside the reply's texts");
      }
    }
  }

  QVTNCloudSTTResultJSONParser stt;
  if (qvfuzz::LoadExpectingKeys({"kQVErrorInternal"}, [&] { stt.Parse(reply); }) != refused) {
    qvfuzz::Fail("the speech-to-text reader and the status reader disagree on JSON");
  }
  QVTNCloudDefaultResultJSONParser result;
  if (qvfuzz::LoadExpectingKeys({"kQVErrorInternal"}, [&] { result.Parse(reply); }) != refused) {
    qvfuzz::Fail("the default reader and the status reader disagree on JSON");
  }
  return 0;
}
