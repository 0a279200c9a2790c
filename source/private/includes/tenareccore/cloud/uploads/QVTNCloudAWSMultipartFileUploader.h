// One S3 multipart upload of one file: initiate, one part service per part (all started at
// once, throttled by the upload slots), complete; an abort request after a failure. Made on
// the stack by the upload job for each file above the multipart threshold.
#pragma once

#include "TenarecCoreExport.h"

#include "QVFile.h"
#include "QVString.h"

#include <atomic>
#include <cstdint>
#include <map>

class IQVCustomExceptionHandler;
class QVTNCloudParams;

class TENARECCORE_EXPORT QVTNCloudAWSMultipartFileUploader {
 public:
  // Parts, initiates and completions each get this many tries per file.
  static const int kMaxFailures = 10;

  QVTNCloudAWSMultipartFileUploader(IQVCustomExceptionHandler& handler,
                                    const QVTNCloudParams& params, const std::atomic<bool>& abort,
                                    const QVFile& file, const QVString& key);
  virtual ~QVTNCloudAWSMultipartFileUploader() = default;

  // The class-wide handle of the initiate, complete and abort requests; the cloud manager
  // makes it after the range upload's pool and frees it on release. A second Initialize
  // raises "kQVErrorInternal".
  static void Initialize();
  static void Release();

  // True when S3 accepted the completion; false after a stop (no abort request is sent) or
  // a failure (after an abort request). Raises only "kAWSCredentialsInvalidError" (after
  // the abort request) and what the abort request raises.
  bool UploadFile();

  void InitiateMultipartUpload();
  bool CompleteMultipartUpload();
  void AbortMultipartUpload();

  const QVString& GetUploadID() const { return m_uploadID; }

 private:
  IQVCustomExceptionHandler& m_handler;
  QVString m_uploadID;
  std::map<int32_t, QVString> m_partETags;
  const QVTNCloudParams& m_cloudParams;
  const std::atomic<bool>& m_abort;
  QVFile m_file;
  QVString m_key;
};
