/*
 * Uploads one file to S3 as a multipart upload. UploadFile gets an upload ID from S3, starts one
 * QVTNCloudAWSMultipartUploadService per part, joins them while collecting their ETags, and then
 * sends the list of tags that makes S3 assemble the object. If a step throws, the part services
 * are destroyed first and S3 is then told to drop the upload. The initiate, complete and abort
 * requests go through Perform on one shared libcurl handle, so Initialize has to run before the
 * first upload and Release after the last. The parts do not use that handle.
 */
#include "tenareccore/cloud/uploads/QVTNCloudAWSMultipartFileUploader.h"

#include "cloud/uploads/detail/QVTNCloudS3Request.h"
#include "tenareccore/cloud/uploads/QVTNCloudAWSMultipartUploadService.h"
#include "tenareccore/cloud/answers/QVTNCloudAWSS3ResponseXMLReader.h"
#include "tenareccore/cloud/model/QVTNCloudConstants.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"

#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVMutex.h"
#include "QVTNException.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <curl/curl.h>

namespace {

// Shared by all uploader instances. Initialize and Release touch it without taking gHandleMutex,
// so they belong before the first and after the last request.
CURL* gHandle = nullptr;
// A libcurl easy handle may serve one thread at a time. Each request method holds this lock from
// signing until the reply is parsed, so a slow completion of one file delays the requests of other
// uploaders.
QVMutex gHandleMutex;

enum class Method { kPost, kDelete };

// One S3 request on the class-wide handle (the caller holds its mutex): a POST of `body`
// with libcurl told its length, so it is never sent chunked, or a DELETE. Returns
// libcurl's result; the reply lands in `reply`. `objectBytes` is what the request makes
// S3 put together (the whole file for a completion), which sets its deadline.
int Perform(const QVTNCloudParams& params, const qvtn_s3::SignedRequest& request,
            const std::vector<QVString>& headers, Method method, const std::string& body,
            const std::atomic<bool>& abort, std::string& reply, uint64_t objectBytes = 0) {
  if (!gHandle) QVTN_THROW("kQVErrorInternal");
  // The handle still holds the options of the previous request, including pointers to that call's
  // local sink and source. The reset drops them but keeps open connections for reuse.
  curl_easy_reset(gHandle);
  QVTNCloudUtils::CurlSetConnectTimeoutMS(gHandle, static_cast<int>(params.m_connectionTimeoutMS));
  // S3 may take long to complete a big upload, sending blanks meanwhile: only a silence
  // of the response time-out ends the request.
  QVTNCloudUtils::CurlSetStallTimeoutMS(gHandle, params.m_responseTimeoutMS);
  // Blanks sent now and then must not hold the request for ever either.
  QVTNCloudUtils::CurlSetTransferDeadlineMS(gHandle, params.m_responseTimeoutMS,
                                            body.size() + objectBytes);
  QVTNCloudUtils::CurlAddDebugFunction(gHandle);
  QVTNCloudUtils::CurlEnableSSLVerifyIfNeeded(params, gHandle);
  if (!params.m_proxy.IsEmpty()) {
    // libcurl copies string options, so the temporary UTF-8 string may die at the end of this
    // statement.
    curl_easy_setopt(gHandle, CURLOPT_PROXY, params.m_proxy.GetUTF8String().c_str());
  }
  // libcurl does not copy a header list, so it has to stay alive until the transfer is over and is
  // freed only after CurlPerform.
  curl_slist* list = nullptr;
  QVTNCloudUtils::CurlCreateHeaderList(headers, list, gHandle);
  const std::string url = request.url.GetUTF8String();
  curl_easy_setopt(gHandle, CURLOPT_URL, url.c_str());
  QVTNCloudResponseSink sink;
  sink.m_interrupt = &abort;
  curl_easy_setopt(gHandle, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(gHandle, CURLOPT_WRITEFUNCTION, QVTNCloudUtils::CurlStringWriteCallback);
  QVTNCloudTextBodySource source;
  source.m_interrupt = &abort;
  source.m_body = body;
  source.m_bytesLeft = static_cast<uint32_t>(body.size());
  if (method == Method::kPost) {
    curl_easy_setopt(gHandle, CURLOPT_POST, 1L);
    // The length goes in as curl_off_t and comes from the same string the read callback serves. If
    // the two differed, libcurl would wait for bytes that do not come or cut the body short.
    curl_easy_setopt(gHandle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(gHandle, CURLOPT_READDATA, &source);
    curl_easy_setopt(gHandle, CURLOPT_READFUNCTION, QVTNCloudUtils::CurlStringReadCallback);
    QVTNCloudUtils::CurlSetInterruptProgress(gHandle, abort);
  } else {
    curl_easy_setopt(gHandle, CURLOPT_CUSTOMREQUEST, "DELETE");
  }
  int result = CURLE_OK;
  try {
    result = QVTNCloudUtils::CurlPerform(gHandle, {&sink, &source});
  } catch (...) {
    // The list is a raw libcurl allocation with no owner object, so it has to be released here as
    // well before the exception moves on.
    QVTNCloudUtils::CurlHeadersCleanup(list, gHandle);
    throw;
  }
  QVTNCloudUtils::CurlHeadersCleanup(list, gHandle);
  if (result != CURLE_OK) {
    // The URL is logged only up to the '?', which keeps the upload ID in the query out of this
    // message. If the sink refused an oversized reply, that is logged as the cause, since
    // libcurl's own text would not name it.
    QV_LOG("QVTNCloudAWSMultipartFileUploader: %s '%s' failed: %s",
           method == Method::kPost ? "POST" : "DELETE", url.substr(0, url.find('?')).c_str(),
           sink.m_tooLarge ? "the reply is too large"
                           : curl_easy_strerror(static_cast<CURLcode>(result)));
  }
  reply = sink.m_response;
  return result;
}

// The file's modification time as sent in "x-amz-meta-file-mod-date" and "fileModDate".
QVString ModDateText(const QVFile& file) {
  QVString text;
  text.AppendUInt64(QVFileUtil::GetFileModificationDate(file.GetPath()).GetTime());
  return text;
}

using PartService = std::shared_ptr<QVTNCloudAWSMultipartUploadService>;

}  // namespace

QVTNCloudAWSMultipartFileUploader::QVTNCloudAWSMultipartFileUploader(
    IQVCustomExceptionHandler& handler, const QVTNCloudParams& params,
    const std::atomic<bool>& abort, const QVFile& file, const QVString& key)
    : m_handler(handler), m_cloudParams(params), m_abort(abort), m_file(file), m_key(key) {}

void QVTNCloudAWSMultipartFileUploader::Initialize() {
  QV_LOG("QVTNCloudAWSMultipartFileUploader::Initialize");
  // A handle that is still set is an error here, because overwriting it would leak the old one.
  if (gHandle) QVTN_THROW("kQVErrorInternal");
  gHandle = curl_easy_init();
  if (!gHandle) QVTN_THROW("kQVErrorInternal");
}

void QVTNCloudAWSMultipartFileUploader::Release() {
  QV_LOG("QVTNCloudAWSMultipartFileUploader::Release");
  QVTNCloudUtils::CurlCleanup(gHandle);
}

// Returns true only once S3 has confirmed the completed object. A set abort flag ends it with
// false. A credentials error is rethrown after the abort request has returned, so that the caller
// can tell it from other failures.
bool QVTNCloudAWSMultipartFileUploader::UploadFile() {
  QV_LOG("QVTNCloudAWSMultipartFileUploader::UploadFile");
  // Holds the only references to the part services. Clearing it runs their destructors, each of
  // which waits for its thread.
  std::vector<PartService> parts;
  try {
    int failures = 0;
    // Only a reply without an upload ID is retried here. A failed transfer or an S3 error code
    // makes InitiateMultipartUpload throw, which leaves the loop at once.
    while (m_uploadID.IsEmpty()) {
      if (m_abort) return false;
      InitiateMultipartUpload();
      if (!m_uploadID.IsEmpty()) break;
      QV_LOG("InitiateMultipartUpload: m_uploadID.empty()");
      // An aborted attempt also leaves the ID empty, but it is not counted as a failure; the check
      // at the top of the loop then returns false.
      if (!m_abort && ++failures >= kMaxFailures) {
        QV_LOG("QVTNCloudAWSMultipartFileUploader::InitiateMultipartUpload failed!");
        QVTN_THROW("kQVErrorInternal");
      }
    }
    if (m_abort) return false;

    const uint64_t size = QVFileUtil::GetFileSize(m_file.GetPath());
    // The lower bound of 1 keeps the division below from dividing by zero.
    const uint64_t partSize = std::max<uint64_t>(1, m_cloudParams.m_multipartUploadPartSizeInBytes);
    // The extra part takes the remainder: 12 bytes in parts of 5 give 12 / 5 + 1 = 3 parts of 5, 5
    // and 2 bytes. An exact multiple ends with an empty part, so 10 bytes also give 3 parts, the
    // last of length 0. An empty file still gets one part.
    const uint64_t partCount = size / partSize + 1;
    // S3 numbers parts from 1. Every part is started before the first one is joined, so the
    // transfers can overlap.
    for (uint64_t n = 1; n <= partCount; ++n) {
      parts.push_back(std::make_shared<QVTNCloudAWSMultipartUploadService>(
          m_cloudParams, m_abort, m_handler, m_uploadID, m_key, m_file, n));
      parts.back()->StartService();
    }

    // Counts failures over all parts together, not per part. With a limit of 3, one failure of
    // part 2 and two of part 5 use it up, and a later part that fails is not started again.
    int partFailures = 0;
    uint64_t successes = 0;
    bool credentialsInvalid = false;
    for (const PartService& part : parts) {
      // The worker writes the success flag and the ETag, so they are read only after the join.
      part->Join();
      while (!part->IsSuccess()) {
        ++partFailures;
        // Neither an abort nor refused credentials would be cured by another try. The break leaves
        // only the inner loop, so the remaining parts are still joined.
        if (m_abort || part->IsCredentialsInvalid()) {
          credentialsInvalid = credentialsInvalid || part->IsCredentialsInvalid();
          break;
        }
        if (partFailures >= kMaxFailures) break;
        // The same service object is reused, so the retry carries the same part number and
        // replaces whatever S3 holds under it. It runs alone in the sense that this loop waits for
        // it before looking at the next part.
        part->StartService();
        part->Join();
      }
      if (part->IsSuccess()) {
        m_partETags[static_cast<int32_t>(part->GetPartNumber())] = part->GetETag();
        ++successes;
      }
    }
    // Tested before the count of successes, because a refused part also lowers that count and the
    // general error would hide the real reason.
    if (credentialsInvalid) QVTN_THROW("kAWSCredentialsInvalidError");
    // After an abort, missing parts are expected and not an error; the completion loop is then
    // skipped and the result is false.
    if (!m_abort && successes != partCount) QVTN_THROW("kQVErrorInternal");

    bool completed = false;
    int completeFailures = 0;
    // A false result is retried up to the limit with the same tags, while a credentials error is
    // thrown out of the loop.
    while (!m_abort && !completed) {
      completed = CompleteMultipartUpload();
      if (!completed && !m_abort && ++completeFailures >= kMaxFailures) {
        QV_LOG("QVTNCloudAWSMultipartFileUploader::CompleteMultipartUpload failed!");
        QVTN_THROW("kQVErrorInternal");
      }
    }
    parts.clear();
    return completed;
  } catch (const QVTNException& e) {
    QV_LOG("QVTNCloudAWSMultipartFileUploader::UploadFile, caught QVTNException.");
    parts.clear();  // every part thread has ended before the abort request goes out
    AbortMultipartUpload();
    if (e.GetReason() == "kAWSCredentialsInvalidError") throw QVTNException(e);
    return false;
  } catch (...) {
    QV_LOG("QVTNCloudAWSMultipartFileUploader::UploadFile, caught Exception.");
    parts.clear();
    AbortMultipartUpload();
    return false;
  }
}

// Delivers its result in m_uploadID. An abort returns early and leaves the ID empty, which
// UploadFile has to check for.
void QVTNCloudAWSMultipartFileUploader::InitiateMultipartUpload() {
  QV_LOG("QVTNCloudAWSMultipartFileUploader::InitiateMultipartUpload");
  std::lock_guard<QVMutex> lock(gHandleMutex);
  if (!gHandle) QVTN_THROW("kQVErrorInternal");
  // Read once, because the signature and the header must carry the same text; a second read could
  // differ if the file changed in between.
  const QVString modDate = ModDateText(m_file);
  // The date header is handed over as a "name:value" line so that the signature covers it. S3
  // rejects a request whose x-amz- headers do not match what was signed.
  const qvtn_s3::SignedRequest request =
      qvtn_s3::Sign(m_cloudParams, m_key, "POST", "?uploads",
                    std::string(kCloudHeaderFileModDate) + ":" + modDate.GetUTF8String() + "\n");
  // libcurl sends the body's length (0) itself; an empty "Content-Type" keeps it from adding
  // a form type the signature does not cover, an empty "Expect" from waiting for a 100.
  const std::vector<QVString> headers{request.dateAndAuthorization[1],
                                      qvtn_s3::Line(kCloudHeaderHost, request.host),
                                      request.dateAndAuthorization[0],
                                      QVString(kCloudHeaderAccept) + ":",
                                      QVString(kCloudHeaderContentType) + ":",
                                      QVString(kCloudHeaderExpect) + ":",
                                      qvtn_s3::Line(kCloudHeaderFileModDate, modDate)};
  QV_LOG("InitiateMultipartUpload: URL = %s", request.url.GetUTF8String().c_str());
  std::string reply;
  const int result = Perform(m_cloudParams, request, headers, Method::kPost, "", m_abort, reply);
  // Comes before the result check, since an abort makes the transfer fail and must not be reported
  // as an internal error.
  if (m_abort) return;
  if (result != CURLE_OK) {
    QV_LOG("QVTNCloudAWSMultipartFileUploader::Initiate, failed.");
    QVTN_THROW("kQVErrorInternal");
  }
  QVTNCloudAWSS3ResponseXMLReader reader{QVString(reply)};
  reader.Read();
  // S3 describes a refusal in an XML body, and libcurl can still report that transfer as
  // successful, so the code has to be looked at separately.
  if (!reader.GetCode().IsEmpty()) {
    if (qvtn_s3::IsCredentialsCode(reader.GetCode())) QVTN_THROW("kAWSCredentialsInvalidError");
    QV_LOG("QVTNCloudAWSMultipartFileUploader::InitiateMultipartUpload(), Response %s",
           reply.c_str());
    QVTN_THROW("kQVErrorInternal");
  }
  // S3 echoes the bucket and key. An ID issued for another object must not be stored, as all later
  // requests are built on it.
  if (reader.GetBucket() != m_cloudParams.GetHandshakeTexts().m_multipartUploadBucketName ||
      reader.GetKey() != m_key) {
    QV_LOG("QVTNCloudAWSMultipartFileUploader::InitiateMultipartUpload(), "
           "m_cloudParams.m_multipartUploadBucketName != xmlReader.GetBucket() || m_key != "
           "xmlReader.GetKey()");
    QVTN_THROW("kQVErrorInternal");
  }
  m_uploadID = reader.GetUploadID();
}

// Returns false for failures that UploadFile may retry and throws only when retrying is pointless
// or the handle is missing.
bool QVTNCloudAWSMultipartFileUploader::CompleteMultipartUpload() {
  QV_LOG("QVTNCloudAWSMultipartFileUploader::CompleteMultipartUpload");
  std::string body = "<CompleteMultipartUpload>";
  // S3 demands ascending part numbers, so the request depends on the iteration order of
  // m_partETags.
  for (const auto& part : m_partETags) {
    // The stored value is the quoted tag and its line's carriage return: the bare tag goes.
    const std::string tag = part.second.GetUTF8String();
    // For a stored value of "abc" with its quotes and the carriage return, the size is 6 and
    // substr(1, 3) yields abc. Values shorter than 3 are caught first, because size - 3 is
    // unsigned and would wrap.
    const std::string bare = tag.size() >= 3 ? tag.substr(1, tag.size() - 3) : std::string();
    body += "<Part><PartNumber>" + std::to_string(part.first) + "</PartNumber><ETag>" + bare +
            "</ETag></Part>";
  }
  body += "</CompleteMultipartUpload>";
  std::lock_guard<QVMutex> lock(gHandleMutex);
  if (!gHandle) QVTN_THROW("kQVErrorInternal");
  const qvtn_s3::SignedRequest request = qvtn_s3::Sign(
      m_cloudParams, m_key, "POST", "?uploadId=" + m_uploadID.GetUTF8String(), "");
  // The stated Content-Length must equal the size Perform gives libcurl; both come from the same
  // body string.
  const std::vector<QVString> headers{qvtn_s3::Line(kCloudHeaderHost, request.host),
                                      request.dateAndAuthorization[0],
                                      qvtn_s3::Line(kCloudHeaderContentLength,
                                                    QVString(std::to_string(body.size()))),
                                      request.dateAndAuthorization[1],
                                      QVString(kCloudHeaderContentType) + ":",
                                      QVString(kCloudHeaderAccept) + ":",
                                      QVString(kCloudHeaderExpect) + ":"};
  std::string reply;
  const int result = Perform(m_cloudParams, request, headers, Method::kPost, body, m_abort, reply,
                             QVFileUtil::GetFileSize(m_file.GetPath()));
  if (m_abort) return false;
  // The transfer was stopped by a callback although m_abort is not set, so UploadFile counts this
  // as a failed attempt.
  if (result == CURLE_ABORTED_BY_CALLBACK) {
    QV_LOG("QVHTTPUploadUtils::UploadFileToURL, Aborted upload of %s!",
           m_file.GetPath().GetFileName().GetUTF8String().c_str());
    return false;
  }
  if (result != CURLE_OK) {
    QV_LOG("QVTNCloudAWSMultipartFileUploader::Initiate, failed.");
    return false;
  }
  QVTNCloudAWSS3ResponseXMLReader reader{QVString(reply)};
  reader.Read();
  // S3 can answer a completion with status 200 and still put an error in the body, so the absence
  // of a code decides success.
  if (reader.GetCode().IsEmpty()) return true;
  if (qvtn_s3::IsCredentialsCode(reader.GetCode())) QVTN_THROW("kAWSCredentialsInvalidError");
  QV_LOG("QVTNCloudAWSMultipartFileUploader::CompleteMultipartUpload(), Response %s",
         reply.c_str());
  return false;
}

// Makes S3 discard the parts stored under m_uploadID. UploadFile calls it after all part threads
// have ended, because a part still in flight could be stored after the abort. An S3 error code
// other than a credentials one is only logged here, whereas InitiateMultipartUpload throws for it.
void QVTNCloudAWSMultipartFileUploader::AbortMultipartUpload() {
  QV_LOG("QVTNCloudAWSMultipartFileUploader::AbortMultipartUpload");
  std::lock_guard<QVMutex> lock(gHandleMutex);
  if (!gHandle) QVTN_THROW("kQVErrorInternal");
  const qvtn_s3::SignedRequest request = qvtn_s3::Sign(
      m_cloudParams, m_key, "DELETE", "?uploadId=" + m_uploadID.GetUTF8String(), "");
  const std::vector<QVString> headers{qvtn_s3::Line(kCloudHeaderHost, request.host),
                                      request.dateAndAuthorization[0],
                                      request.dateAndAuthorization[1],
                                      QVString(kCloudHeaderAccept) + ":"};
  std::string reply;
  const int result = Perform(m_cloudParams, request, headers, Method::kDelete, "", m_abort, reply);
  if (m_abort) return;
  if (result != CURLE_OK) {
    QV_LOG("QVTNCloudAWSMultipartFileUploader::Abort, failed.");
    QVTN_THROW("kQVErrorInternal");
  }
  QVTNCloudAWSS3ResponseXMLReader reader{QVString(reply)};
  reader.Read();
  if (reader.GetCode().IsEmpty()) return;
  if (qvtn_s3::IsCredentialsCode(reader.GetCode())) QVTN_THROW("kAWSCredentialsInvalidError");
  QV_LOG("QVTNCloudAWSMultipartFileUploader::AbortMultipartUpload(), Response %s", reply.c_str());
}
