/*
 * Supplies what the cloud job services share: a worker thread with its stop, done and success
 * flags, checks before a run, uploading of cached files, a POST without a body, and recording of
 * the outcome in the model. Checks report failure by throwing, and RecordRunFailure turns such an
 * exception into a recorded error or a new handshake. PostWithoutBody and TakeJobReply form a
 * pair, the second judging what the first returned. m_stop is handed to the transfers, so that
 * StopService can interrupt a run in the middle of one.
 */
#include "tenareccore/cloud/jobs/QVTNCloudJobServiceBase.h"

#include "tenareccore/cloud/model/QVTNCloudError.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/cloud/answers/QVTNCloudPublishResultJSONParser.h"
#include "tenareccore/cloud/answers/QVTNCloudSTTResultJSONParser.h"
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"
#include "tenareccore/base/QVTNWorkerThread.h"

#include "QVLogger.h"
#include "QVFile.h"
#include "QVTNException.h"

#include <utility>

#include <curl/curl.h>

namespace {

// The reply's "result" and "jobId", read by the reader of the job's own kind.
template <class Parser>
std::pair<QVString, QVString> ReadJobReply(const std::string& reply) {
  Parser parser;
  parser.Parse(reply);
  return {parser.GetResult(), parser.GetJobId()};
}

}  // namespace

// Creates the worker thread without starting it. The name is kept as a pointer for the log calls,
// so the text must outlive the service.
QVTNCloudJobServiceBase::QVTNCloudJobServiceBase(const char* name, bool refuseNoWait,
                                                 const QVTNCloudParams& params,
                                                 IQVCustomExceptionHandler& handler,
                                                 const QVTNCloudJobRequest& request,
                                                 QVTNCloudModelManager& model)
    : m_name(name),
      m_refuseNoWait(refuseNoWait),
      m_params(params),
      m_handler(handler),
      m_jobRequest(request),
      m_model(model),
      m_thread(std::make_unique<QVTNWorkerThread>(handler, m_receiver, kQVThreadPriorityHighest)) {
  QV_LOG("%s::%s", m_name, m_name);
}

// Does not stop the thread. The derived part is already destroyed here, so a derived class whose
// run uses its own members has to stop and join in its own destructor.
QVTNCloudJobServiceBase::~QVTNCloudJobServiceBase() {
  QV_LOG("%s::~%s", m_name, m_name);
}

void QVTNCloudJobServiceBase::StartService() {
  QV_LOG("%s::StartService", m_name);
  // A service started again after a failed run (the job-request service restarts it) first
  // joins that run's ended thread: a thread not joined yet cannot start again, and the
  // request would wait for a run that never comes.
  m_thread->join();
  // Both flags still hold the values of the last run; IsDone would otherwise report the new run as
  // finished before it began.
  m_stop = false;
  m_done = false;
  if (!m_thread->start()) QVTN_THROW("kQVErrorInternal");
}

// The refusal comes before m_stop is set, so a refused call leaves the run untouched. Without wait
// the run is only asked to end and may still be going on return.
void QVTNCloudJobServiceBase::StopService(const bool& wait) {
  QV_LOG("%s::StopService", m_name);
  if (!wait && m_refuseNoWait) QVTN_THROW("kQVErrorInternal");
  m_stop = true;
  if (wait) m_thread->join();
}

// A job service cannot be held midway. The job-request service pauses an upload by stopping it and
// later starting a new one.
void QVTNCloudJobServiceBase::Pause(const bool&) {
  QV_LOG("%s::Pause, not implemented!", m_name);
  QVTN_THROW("kQVErrorInternal");
}

void QVTNCloudJobServiceBase::Resume() {
  QV_LOG("%s::Resume, not implemented!", m_name);
  QVTN_THROW("kQVErrorInternal");
}

void QVTNCloudJobServiceBase::Join() {
  QV_LOG("%s::Join", m_name);
  m_thread->join();
}

bool QVTNCloudJobServiceBase::IsHandshakeValid() const {
  return m_params.m_isHandshakeDone && m_params.IsHandShakeOkay();
}

void QVTNCloudJobServiceBase::AddRequestError(QVTNCloudErrorCode code) {
  QVTNCloudError error;
  error.m_jobRequest = m_jobRequest;
  error.m_errorCode = code;
  error.m_serviceKind = kCloudServiceNone;
  m_model.AddCloudError(error);
}

// Both job types are set to none because the missing handshake concerns the connection, not one
// request or job.
void QVTNCloudJobServiceBase::RequestHandshakeAndRecord() {
  QVTNCloudManagerService::RequestHandshake();
  QVTNCloudError error;
  error.m_jobRequest.m_jobType = kCloudJobTypeNone;
  error.m_job.m_jobType = kCloudJobTypeNone;
  error.m_errorCode = kCloudErrorHandshakeNeeded;
  error.m_serviceKind = kCloudServiceHandshake;
  m_model.AddCloudError(error);
}

void QVTNCloudJobServiceBase::RequireValidGuid() const {
  if (QVTNCloudUtils::IsValidProjectGuid(m_jobRequest.m_projectGuid)) return;
  QV_LOG("%s, refusing project guid '%s'", m_name, m_jobRequest.m_projectGuid.GetUTF8String().c_str());
  QVTN_THROW("kQVErrorInternal");
}

