/*
 * Runs the worker thread that performs the cloud handshake, and starts, pauses and stops the job
 * request and job status services alongside it. RequestHandshake raises a flag, the loop in Run
 * sees it, DoHandshake makes the HTTP call, and the reply's settings land in m_params while the
 * outcome goes to the model manager. A failed handshake leaves the flag up, so the loop tries
 * again after a growing delay. Pause and stop set their own flag first and then m_interrupt, which
 * cuts waits short. SetCloudParams and Initialize come before StartService, and StopService comes
 * before Release.
 */
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"

#include "tenareccore/cloud/requests/QVHTTPUploadUtils.h"
#include "tenareccore/cloud/uploads/QVTNCloudAWSMultipartFileUploader.h"
#include "tenareccore/cloud/uploads/QVTNCloudAWSMultipartUploadService.h"
#include "tenareccore/cloud/jobs/QVTNCloudPublishService.h"
#include "tenareccore/cloud/jobs/QVTNCloudSTTService.h"
#include "tenareccore/cloud/jobs/QVTNCloudUploadService.h"

#include "tenareccore/cloud/model/QVTNCloudError.h"
#include "tenareccore/cloud/answers/QVTNCloudHandshakeResultJSONParser.h"
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"

#include "QVLogger.h"
#include "QVPublicUtils.h"
#include "QVTNException.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

#include <curl/curl.h>

// Shared by the whole class, not held per object. It stays true from the request until a handshake
// succeeds or the test reset clears it.
std::atomic<bool> QVTNCloudManagerService::ms_isHandshakeRequested{false};
QVMutex QVTNCloudManagerService::ms_isHandshakeRequestedMutex;
QVCondition QVTNCloudManagerService::ms_isHandshakeRequestedCondition;
// Indexed by the lock number that OpenSSL passes to OpenSSLLockingFunction.
std::vector<std::unique_ptr<QVMutex>> QVTNCloudManagerService::ms_openSSLMutexes;

namespace {

// The progress hook on the interrupt flag, in libcurl's current signature.
int InterruptProgress(void* interrupt, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // libcurl aborts a transfer when this hook returns nonzero, so the shared callback's result is
  // passed back unchanged. The byte counts play no part and go in as zeros.
  return QVTNCloudUtils::CurlDummyProgressCallback(interrupt, 0, 0, 0, 0);
}

}  // namespace

QVTNCloudManagerService::QVTNCloudManagerService(IQVCloudCallback& callback,
                                                 IQVCustomExceptionHandler& handler)
    : m_exceptionHandler(handler), m_callback(callback) {}

QVTNCloudManagerService::~QVTNCloudManagerService() {
  QV_LOG("QVTNCloudManagerService::~QVTNCloudManagerService");
  // The worker uses m_pCurl, so it has to be joined before Release gives the handle back.
  StopService(true);
  Release();
}

void QVTNCloudManagerService::SetCloudParams(const QVTNCloudParams& params) {
  QV_LOG("QVTNCloudManagerService::SetCloudParams");
  m_params = params;
}

void QVTNCloudManagerService::Initialize() {
  QV_LOG("QVTNCloudManagerService::Initialize");
  const int lockCount = QVPublicUtils::GetOpenSSLLockCount();
  // The mutexes are created before the callback is registered, because the callback raises for a
  // number that has no mutex.
  for (int i = 0; i < lockCount; ++i) ms_openSSLMutexes.push_back(std::make_unique<QVMutex>());
  QVPublicUtils::SetOpenSSLLockingCallback(&OpenSSLLockingFunction);
  // A handle still held from an earlier Initialize raises here instead of being overwritten and
  // leaked.
  if (m_pCurl) {
    QV_LOG("m_pCurl not freed.");
    QVTN_THROW("kQVErrorInternal");
  }
  m_pCurl = curl_easy_init();
  if (!m_pCurl) {
    QV_LOG("curl_easy_init() failed.");
    QVTN_THROW("kQVErrorInternal");
  }
  // Receives m_params as they stand now, so SetCloudParams has to be called before Initialize.
  QVHTTPUploadUtils::Initialize(m_params);
  QVTNCloudAWSMultipartFileUploader::Initialize();
  QVTNCloudAWSMultipartUploadService::Initialize();
  QVTNCloudJobStatusService::Initialize();
  QVTNCloudJobRequestService::Initialize();
  QVTNCloudUploadService::Initialize();
  QVTNCloudPublishService::Initialize();
  QVTNCloudSTTService::Initialize();
}

