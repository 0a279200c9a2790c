/*
 * Asks the cloud service for speech-to-text on one project, in the language the request names.
 * Initialize and Release bracket the life of a curl handle that the jobs of this class share, and
 * Run borrows it under a mutex for a single post without a body. Run checks the handshake and
 * prepares the manifest before it builds the headers and posts, then hands the reply to
 * TakeJobReply. An exception at any of these steps goes to RecordRunFailure.
 */
#include "tenareccore/cloud/jobs/QVTNCloudSTTService.h"

#include "tenareccore/cloud/model/QVTNCloudConstants.h"
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/cloud/model/QVTNCloudProject.h"
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"

#include "QVLogger.h"
#include "QVMutex.h"
#include "QVTNException.h"

#include <mutex>
#include <string>

#include <curl/curl.h>

namespace {

CURL* gHandle = nullptr;
// Held for the whole transfer, so jobs running side by side post one after the other.
QVMutex gHandleMutex;

}  // namespace

QVTNCloudSTTService::QVTNCloudSTTService(const QVTNCloudParams& params,
                                         IQVCustomExceptionHandler& handler,
                                         const QVTNCloudJobRequest& request,
                                         QVTNCloudModelManager& model)
    : QVTNCloudJobServiceBase("QVTNCloudSTTService", true, params, handler, request, model) {}

QVTNCloudSTTService::~QVTNCloudSTTService() { StopService(true); }

void QVTNCloudSTTService::Initialize() {
  QV_LOG("QVTNCloudSTTService::Initialize");
  CreateClassHandle(gHandle);
}

void QVTNCloudSTTService::Release() {
  QV_LOG("QVTNCloudSTTService::Release");
  QVTNCloudUtils::CurlCleanup(gHandle);
}

void QVTNCloudSTTService::Run() {
  QV_LOG("QVTNCloudSTTService::Run");
  try {
    const QVString projectName = m_model.GetCloudProjectForGuid(m_jobRequest.m_projectGuid).m_name;
    RequireHandshake();
    PrepareManifestRequest();
    // The language header needs a value, so a request without a language is sent as "en_US";
    // "de_DE" would pass through unchanged.
    const QVString language = m_jobRequest.m_sttData.m_language.IsEmpty()
                                  ? QVString("en_US")
                                  : m_jobRequest.m_sttData.m_language;
    std::vector<QVString> headers;
    QVTNCloudUtils::AddAuthorizationHeaders(headers, m_params);
    headers.push_back(QVString(kCloudProjectGuid) + ":" + m_jobRequest.m_projectGuid);
    headers.push_back(QVString(kCloudJobRequestId) + ": " +
                      QVString(std::to_string(m_jobRequest.m_requestId)));
    headers.push_back(QVString(kCloudProjectName) + ":" + projectName);
    headers.push_back(QVString(kCloudLanguage) + ":" + language);
    const QVString url = QVTNCloudUtils::GetCloudServiceURL(
        m_params, QVString("/stt/") + QVTNCloudUtils::Escape(m_jobRequest.m_projectGuid));

    std::string reply;
    int result = CURLE_OK;
    {
      // The inner scope releases the mutex before TakeJobReply, which needs only the local result
      // and reply.
      std::lock_guard<QVMutex> lock(gHandleMutex);
      result = PostWithoutBody(gHandle, url, headers, true, reply);
    }
    TakeJobReply(result, reply, projectName,
                 "QVTNCloudS2TService::Run, failed to generate S2T project %s with res = %d.");
  } catch (const QVTNException& e) {
    RecordRunFailure(&e);
  } catch (...) {
    RecordRunFailure(nullptr);
  }
  // Set last, after success or failure has been recorded.
  m_done = true;
}
