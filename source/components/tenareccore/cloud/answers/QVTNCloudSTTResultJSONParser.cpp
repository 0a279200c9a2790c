/*
 * Picks the result and job id out of a speech-to-text reply by a recursive walk.
 */
#include "tenareccore/cloud/answers/QVTNCloudSTTResultJSONParser.h"

#include "cloud/answers/detail/QVTNCloudJSON.h"

namespace {

void Visit(const std::string& key, const Json::Value& value, QVString& result, QVString& jobId) {
  if (value.isObject()) {
    for (const std::string& name : value.getMemberNames()) Visit(name, value[name], result, jobId);
  } else if (value.isArray()) {
    // Elements get an empty key that matches neither name, so {"result": ["a"]} leaves the result
    // empty, while objects inside an array are still searched.
    for (const Json::Value& element : value) Visit(std::string(), element, result, jobId);
  } else if (value.isString()) {
    if (key == "result") result = QVString(value.asString());
    else if (key == "jobId") jobId = QVString(value.asString());
  }
}

}  // namespace

void QVTNCloudSTTResultJSONParser::Parse(const std::string& reply) {
  Json::Value root;
  qvcloud::ParseCloudJSON(reply, root);
  m_result = QVString();
  m_jobId = QVString();
  Visit(std::string(), root, m_result, m_jobId);
}