void QVTNCloudManagerService::OpenSSLLockingFunction(int mode, int n, const char*, int) {
  // With 4 mutexes, n from 0 to 3 passes, while 4 or -1 raises.
  if (n < 0 || static_cast<size_t>(n) >= ms_openSSLMutexes.size() || !ms_openSSLMutexes[n]) {
    QV_LOG("locking_function, n >= ms_openSSLMutexes.size() || ms_openSSLMutexes.at(n) == NULL "
           "|| ms_openSSLMutexes.at(n)->get() == NULL ");
    QVTN_THROW("kQVErrorInternal");
  }
  // Only the lowest bit of mode decides: 5 (binary 101) locks, 6 (binary 110) unlocks.
  if (mode & 1) {
    ms_openSSLMutexes[n]->Lock();
  } else {
    ms_openSSLMutexes[n]->Unlock();
  }
}

// Undoes Initialize in reverse order, so the helpers set up last are released first and the curl
// handle goes after the services.
void QVTNCloudManagerService::Release() {
  QV_LOG("QVTNCloudManagerService::Release");
  QVTNCloudSTTService::Release();
  QVTNCloudPublishService::Release();
  QVTNCloudUploadService::Release();
  QVTNCloudJobRequestService::Release();
  QVTNCloudJobStatusService::Release();
  QVTNCloudAWSMultipartUploadService::Release();
  QVTNCloudAWSMultipartFileUploader::Release();
  QVHTTPUploadUtils::Release();
  QVTNCloudUtils::CurlCleanup(m_pCurl);
  // OpenSSL must stop calling back before the mutexes go. The other way round, a call in between
  // would find an empty vector and raise.
  QVPublicUtils::SetOpenSSLLockingCallback(nullptr);
  ms_openSSLMutexes.clear();
}

void QVTNCloudManagerService::RequestHandshake() {
  // Requests made while one is pending merge into it, including those made while its handshake is
  // still running.
  if (ms_isHandshakeRequested) return;
  std::lock_guard<QVMutex> lock(ms_isHandshakeRequestedMutex);
  ms_isHandshakeRequested = true;
  ms_isHandshakeRequestedCondition.Broadcast();
}

void QVTNCloudManagerService::ResetHandshakeRequestForTesting() {
  std::lock_guard<QVMutex> lock(ms_isHandshakeRequestedMutex);
  ms_isHandshakeRequested = false;
}

void QVTNCloudManagerService::StartService() {
  QV_LOG("QVTNCloudManagerService::StartService");
  {
    std::lock_guard<QVMutex> lock(m_flagMutex);
    m_done = false;
    m_stopRequested = false;
    m_pauseRequested = false;
    m_interrupt = false;
    m_paused = false;
    // Set before the thread starts, so a Pause arriving straight away waits for the loop to report
    // itself paused instead of taking the path for a missing thread. A handshake requested earlier
    // is not reset here and is served once the loop runs.
    m_threadRunning = true;
  }
  m_handshakeFailuresInRow = 0;
  m_thread = std::make_unique<QVTNWorkerThread>(m_exceptionHandler, m_receiver,
                                                kQVThreadPriorityHighest);
  m_thread->start();
  m_jobRequestService.StartService();
  m_jobStatusService.StartService();
}

