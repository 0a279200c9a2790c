/*
 * Turns a handshake reply into cloud parameters and an okay flag. The visitor goes down through
 * nested objects and picks texts and booleans by member name at whatever depth they stand, writing
 * to the parser's fields through references; arrays are skipped.
 */
#include "tenareccore/cloud/answers/QVTNCloudHandshakeResultJSONParser.h"

#include "cloud/answers/detail/QVTNCloudJSON.h"

#include <cstring>

namespace {

struct Visit {
  QVString& result;
  bool& okay;
  QVTNCloudParams& params;
  // Gathered here because the parameters take the texts together, in one SetHandshakeTexts call
  // after the walk.
  QVTNCloudParams::HandshakeTexts texts;

  void Member(const std::string& name, const Json::Value& value) {
    // The JSON type is tested before the name, so "isHandshakeOkay" sent as the text "true" is
    // ignored.
    if (value.isObject()) {
      Object(value);
    } else if (value.isString()) {
      const QVString text(value.asString());
      if (name == "result") result = text;
      else if (name == "multipartUploadHostURL") texts.m_multipartUploadHostURL = text;
      else if (name == "multipartUploadBucketName") texts.m_multipartUploadBucketName = text;
      else if (name == "awsaccessKey") texts.m_awsAccessKey = text;
      else if (name == "awssecretKey") texts.m_awsSecretKey = text;
    } else if (value.isBool()) {
      if (name == "isHandshakeOkay") okay = value.asBool();
      else if (name == "isMultipartUpload") params.m_isMultipartUpload = value.asBool();
      else if (name == "isServiceEnabled") params.m_isServiceEnabled = value.asBool();
    }
  }
  void Object(const Json::Value& object) {
    // getMemberNames comes sorted: JsonCpp keeps an object's members in a name-ordered map.
    for (const std::string& name : object.getMemberNames()) Member(name, object[name]);
  }
};

}  // namespace

void QVTNCloudHandshakeResultJSONParser::Parse(const std::string& reply) {
  const char* text = reply.c_str();  // up to the first zero byte
  Json::Value root;
  // A broken reply raises here, before the fields are reset, so the earlier result stays.
  qvcloud::ParseCloudJSON(text, text + std::strlen(text), root);
  m_result = QVString();
  m_isHandshakeOkay = false;
  m_params = QVTNCloudParams();
  Visit visit{m_result, m_isHandshakeOkay, m_params, {}};
  if (root.isObject()) visit.Object(root);
  m_params.SetHandshakeTexts(visit.texts);
  // Comes after the walk, when the flag is final; a true flag starts its validity period now.
  m_params.SetIsHandShakeOkay(m_isHandshakeOkay);
}
