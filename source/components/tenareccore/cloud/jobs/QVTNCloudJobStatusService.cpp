/*
 * Polls the cloud for the state of followed jobs and passes changes and errors to the model
 * manager. The thread in Run alternates between FetchCloudJobs and a timed wait that a stop or
 * pause cuts short. A fetch sends the ids of a copy of the list, and
 * UpdateCloudJobsFromFetchedJobs merges the reply and drops completed jobs. The curl handle and
 * its lock belong to the class, so instances take turns with requests, and Initialize must have
 * created the handle before a fetch can succeed. m_listLock covers the followed jobs and is not
 * held during the transfer.
 */
#include "tenareccore/cloud/jobs/QVTNCloudJobStatusService.h"

#include "tenareccore/cloud/model/QVTNCloudError.h"
#include "tenareccore/cloud/answers/QVTNCloudJobStatusResultJSONParser.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"

#include "QVLogger.h"
#include "QVTNException.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

#include <curl/curl.h>

CURL* QVTNCloudJobStatusService::ms_curl = nullptr;
QVMutex QVTNCloudJobStatusService::ms_requestLock;

namespace {

using Clock = std::chrono::steady_clock;

// Adapts libcurl's progress signature to the shared callback, which needs only the interrupt flag.
// A nonzero return makes libcurl abort the transfer.
int InterruptProgress(void* interrupt, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return QVTNCloudUtils::CurlDummyProgressCallback(interrupt, 0, 0, 0, 0);
}

// "jobIDList:a1,b2": no space after the colon, no trailing comma.
QVString JobIdListHeader(const std::vector<QVTNCloudJob>& jobs) {
  // For an empty list this gives a header with nothing after the colon, which libcurl does not
  // send; FetchCloudJobs returns before that case arises.
  std::string header = "jobIDList:";
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (i > 0) header += ",";
    header += jobs[i].m_id.GetUTF8String();
  }
  return QVString(header);
}

}  // namespace

QVTNCloudJobStatusService::QVTNCloudJobStatusService(const QVTNCloudParams& params,
                                                     IQVCustomExceptionHandler& handler,
                                                     IQVCloudCallback& callback,
                                                     QVTNCloudModelManager& modelManager)
    : m_exceptionHandler(handler),
      m_params(params),
      m_modelManager(modelManager),
      m_callback(callback) {
  QV_LOG("QVTNCloudJobStatusService::QVTNCloudJobStatusService");
}

QVTNCloudJobStatusService::~QVTNCloudJobStatusService() {
  QV_LOG("QVTNCloudJobStatusService::~QVTNCloudJobStatusService");
  StopService(true);
}

// The handle is shared by the whole class, so a second call without a Release in between throws.
void QVTNCloudJobStatusService::Initialize() {
  QV_LOG("QVTNCloudJobStatusService::Initialize");
  std::lock_guard<QVMutex> lock(ms_requestLock);
  if (ms_curl) QVTN_THROW("kQVErrorInternal");
  ms_curl = curl_easy_init();
  if (!ms_curl) QVTN_THROW("kQVErrorInternal");
}

// The lock makes this wait for a running fetch, which holds it for the whole request.
void QVTNCloudJobStatusService::Release() {
  QV_LOG("QVTNCloudJobStatusService::Release");
  std::lock_guard<QVMutex> lock(ms_requestLock);
  QVTNCloudUtils::CurlCleanup(ms_curl);
}

void QVTNCloudJobStatusService::StartService() {
  QV_LOG("QVTNCloudJobStatusService::StartService");
  {
    std::lock_guard<QVMutex> lock(m_pauseLock);
    m_stop = false;
    m_done = false;
    m_paused = false;
    m_pauseRequested = false;
    // Set before the thread starts, so an early Pause waits for it to halt instead of assuming
    // there is no thread.
    m_threadRunning = true;
  }
  m_thread = std::make_unique<QVTNWorkerThread>(m_exceptionHandler, m_receiver,
                                                kQVThreadPriorityHighest);
  m_thread->start();
}

