// Reads the cloud service's handshake reply: the result text and the handshake members of a
// cloud parameters record that starts from its defaults. Used by the cloud manager's thread.
#pragma once

#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "TenarecCoreExport.h"

#include "QVString.h"

#include <string>

class TENARECCORE_EXPORT QVTNCloudHandshakeResultJSONParser {
 public:
  // Parses the reply up to its first zero byte as UTF-8 JSON; a text that does not parse
  // raises "kQVErrorInternal". Every object is visited, members in ascending name order, so
  // a key counts at any depth and the one visited last wins; arrays are passed over.
  void Parse(const std::string& reply);

  const QVString& GetResult() const { return m_result; }
  // "isHandshakeOkay", false when the reply lacks it.
  bool IsHandshakeOkay() const { return m_isHandshakeOkay; }
  // The texts and flags read ("isServiceEnabled" and "isMultipartUpload" true when absent).
  const QVTNCloudParams& GetParams() const { return m_params; }

 private:
  QVString m_result;
  bool m_isHandshakeOkay = false;
  QVTNCloudParams m_params;
};