void QVTNCloudManagerService::StopService(const bool& wait) {
  QV_LOG("QVTNCloudManagerService::StopService");
  // Only a waiting stop is supported; false raises before any flag is touched.
  if (!wait) QVTN_THROW("kQVErrorInternal");
  // A pause request not yet taken up would hold the thread before it sees the stop.
  if (m_pauseRequested) Resume();
  // The flag goes up before the wake-up, because Run leaves its inner loop on the interrupt and
  // must then find the stop in its outer condition. The thread is told first and joined last, so
  // it can wind down while the two services are being stopped.
  m_stopRequested = true;
  WakeThread();
  m_jobStatusService.StopService(true);
  m_jobRequestService.StopService(true);
  Join();
}

void QVTNCloudManagerService::WakeThread() {
  // The interrupt is set before the broadcasts, so a woken waiter sees it when it tests its
  // condition again. Pause calls this while holding m_flagMutex, so code that holds either mutex
  // locked below must not wait for m_flagMutex, or the two threads would deadlock.
  m_interrupt = true;
  {
    std::lock_guard<QVMutex> lock(ms_isHandshakeRequestedMutex);
    ms_isHandshakeRequestedCondition.Broadcast();
  }
  std::lock_guard<QVMutex> lock(m_sleepMutex);
  m_sleepCondition.Broadcast();
}

void QVTNCloudManagerService::Pause(const bool& wait) {
  QV_LOG("QVTNCloudManagerService::Pause");
  {
    std::lock_guard<QVMutex> lock(m_flagMutex);
    // A repeated Pause skips the wake-up but still waits if asked to, and is still passed on to
    // the two services.
    if (!m_pauseRequested) {
      m_pauseRequested = true;
      if (!m_threadRunning) m_paused = true;  // no thread to hold: paused already
      WakeThread();
    }
  }
  if (wait) {
    // Run sets m_paused, so this waits until the loop really stands still. A Resume or the end of
    // the thread also releases the wait, since the report might then never come.
    std::lock_guard<QVMutex> lock(m_flagMutex);
    while (m_pauseRequested && !m_paused && m_threadRunning) m_pauseCondition.Wait(m_flagMutex);
  }
  m_jobStatusService.Pause(wait);
  m_jobRequestService.Pause(wait);
}

void QVTNCloudManagerService::Resume() {
  QV_LOG("QVTNCloudManagerService::Resume");
  std::lock_guard<QVMutex> lock(m_flagMutex);
  m_pauseRequested = false;
  // With a live thread, Run clears m_paused itself when it leaves its wait.
  if (!m_threadRunning) m_paused = false;
  // The interrupt stays up if a stop is under way; otherwise the worker could go back to sleep and
  // Join would not return.
  m_interrupt = m_stopRequested.load();
  // A fresh start: the next failed handshake is retried after the first, short wait.
  m_handshakeFailuresInRow = 0;
  m_pauseCondition.Broadcast();
  m_jobRequestService.Resume();
  m_jobStatusService.Resume();
}

void QVTNCloudManagerService::Join() {
  QV_LOG("QVTNCloudManagerService::Join");
  if (m_thread) m_thread->join();
}

// Doubles the first delay for each further failure in a row, up to the cap. With a first delay of
// 500 and a cap of 3000, failures 1 to 4 give 500, 1000, 2000 and 3000 (4000 cut back). Zero
// failures give the first delay, and a cap below the first delay is raised to it. The 64-bit delay
// leaves room for the last doubling before the cut.
uint32_t QVTNCloudManagerService::RetryDelayMS(uint32_t failuresInRow) const {
  const uint32_t first = m_params.m_jobRequestQueueSleepTimeMS;
  const uint32_t cap = std::max(first, m_retryCapMS.load());
  uint64_t delay = first;
  for (uint32_t i = 1; i < failuresInRow && delay < cap; ++i) delay *= 2;
  return static_cast<uint32_t>(std::min<uint64_t>(delay, cap));
}

