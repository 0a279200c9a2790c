/*
 * Uploads one numbered part of a multipart upload on a worker thread of its own. StartService
 * launches the thread, Run calls UploadPart and turns its outcome, exceptions included, into
 * flags, and the owner reads those flags and the ETag after Join. UploadPart works out the part's
 * byte range, signs a PUT for it and sends that range of the file. A failed part can be started
 * again on the same object once it has been joined.
 */
#include "tenareccore/cloud/uploads/QVTNCloudAWSMultipartUploadService.h"

#include "cloud/uploads/detail/QVTNCloudS3Request.h"
#include "tenareccore/cloud/requests/QVHTTPUploadUtils.h"
#include "tenareccore/cloud/answers/QVTNCloudAWSS3ResponseXMLReader.h"
#include "tenareccore/cloud/model/QVTNCloudConstants.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/base/QVTNWorkerThread.h"

#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <algorithm>
#include <string>

// Creates the worker without starting it. Part numbers count from 1, which GetPartRange relies on.
QVTNCloudAWSMultipartUploadService::QVTNCloudAWSMultipartUploadService(
    const QVTNCloudParams& params, const std::atomic<bool>& abort,
    IQVCustomExceptionHandler& handler, const QVString& uploadID, const QVString& key,
    const QVFile& file, const uint64_t& partNumber)
    : m_params(params),
      m_abort(abort),
      m_handler(handler),
      m_uploadID(uploadID),
      m_key(key),
      m_file(file),
      m_partNumber(partNumber),
      m_thread(std::make_unique<QVTNWorkerThread>(handler, m_receiver, kQVThreadPriorityHighest)) {}

// Waits for the worker, which would otherwise go on using members that are being destroyed.
QVTNCloudAWSMultipartUploadService::~QVTNCloudAWSMultipartUploadService() {
  QV_LOG("QVTNCloudAWSMultipartUploadService::~QVTNCloudAWSMultipartUploadService");
  StopService(true);
}

void QVTNCloudAWSMultipartUploadService::Initialize() {
  QV_LOG("QVTNCloudAWSMultipartUploadService::Initialize");
}

void QVTNCloudAWSMultipartUploadService::Release() {
  QV_LOG("QVTNCloudAWSMultipartUploadService::Release");
}

// May be called again after Join, not during a run. m_success keeps its old value until Run ends,
// and m_credentialsInvalid is not cleared, which is why UploadFile does not restart a part that
// has it set.
void QVTNCloudAWSMultipartUploadService::StartService() {
  QV_LOG("QVTNCloudAWSMultipartUploadService::StartService");
  m_stopRequested = false;
  m_done = false;
  m_thread->start();
}

// Only a waiting stop is supported. UploadPart looks at m_stopRequested after the transfer, so the
// wait can last as long as the transfer unless m_abort ends it. The join may follow an earlier
// Join, so it has to accept a finished thread.
void QVTNCloudAWSMultipartUploadService::StopService(const bool& wait) {
  QV_LOG("QVTNCloudAWSMultipartUploadService::StopService");
  if (!wait) QVTN_THROW("kQVErrorInternal");
  m_stopRequested = true;
  m_thread->join();
}

void QVTNCloudAWSMultipartUploadService::Pause(const bool&) {
  QV_LOG("QVTNCloudAWSMultipartUploadService::Pause, not implemented!");
  QVTN_THROW("kQVErrorInternal");
}

void QVTNCloudAWSMultipartUploadService::Resume() {
  QV_LOG("QVTNCloudAWSMultipartUploadService::Resume, not implemented!");
  QVTN_THROW("kQVErrorInternal");
}

void QVTNCloudAWSMultipartUploadService::Join() {
  QV_LOG("QVTNCloudAWSMultipartUploadService::Join");
  m_thread->join();
}

void QVTNCloudAWSMultipartUploadService::GetPartRange(uint64_t size, uint64_t partSize,
                                                      uint64_t partNumber, uint64_t& offset,
                                                      uint64_t& length) {
  // With 12 bytes in parts of 5, part 3 starts at 10 and has min(5, 2) = 2 bytes. With 10 bytes it
  // starts at 10 and is empty. Capping the offset at the size keeps the unsigned size - offset
  // from wrapping.
  offset = std::min(size, partSize * (partNumber - 1));
  length = std::min(partSize, size - offset);
}

