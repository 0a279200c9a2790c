/*
 * Reads a job status reply into a result text and a list of jobs. One recursive walk covers the
 * JSON tree: an array element becomes a job, collected in the visitor's current job while its
 * members are visited and then pushed. Only JSON texts are read, so a bare number or boolean is
 * ignored.
 */
#include "tenareccore/cloud/answers/QVTNCloudJobStatusResultJSONParser.h"

#include "tenareccore/cloud/requests/QVTNCloudUtils.h"

#include "cloud/answers/detail/QVTNCloudJSON.h"

#include <cstdlib>

namespace {

// The reply's numbers travel as decimal texts; what does not start with digits reads as 0.
long long Decimal(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

struct Visit {
  QVString& result;
  std::vector<QVTNCloudJob>& jobs;
  QVTNCloudJob current;

  void Value(const std::string& key, const Json::Value& value) {
    if (value.isObject()) {
      // getMemberNames comes sorted: JsonCpp keeps an object's members in a name-ordered map.
      for (const std::string& name : value.getMemberNames()) Value(name, value[name]);
    } else if (value.isArray()) {
      for (const Json::Value& element : value) {
        // Reset for each element, or fields missing here would keep the previous job's values.
        current = EmptyJob();
        Value(std::string(), element);
        // Pushed whatever the element was: the array ["x"] gives one job with default fields.
        jobs.push_back(current);
      }
    } else if (value.isString()) {
      String(key, value.asString());
    }
  }

  // A job whose status or type is left out of the reply counts as an upload waiting in the queue.
  static QVTNCloudJob EmptyJob() {
    QVTNCloudJob job;
    job.m_status = kCloudJobStatusInQueue;
    job.m_jobType = kCloudJobTypeUpload;
    return job;
  }

  // Keys count at every depth. For the numeric ones, "42%" reads as 42 and "n/a" as 0.
  void String(const std::string& key, const std::string& text) {
    const QVString value(text);
    if (key == "result") result = value;
    else if (key == "id") current.m_id = value;
    else if (key == "jobRequestId") current.m_jobRequestId = static_cast<uint32_t>(Decimal(text));
    else if (key == "jobStatus") current.m_status = QVTNCloudUtils::CloudJobStatusStringToEnum(value);
    else if (key == "jobType") current.m_jobType = QVTNCloudUtils::CloudJobTypeStringToEnum(value);
    else if (key == "jobResult") current.m_result = value;
    else if (key == "dropboxURL") current.m_dropboxURL = value;
    else if (key == "youtubeURL") current.m_youtubeURL = value;
    else if (key == "sttOutput") current.m_sttOutput = value;
    else if (key == "progress") current.m_progress = static_cast<int32_t>(Decimal(text));
    else if (key == "errorMessageId") current.m_errorMessageId = value;
  }
};

}  // namespace

void QVTNCloudJobStatusResultJSONParser::Parse(const std::string& reply) {
  Json::Value root;
  qvcloud::ParseCloudJSON(reply, root);
  m_result = QVString();
  m_jobs.clear();
  // The starting job takes in job keys found outside an array; it is not pushed itself.
  Visit visit{m_result, m_jobs, Visit::EmptyJob()};
  visit.Value("m_root", root);
}