void QVTNCloudManagerService::Run() {
  QV_LOG("QVTNCloudManagerService::Run");
  while (!m_stopRequested) {
    {
      std::lock_guard<QVMutex> lock(m_flagMutex);
      if (m_pauseRequested) {
        QV_LOG("QVTNCloudManagerService::Run, Pause requested!");
        m_paused = true;
        // Releases a Pause that is waiting for m_paused.
        m_pauseCondition.Broadcast();
        while (m_pauseRequested) m_pauseCondition.Wait(m_flagMutex);
        m_paused = false;
      }
    }
    while (!m_stopRequested) {
      if (ms_isHandshakeRequested) {
        if (!m_interrupt) DoHandshake();
        // DoHandshake clears the flag only on success, so a flag still up without an interrupt
        // means a failure, and the loop goes on to the retry delay.
        if (!ms_isHandshakeRequested || m_interrupt) break;
        const uint32_t delayMS = RetryDelayMS(m_handshakeFailuresInRow);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMS);
        std::lock_guard<QVMutex> lock(m_sleepMutex);
        // Woken early only by a pause or a stop (they set the interrupt first).
        while (!m_interrupt && std::chrono::steady_clock::now() < until) {
          const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
              until - std::chrono::steady_clock::now());
          // The cast drops fractions, so 0.4 ms left would become a wait of 0; adding one makes it
          // 1.
          m_sleepCondition.Wait(m_sleepMutex, static_cast<uint32_t>(left.count()) + 1);
        }
        // Returns to the outer loop, so pause and stop are checked before the next try.
        break;
      }
      if (m_interrupt) break;
      std::lock_guard<QVMutex> lock(ms_isHandshakeRequestedMutex);
      // Both conditions are tested under the mutex that RequestHandshake and WakeThread broadcast
      // under, so a wake-up cannot slip in between the test and the wait.
      while (!ms_isHandshakeRequested && !m_interrupt) {
        ms_isHandshakeRequestedCondition.Wait(ms_isHandshakeRequestedMutex);
      }
    }
  }
  std::lock_guard<QVMutex> lock(m_flagMutex);
  m_done = true;
  m_success = true;
  // Together with the broadcast this releases a Pause still waiting for a loop that will no longer
  // report itself paused.
  m_threadRunning = false;
  m_pauseCondition.Broadcast();
}

// Setting m_serviceKind makes AddCloudError file the code under the handshake service in place of
// the previous one, so kCloudErrorNone wipes out an earlier failure.
void QVTNCloudManagerService::RecordHandshakeError(QVTNCloudErrorCode code) {
  QVTNCloudError error;
  error.m_errorCode = code;
  error.m_serviceKind = kCloudServiceHandshake;
  m_modelManager.AddCloudError(error);
}