void QVTNCloudJobStatusService::StopService(const bool& wait) {
  QV_LOG("QVTNCloudJobStatusService::StopService");
  if (!wait) QVTN_THROW("kQVErrorInternal");
  // A halted thread waits for m_pauseRequested alone; with only m_stop set it would stay there and
  // Join would not return.
  if (m_pauseRequested) Resume();
  m_stop = true;
  {
    std::lock_guard<QVMutex> lock(m_pollWaitLock);
    m_pollWaitCondition.Broadcast();
  }
  Join();
}

// Wakes the thread from its poll wait, but does not interrupt a transfer, which watches m_stop
// only. With wait, the call can therefore last until the current request is answered or times out.
// m_pauseLock is taken before m_pollWaitLock, and Run does not nest them the other way round.
void QVTNCloudJobStatusService::Pause(const bool& wait) {
  QV_LOG("QVTNCloudJobStatusService::Pause");
  {
    std::lock_guard<QVMutex> lock(m_pauseLock);
    if (!m_pauseRequested) {
      m_pauseRequested = true;
      if (!m_threadRunning) m_paused = true;  // no thread to hold: paused already
      std::lock_guard<QVMutex> waitLock(m_pollWaitLock);
      m_pollWaitCondition.Broadcast();
    }
  }
  if (!wait) return;
  std::lock_guard<QVMutex> lock(m_pauseLock);
  while (m_pauseRequested && !m_paused && m_threadRunning) m_pauseCondition.Wait(m_pauseLock);
}

void QVTNCloudJobStatusService::Resume() {
  QV_LOG("QVTNCloudJobStatusService::Resume");
  std::lock_guard<QVMutex> lock(m_pauseLock);
  m_pauseRequested = false;
  if (!m_threadRunning) m_paused = false;
  m_pauseCondition.Broadcast();
}

void QVTNCloudJobStatusService::Join() {
  QV_LOG("QVTNCloudJobStatusService::Join");
  if (m_thread) m_thread->join();
}

// Returns a copy, so that FetchCloudJobs can talk to the cloud without blocking AddCloudJob and
// DeleteCloudJob.
std::vector<QVTNCloudJob> QVTNCloudJobStatusService::GetCloudJobs() const {
  std::lock_guard<QVMutex> lock(m_listLock);
  return m_followedJobs;
}

void QVTNCloudJobStatusService::AddCloudJob(const QVTNCloudJob& job) {
  std::lock_guard<QVMutex> lock(m_listLock);
  m_followedJobs.push_back(job);
}

// Removes the first entry with this id. If a fetch is under way, its answer for the job finds no
// entry and is ignored.
void QVTNCloudJobStatusService::DeleteCloudJob(const QVTNCloudJob& job) {
  QV_LOG("QVTNCloudJobStatusService::DeleteCloudJob jobId:%s", job.m_id.GetUTF8String().c_str());
  std::lock_guard<QVMutex> lock(m_listLock);
  const auto it = std::find_if(m_followedJobs.begin(), m_followedJobs.end(),
                               [&](const QVTNCloudJob& j) { return j.m_id == job.m_id; });
  if (it != m_followedJobs.end()) m_followedJobs.erase(it);
}

uint64_t QVTNCloudJobStatusService::TakeLongestListLockHoldNS() {
  return m_longestListLockHoldNS.exchange(0);
}

