/*
 * Takes the top-level "result" of a JSON reply as text.
 */
#include "tenareccore/cloud/answers/QVTNCloudDefaultResultJSONParser.h"

#include "cloud/answers/detail/QVTNCloudJSON.h"

void QVTNCloudDefaultResultJSONParser::Parse(const std::string& reply) {
  Json::Value root;
  qvcloud::ParseCloudJSON(reply, root);
  m_result = QVTNCloudDefaultResultStruct();
  if (!root.isObject()) return;
  const Json::Value result = root.get("result", Json::Value());
  // Numbers and booleans become text, true giving "true"; JsonCpp's asString would throw on an
  // array or object.
  if (result.isString() || result.isNumeric() || result.isBool()) {
    m_result.m_result = QVString(result.asString());
  }
}