QVString QVTNCloudJobServiceBase::UploadCached(const char* name) {
  const QVFile cacheFolder(m_jobRequest.m_projectFolder, "job_requests");
  return QVTNCloudUtils::UploadJobRequestCacheFileToCloud(cacheFolder, name,
                                                          m_jobRequest.m_projectGuid, m_params,
                                                          m_jobRequest.m_requestId, m_stop,
                                                          m_handler)
      .m_result;
}

// RecordRunFailure recognises this exception reason and asks for a new handshake instead of
// recording a plain failure.
void QVTNCloudJobServiceBase::RequireHandshake() const {
  if (IsHandshakeValid()) return;
  QV_LOG("%s::Run, throwing due to no handshake.", m_name);
  QVTN_THROW("kAWSCredentialsInvalidError");
}

// The guid is checked before anything is uploaded under it. The first file that does not come back
// as "success" ends the loop, so the later ones are not sent.
void QVTNCloudJobServiceBase::PrepareManifestRequest() {
  RequireValidGuid();
  for (const char* cached : {"tnmanifest.xml", "presenter_video.xml", "presentation_video.xml"}) {
    if (UploadCached(cached) != "success") QVTN_THROW("kQVErrorInternal");
  }
}

// Pass null when the caught exception is not a QVTNException; it is then recorded as a plain
// failure.
void QVTNCloudJobServiceBase::RecordRunFailure(const QVTNException* exception) {
  m_success = false;
  if (exception && exception->GetReason() == "kAWSCredentialsInvalidError") {
    RequestHandshakeAndRecord();
  } else {
    AddRequestError(kCloudErrorFailed);
  }
}

// The caller keeps ownership of the handle. After the return the handle still points to this
// call's local sink and source, so both must be set anew before it performs another transfer.
int QVTNCloudJobServiceBase::PostWithoutBody(CURL* handle, const QVString& url,
                                             const std::vector<QVString>& headers,
                                             bool setConnectTimeout, std::string& reply) {
  if (!handle) QVTN_THROW("kQVErrorInternal");
  if (!m_params.m_proxy.IsEmpty()) {
    curl_easy_setopt(handle, CURLOPT_PROXY, m_params.m_proxy.GetUTF8String().c_str());
  }
  QVTNCloudUtils::CurlEnableSSLVerifyIfNeeded(m_params, handle);
  const std::string urlText = url.GetUTF8String();
  curl_easy_setopt(handle, CURLOPT_URL, urlText.c_str());
  QVTNCloudUtils::CurlAddDebugFunction(handle);
  curl_slist* list = nullptr;
  QVTNCloudUtils::CurlCreateHeaderList(headers, list, handle);
  if (setConnectTimeout) {
    QVTNCloudUtils::CurlSetConnectTimeoutMS(handle, static_cast<int>(m_params.m_connectionTimeoutMS));
  }
  QVTNCloudUtils::CurlSetResponseTimeoutMS(handle, static_cast<int>(m_params.m_responseTimeoutMS));
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  QVTNCloudResponseSink sink;
  sink.m_interrupt = &m_stop;
  QVTNCloudFileBodySource source;  // no file, nothing to send
  source.m_interrupt = &m_stop;
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, QVTNCloudUtils::CurlStringWriteCallback);
  curl_easy_setopt(handle, CURLOPT_READDATA, &source);
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, QVTNCloudUtils::CurlFileReadCallback);
  QVTNCloudUtils::CurlSetInterruptProgress(handle, m_stop);
  int result = CURLE_OK;
  try {
    // A stop before the transfer leaves result at CURLE_OK and the reply empty, which is why
    // TakeJobReply tests m_stop as well as the result.
    if (!m_stop) result = QVTNCloudUtils::CurlPerform(handle, {&sink, &source});
  } catch (...) {
    QVTNCloudUtils::CurlHeadersCleanup(list, handle);
    throw;
  }
  QVTNCloudUtils::CurlHeadersCleanup(list, handle);
  reply = sink.m_response;
  return result;
}

// The failure log text must take a string and then an int. A stopped run counts as unsuccessful
// but records no error, since the stop was asked for.
void QVTNCloudJobServiceBase::TakeJobReply(int result, const std::string& reply,
                                           const QVString& projectName, const char* failureLog) {
  if (result != CURLE_OK || m_stop) {
    QV_LOG(failureLog, projectName.GetUTF8String().c_str(), result);
    m_success = false;
    if (!m_stop) AddRequestError(kCloudErrorHTTPFailed);
    return;
  }
  const auto [jobResult, jobId] = m_jobRequest.m_jobType == kCloudJobTypeSTT
                                      ? ReadJobReply<QVTNCloudSTTResultJSONParser>(reply)
                                      : ReadJobReply<QVTNCloudPublishResultJSONParser>(reply);
  if (jobResult != "success") {
    QV_LOG("%s::Run, errorCode:%s.", m_name, jobResult.GetUTF8String().c_str());
    m_success = false;
    AddRequestError(kCloudErrorResultNotSuccess);
    return;
  }
  m_jobId = jobId;
  m_success = true;
  // Success is recorded too, as an entry with kCloudErrorNone for this request.
  AddRequestError(kCloudErrorNone);
}

// Takes the pointer by reference to fill in the caller's handle. One that is already set is
// refused, as overwriting it would leak the old handle.
void QVTNCloudJobServiceBase::CreateClassHandle(CURL*& handle) {
  if (handle) QVTN_THROW("kQVErrorInternal");
  handle = curl_easy_init();
  if (!handle) QVTN_THROW("kQVErrorInternal");
}
