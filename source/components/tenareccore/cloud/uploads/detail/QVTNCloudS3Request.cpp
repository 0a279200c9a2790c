/*
 * Builds the address and the AWS-style signature of one S3 request without sending anything. Sign
 * reads the handshake texts from the params, forms the resource, takes the time, signs both and
 * returns them with the two header lines that Line formats. IsCredentialsCode serves the other
 * end, the error code of a reply.
 */
#include "QVTNCloudS3Request.h"

#include "tenareccore/cloud/model/QVTNCloudConstants.h"
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"

#include "QVPublicUtils.h"

namespace qvtn_s3 {

SignedRequest Sign(const QVTNCloudParams& params, const QVString& key, const std::string& verb,
                   const std::string& subResource, const std::string& extraAmzHeaders) {
  const QVTNCloudParams::HandshakeTexts texts = params.GetHandshakeTexts();
  SignedRequest request;
  request.host = texts.m_multipartUploadHostURL;
  // One string goes into both the URL and the signature, so the two cannot differ. The
  // sub-resource is added as given, after the key is escaped.
  request.resource = "/" + texts.m_multipartUploadBucketName.GetUTF8String() + "/" +
                     QVTNCloudUtils::EscapeKeyPath(key).GetUTF8String() + subResource;
  request.url = QVTNCloudUtils::GetHTTPOrHTTPS(params) + texts.m_multipartUploadHostURL +
                QVString(request.resource);
  // Taken once, because the date sent must equal the signed one letter for letter.
  const QVString date = QVPublicUtils::GetRFC2616GMTTime();
  const std::string amzHeaders =
      std::string(kCloudHeaderAmzDate) + ":" + date.GetUTF8String() + "\n" + extraAmzHeaders;
  const QVString signature = QVTNCloudUtils::ComputeAWSSignature(
      verb, "", "", "", amzHeaders, request.resource, texts.m_awsSecretKey);
  request.dateAndAuthorization.push_back(Line(kCloudHeaderAmzDate, date));
  request.dateAndAuthorization.push_back(
      Line(kCloudHeaderAuthorization, QVString("AWS ") + texts.m_awsAccessKey + ":" + signature));
  return request;
}

QVString Line(const char* name, const QVString& value) {
  return QVString(name) + ": " + value;
}

bool IsCredentialsCode(const QVString& code) {
  return code == kCloudS3SignatureDoesNotMatch || code == kCloudS3InvalidAccessKeyId;
}

}  // namespace qvtn_s3
