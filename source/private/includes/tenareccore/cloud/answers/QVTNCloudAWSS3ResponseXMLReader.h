// Reads S3's XML replies: the bucket, key and upload id of an initiate reply, or the code
// and message of an Error document. Used by the S3 multipart upload.
#pragma once

#include "TenarecCoreExport.h"

#include "QVString.h"

class TENARECCORE_EXPORT QVTNCloudAWSS3ResponseXMLReader {
 public:
  explicit QVTNCloudAWSS3ResponseXMLReader(const QVString& reply) : m_reply(reply) {}
  virtual ~QVTNCloudAWSS3ResponseXMLReader() = default;

  // Clears the texts, then fills them from the reply; an empty reply leaves them empty.
  // A reply that is no XML document raises "kQVErrorInternal". Other roots read as nothing.
  void Read();

  const QVString& GetBucket() const { return m_bucket; }
  const QVString& GetKey() const { return m_key; }
  const QVString& GetUploadID() const { return m_uploadID; }
  const QVString& GetCode() const { return m_code; }
  const QVString& GetMessage() const { return m_message; }

 private:
  QVString m_reply;
  QVString m_bucket;
  QVString m_key;
  QVString m_uploadID;
  QVString m_code;
  QVString m_message;
};
