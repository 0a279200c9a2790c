/*
 * Picks the result and job id out of a publish reply, wherever in the JSON tree they stand.
 */
#include "tenareccore/cloud/answers/QVTNCloudPublishResultJSONParser.h"

#include "cloud/answers/detail/QVTNCloudJSONWalk.h"

void QVTNCloudPublishResultJSONParser::Parse(const std::string& reply) {
  const Json::Value root = qvtn_json::Parse(reply);
  m_result = m_jobId = QVString();
  qvtn_json::Walk(root, [this](const std::string& name, const Json::Value& value) {
    if (!value.isString()) return;
    // The walk does not stop at a match, so a later one replaces it.
    if (name == "result") m_result = QVString(value.asString());
    else if (name == "jobId") m_jobId = QVString(value.asString());
  });
}