// Spreads parts over slots 1 to slots - 1 and leaves slot 0 for the case of fewer than two slots.
// With 4 slots, parts 1, 2, 3 and 4 get slots 2, 3, 1 and 2, so different parts can share a slot.
int32_t QVTNCloudAWSMultipartUploadService::GetPartSlot(uint64_t partNumber, uint32_t slots) {
  if (slots < 2) return 0;
  return static_cast<int32_t>(partNumber % (slots - 1)) + 1;
}

// Lets no exception leave the thread. Only the credentials reason is kept, as a flag; any other
// failure shows just as a missing success.
void QVTNCloudAWSMultipartUploadService::Run() {
  QV_LOG("QVTNCloudAWSMultipartUploadService::Run");
  bool success = false;
  try {
    success = UploadPart();
  } catch (const QVTNException& e) {
    if (e.GetReason() == "kAWSCredentialsInvalidError") m_credentialsInvalid = true;
  } catch (...) {
  }
  // Set before m_done, so that a finished run already has its result in place.
  m_success = success;
  m_done = true;
}

bool QVTNCloudAWSMultipartUploadService::UploadPart() {
  QV_LOG("QVTNCloudAWSMultipartUploadService::UploadPart");
  uint64_t offset = 0;
  uint64_t length = 0;
  GetPartRange(QVFileUtil::GetFileSize(m_file.GetPath()), m_params.m_multipartUploadPartSizeInBytes,
               m_partNumber, offset, length);
  // The query is part of what is signed, and the parameters stand in alphabetical order, the order
  // S3 signatures use.
  const std::string subResource = "?partNumber=" + std::to_string(m_partNumber) +
                                  "&uploadId=" + m_uploadID.GetUTF8String();
  const qvtn_s3::SignedRequest request = qvtn_s3::Sign(m_params, m_key, "PUT", subResource, "");
  QVString lengthText;
  lengthText.AppendUInt64(length);
  // Content-Length is that of the part, not of the file. The empty Transfer-Encoding keeps libcurl
  // from sending the body chunked, and "100-continue" lets S3 refuse the request before the data
  // is sent.
  std::vector<QVString> headers{
      qvtn_s3::Line(kCloudHeaderHost, request.host),
      request.dateAndAuthorization[0],
      qvtn_s3::Line(kCloudHeaderContentLength, lengthText),
      QVString(kCloudHeaderTransferEncoding) + ":",
      QVString(kCloudHeaderAccept) + ":",
      qvtn_s3::Line(kCloudHeaderExpect, "100-continue"),
      request.dateAndAuthorization[1]};
  QVHTTPUploadUtils upload;
  upload.UploadFileRangeToURL(m_file, offset, length, request.url, m_params,
                              GetPartSlot(m_partNumber, m_params.m_numUploadThreads), headers,
                              m_abort);
  // A stopped or aborted transfer may leave an incomplete reply, so it is not parsed.
  if (m_stopRequested || m_abort) return false;
  QVTNCloudAWSS3ResponseXMLReader reader(upload.GetResponseBody());
  reader.Read();
  if (!reader.GetCode().IsEmpty()) {
    if (qvtn_s3::IsCredentialsCode(reader.GetCode())) QVTN_THROW("kAWSCredentialsInvalidError");
    QV_LOG("QVTNCloudAWSMultipartUploadService::UploadPart(), Response %s",
           upload.GetResponseBody().GetUTF8String().c_str());
    QVTN_THROW("kQVErrorInternal");
  }
  // Kept as received, with quotes and line ending, because CompleteMultipartUpload strips exactly
  // those characters. Without a tag the part could not be listed there, so an empty one counts as
  // a failure.
  const QVString eTag = upload.GetResponseHeader(kCloudHeaderETag);
  if (eTag.IsEmpty()) {
    QV_LOG("eTag.empty()");
    QVTN_THROW("kQVErrorInternal");
  }
  m_eTag = eTag;
  return true;
}