// Merges by id: a fetched job without a followed entry changes nothing, so jobs deleted during the
// request do not come back. The lock is taken anew for each fetched job, letting other threads in
// between, but the model is called while it is held.
void QVTNCloudJobStatusService::UpdateCloudJobsFromFetchedJobs(
    const std::vector<QVTNCloudJob>& fetched) {
  QV_LOG("QVTNCloudJobStatusService::UpdateCloudJobsFromFetchedJobs");
  for (const QVTNCloudJob& job : fetched) {
    std::lock_guard<QVMutex> lock(m_listLock);
    const Clock::time_point taken = Clock::now();
    for (auto it = m_followedJobs.begin(); it != m_followedJobs.end();) {
      if (it->m_id != job.m_id) {
        ++it;
        continue;
      }
      *it = job;
      m_modelManager.UpdateCloudJobInCloudProjects(job);
      if (job.m_status != kCloudJobStatusCompleted) {
        ++it;
        continue;
      }
      // A completed job with an error message id has failed; the error goes to the model before
      // the entry is dropped.
      if (!job.m_errorMessageId.IsEmpty()) {
        QV_LOG("Cloud Job Error - jobId:%s error:%s", job.m_id.GetUTF8String().c_str(),
               job.m_errorMessageId.GetUTF8String().c_str());
        QVTNCloudError error;
        error.m_job = job;
        error.m_errorCode = kCloudErrorFailed;
        error.m_serviceKind = kCloudServiceNone;
        m_modelManager.AddCloudError(error);
      }
      // A completed job is no longer followed; the walk starts again from the front.
      m_followedJobs.erase(it);
      // Erasing invalidates the iterator. With followed ids a, b, a and a completed, the first a
      // goes, the walk restarts, passes b, removes the second a, restarts and ends with b alone.
      // It terminates because each restart follows a removal.
      it = m_followedJobs.begin();
    }
    const uint64_t heldNS = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - taken).count());
    uint64_t longest = m_longestListLockHoldNS.load();
    // When another thread changes the value, the failed exchange reloads longest; the loop ends
    // once the stored time is at least as long as this one.
    while (heldNS > longest && !m_longestListLockHoldNS.compare_exchange_weak(longest, heldNS)) {
    }
  }
}

void QVTNCloudJobStatusService::RecordError(QVTNCloudServiceKind kind, QVTNCloudErrorCode code) {
  QVTNCloudError error;
  error.m_serviceKind = kind;
  error.m_errorCode = code;
  m_modelManager.AddCloudError(error);
}

// One poll per pass. FetchCloudJobs turns failures within its try block into recorded errors, so a
// failed poll is simply followed by the next one after the usual wait.
void QVTNCloudJobStatusService::Run() {
  QV_LOG("QVTNCloudJobStatusService::Run");
  while (!m_stop) {
    {
      std::lock_guard<QVMutex> lock(m_pauseLock);
      if (m_pauseRequested) {
        QV_LOG("QVTNCloudJobStatusService::Run, Pause requested!");
        m_paused = true;
        m_pauseCondition.Broadcast();
        while (m_pauseRequested) m_pauseCondition.Wait(m_pauseLock);
        m_paused = false;
      }
    }
    FetchCloudJobs();
    const auto until = Clock::now() + std::chrono::milliseconds(m_params.m_jobStatusPollTimeMS);
    std::lock_guard<QVMutex> lock(m_pollWaitLock);
    while (!m_stop && !m_pauseRequested && Clock::now() < until) {
      // Rounds up: a remainder under 1 ms becomes 0 here, and the added 1 keeps the loop from
      // spinning.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      m_pollWaitCondition.Wait(m_pollWaitLock, static_cast<uint32_t>(left.count()) + 1);
    }
  }
  std::lock_guard<QVMutex> lock(m_pauseLock);
  m_done = true;
  m_success = true;
  m_threadRunning = false;
  m_pauseCondition.Broadcast();
}

