// What every S3 request of the multipart upload shares: the resource and URL of a key, and
// the signed date and authorization lines. The date goes in "x-amz-date", signed as the
// first x-amz header line with an empty Date line: real S3 accepts that form, and servers
// that leave "Date" out of their string to sign verify it too.
#pragma once

#include "tenareccore/cloud/model/QVTNCloudParams.h"

#include "QVString.h"

#include <string>
#include <vector>

namespace qvtn_s3 {

struct SignedRequest {
  std::string resource;  // "/" bucket "/" escaped key and sub-resource, as signed
  QVString url;
  std::vector<QVString> dateAndAuthorization;  // "x-amz-date: ..." and "Authorization: ..."
  QVString host;
};

// Signs `verb` on the key's resource + subResource; `extraAmzHeaders` are further
// canonical x-amz lines ("name:value\n"), sorted after "x-amz-date".
SignedRequest Sign(const QVTNCloudParams& params, const QVString& key, const std::string& verb,
                   const std::string& subResource, const std::string& extraAmzHeaders);

// "Name: value".
QVString Line(const char* name, const QVString& value);

// True for S3's codes that mean the handshake's key pair no longer holds.
bool IsCredentialsCode(const QVString& code);

}  // namespace qvtn_s3