void QVTNCloudManagerService::DoHandshake() {
  std::lock_guard<QVMutex> lock(m_handshakeMutex);
  if (!m_pCurl) QVTN_THROW("kQVErrorInternal");
  // Declared outside the try block so that the handler can free the list too.
  curl_slist* headerList = nullptr;
  try {
    const std::string url =
        QVTNCloudUtils::GetCloudServiceURL(m_params, "/handshake").GetUTF8String();
    std::vector<QVString> headers;
    QVTNCloudUtils::AddAuthorizationHeaders(headers, m_params);
    QVTNCloudUtils::CurlCreateHeaderList(headers, headerList, m_pCurl);
    QVTNCloudUtils::CurlSetConnectTimeoutMS(m_pCurl, m_params.m_connectionTimeoutMS);
    QVTNCloudUtils::CurlSetResponseTimeoutMS(m_pCurl, m_params.m_responseTimeoutMS);
    QVTNCloudUtils::CurlAddDebugFunction(m_pCurl);
    QVTNCloudUtils::CurlEnableSSLVerifyIfNeeded(m_params, m_pCurl);
    const std::string proxy = m_params.m_proxy.GetUTF8String();
    // The handle is reused between handshakes, so the proxy is set each time. Null drops an
    // earlier one, whereas an empty string would also make libcurl ignore proxies named in the
    // environment.
    curl_easy_setopt(m_pCurl, CURLOPT_PROXY, proxy.empty() ? nullptr : proxy.c_str());
    curl_easy_setopt(m_pCurl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_pCurl, CURLOPT_HTTPGET, 1L);
    QVTNCloudResponseSink sink;
    sink.m_interrupt = &m_interrupt;
    curl_easy_setopt(m_pCurl, CURLOPT_WRITEFUNCTION, QVTNCloudUtils::CurlStringWriteCallback);
    curl_easy_setopt(m_pCurl, CURLOPT_WRITEDATA, &sink);
    QVTNCloudFileBodySource body;
    body.m_interrupt = &m_interrupt;
    curl_easy_setopt(m_pCurl, CURLOPT_READFUNCTION, QVTNCloudUtils::CurlFileReadCallback);
    curl_easy_setopt(m_pCurl, CURLOPT_READDATA, &body);
    // libcurl calls the progress hook only when this option is 0.
    curl_easy_setopt(m_pCurl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_pCurl, CURLOPT_XFERINFOFUNCTION, InterruptProgress);
    curl_easy_setopt(m_pCurl, CURLOPT_XFERINFODATA, &m_interrupt);

    int result = CURLE_OK;
    // result starts as CURLE_OK, so a skipped transfer would look like a success if Resume lowered
    // the interrupt before the test below.
    bool performed = false;
    if (!m_interrupt) {
      result = QVTNCloudUtils::CurlPerform(m_pCurl, {&sink, &body});
      performed = true;
    }
    QVTNCloudUtils::CurlHeadersCleanup(headerList, m_pCurl);
    if (performed && result == CURLE_OK && !m_interrupt) {
      QVTNCloudHandshakeResultJSONParser parser;
      parser.Parse(sink.m_response);
      if (parser.GetResult() == QVString("success")) {
        const QVTNCloudParams& reply = parser.GetParams();
        // Only selected reply fields are copied, because taking over the whole parameter object
        // would replace the local settings as well.
        m_params.m_isHandshakeDone = true;
        m_params.m_isServiceEnabled = reply.m_isServiceEnabled.load();
        m_params.m_isMultipartUpload = reply.m_isMultipartUpload.load();
        m_params.SetHandshakeTexts(reply.GetHandshakeTexts());
        m_params.SetIsHandShakeOkay(parser.IsHandshakeOkay());
        ms_isHandshakeRequested = false;
        m_handshakeFailuresInRow = 0;
        RecordHandshakeError(kCloudErrorNone);
        return;
      }
      QV_LOG("QVTNCloudManagerService::DoHandshake, errorCode:%s.",
             parser.GetResult().GetUTF8String().c_str());
      m_params.SetIsHandShakeOkay(false);
      // A reply other than "success" counts as a failure although the transfer worked. The request
      // flag stays up, so Run retries.
      ++m_handshakeFailuresInRow;
      RecordHandshakeError(kCloudErrorResultNotSuccess);
      return;
    }
    QV_LOG("QVTNCloudManagerService::DoHandshake, failed with res=%d", result);
    m_params.SetIsHandShakeOkay(false);
    // A transfer cut off by pause or stop is neither counted nor reported. The request is still
    // pending, so a resumed loop tries it again.
    if (!m_interrupt) {
      ++m_handshakeFailuresInRow;
      RecordHandshakeError(kCloudErrorHTTPFailed);
    }
  } catch (...) {
    // The exception ends here so that the worker loop survives, and it lengthens the retry delay
    // like other failures.
    QV_LOG("QVTNCloudManagerService::DoHandshake, Caught unknown exception.");
    QVTNCloudUtils::CurlHeadersCleanup(headerList, m_pCurl);
    m_params.SetIsHandShakeOkay(false);
    ++m_handshakeFailuresInRow;
    RecordHandshakeError(kCloudErrorFailed);
  }
}

QVTNCloudModelManager& QVTNCloudManagerService::GetModelManager() { return m_modelManager; }