// Returns without a request or a recorded result when nothing is followed. Otherwise it checks the
// handshake, sends the ids in a header of a POST with an empty body, and merges the parsed reply.
void QVTNCloudJobStatusService::FetchCloudJobs() {
  const std::vector<QVTNCloudJob> followed = GetCloudJobs();
  if (followed.empty()) return;
  std::lock_guard<QVMutex> lock(ms_requestLock);
  curl_slist* headerList = nullptr;
  try {
    if (!ms_curl) QVTN_THROW("kQVErrorInternal");
    if (!m_params.m_isHandshakeDone.load() || !m_params.IsHandShakeOkay()) {
      QV_LOG("QVTNCloudJobStatusService::FetchCloudJobs, throwing due to no handshake.");
      QVTN_THROW("kAWSCredentialsInvalidError");
    }
    const std::string url =
        QVTNCloudUtils::GetCloudServiceURL(m_params, "/jobstatus").GetUTF8String();
    std::vector<QVString> headers;
    QVTNCloudUtils::AddAuthorizationHeaders(headers, m_params);
    headers.push_back(JobIdListHeader(followed));
    QVTNCloudUtils::CurlCreateHeaderList(headers, headerList, ms_curl);
    QVTNCloudUtils::CurlSetConnectTimeoutMS(ms_curl, m_params.m_connectionTimeoutMS);
    QVTNCloudUtils::CurlSetResponseTimeoutMS(ms_curl, m_params.m_responseTimeoutMS);
    QVTNCloudUtils::CurlAddDebugFunction(ms_curl);
    QVTNCloudUtils::CurlEnableSSLVerifyIfNeeded(m_params, ms_curl);
    const std::string proxy = m_params.m_proxy.GetUTF8String();
    // The handle is reused between polls, so a null pointer is passed to clear a proxy set by an
    // earlier one.
    curl_easy_setopt(ms_curl, CURLOPT_PROXY, proxy.empty() ? nullptr : proxy.c_str());
    curl_easy_setopt(ms_curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(ms_curl, CURLOPT_POST, 1L);
    curl_easy_setopt(ms_curl, CURLOPT_POSTFIELDSIZE, 0L);
    QVTNCloudResponseSink sink;
    sink.m_interrupt = &m_stop;
    curl_easy_setopt(ms_curl, CURLOPT_WRITEFUNCTION, QVTNCloudUtils::CurlStringWriteCallback);
    curl_easy_setopt(ms_curl, CURLOPT_WRITEDATA, &sink);
    QVTNCloudTextBodySource body;
    body.m_interrupt = &m_stop;
    curl_easy_setopt(ms_curl, CURLOPT_READFUNCTION, QVTNCloudUtils::CurlStringReadCallback);
    curl_easy_setopt(ms_curl, CURLOPT_READDATA, &body);
    curl_easy_setopt(ms_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(ms_curl, CURLOPT_XFERINFOFUNCTION, InterruptProgress);
    curl_easy_setopt(ms_curl, CURLOPT_XFERINFODATA, &m_stop);

    int result = CURLE_OK;
    // Catches a stop or pause that came in during the setup. It takes the failure path below, but
    // records no error because nothing went wrong with the cloud.
    const bool skipped = m_stop || m_pauseRequested;
    if (!skipped) result = QVTNCloudUtils::CurlPerform(ms_curl, {&sink, &body});
    // The header list has to live until the transfer is over. Freeing it here covers both the
    // failure returns and the parsing that follow.
    QVTNCloudUtils::CurlHeadersCleanup(headerList, ms_curl);
    if (skipped || result != CURLE_OK) {
      QV_LOG("QVTNCloudJobStatusService::FetchCloudJobs, failed with res=%d", result);
      m_success = false;
      if (!m_stop && !m_pauseRequested) RecordError(kCloudServiceJobStatus, kCloudErrorHTTPFailed);
      return;
    }
    QVTNCloudJobStatusResultJSONParser parser;
    parser.Parse(sink.m_response);
    if (parser.GetResult() != QVString("success")) {
      QV_LOG("QVTNCloudJobStatusService::FetchCloudJobs, errorCode:%s.",
             parser.GetResult().GetUTF8String().c_str());
      m_success = false;
      RecordError(kCloudServiceJobStatus, kCloudErrorResultNotSuccess);
      return;
    }
    UpdateCloudJobsFromFetchedJobs(parser.GetJobs());
    RecordError(kCloudServiceJobStatus, kCloudErrorNone);
  } catch (const QVTNException& e) {
    QVTNCloudUtils::CurlHeadersCleanup(headerList, ms_curl);
    m_success = false;
    QV_LOG("QVTNCloudJobStatusService::FetchCloudJobs(), Caught QVTNException: %s",
           e.GetReason().GetUTF8String().c_str());
    // Without a valid handshake further polls would fail alike, so a new one is requested and the
    // error is filed under the handshake, not the job status.
    if (e.GetReason() == QVString("kAWSCredentialsInvalidError")) {
      QVTNCloudManagerService::RequestHandshake();
      RecordError(kCloudServiceHandshake, kCloudErrorHandshakeNeeded);
    } else {
      RecordError(kCloudServiceJobStatus, kCloudErrorFailed);
    }
  } catch (...) {
    QVTNCloudUtils::CurlHeadersCleanup(headerList, ms_curl);
    m_success = false;
    QV_LOG("QVTNCloudJobStatusService::FetchCloudJobs(), Caught unknown exception.");
    RecordError(kCloudServiceJobStatus, kCloudErrorFailed);
  }
}
