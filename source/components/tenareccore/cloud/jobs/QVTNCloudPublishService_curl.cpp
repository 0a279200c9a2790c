/*
 * Asks the cloud service to publish one project and records the outcome on the job. Initialize
 * sets up one curl handle shared by the jobs of this class and Release cleans it up, so Run has to
 * fall between the two. Run looks up the project name, requires a handshake, prepares the manifest
 * and uploads the cached captions, then sends a post without a body whose publishing data travels
 * in its headers. A failure in the lookup or handshake goes to RecordRunFailure; a later exception
 * ends as kCloudErrorFailed.
 */
#include "tenareccore/cloud/jobs/QVTNCloudPublishService.h"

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
// Guards gHandle while Run posts: a libcurl easy handle must not be used by two threads at once.
QVMutex gHandleMutex;

// Joins without a space, so "A" and "b" give "A:b".
QVString Header(const char* name, const QVString& value) { return QVString(name) + ":" + value; }

}  // namespace

QVTNCloudPublishService::QVTNCloudPublishService(const QVTNCloudParams& params,
                                                 IQVCustomExceptionHandler& handler,
                                                 const QVTNCloudJobRequest& request,
                                                 QVTNCloudModelManager& model)
    : QVTNCloudJobServiceBase("QVTNCloudPublishService", true, params, handler, request, model) {}

// Stops the service while this object is still complete; in a base destructor the derived part
// would already be gone.
QVTNCloudPublishService::~QVTNCloudPublishService() { StopService(true); }

void QVTNCloudPublishService::Initialize() {
  QV_LOG("QVTNCloudPublishService::Initialize");
  CreateClassHandle(gHandle);
}

void QVTNCloudPublishService::Release() {
  QV_LOG("QVTNCloudPublishService::Release");
  QVTNCloudUtils::CurlCleanup(gHandle);
}

void QVTNCloudPublishService::Run() {
  QV_LOG("QVTNCloudPublishService::Run");
  try {
    const QVString projectName = m_model.GetCloudProjectForGuid(m_jobRequest.m_projectGuid).m_name;
    const std::string name = projectName.GetUTF8String();
    RequireHandshake();
    // Declared outside the inner try so that its catch can log it; it is still CURLE_OK if the
    // failure came before the post.
    int result = CURLE_OK;
    try {
      PrepareManifestRequest();
      UploadCached("ClosedCaption.txt");  // a request without captions publishes without them

      const QVTNCloudPublishRequestData& data = m_jobRequest.m_publishData;
      std::vector<QVString> headers;
      QVTNCloudUtils::AddAuthorizationHeaders(headers, m_params);
      headers.push_back(Header(kCloudProjectGuid, m_jobRequest.m_projectGuid));
      headers.push_back(QVString(kCloudJobRequestId) + ": " +
                        QVString(std::to_string(m_jobRequest.m_requestId)));
      headers.push_back(Header(kCloudUserName, QVString()));
      headers.push_back(Header(kCloudProjectName, projectName));
      headers.push_back(Header(kCloudVideoTitle, data.m_videoTitle));
      headers.push_back(Header(kCloudUserEmail, data.m_emailAddress));
      headers.push_back(Header(kCloudIsVideoPrivate, data.m_isVideoPrivate ? "true" : "false"));
      headers.push_back(Header(kCloudDropboxAccessKey, data.m_dropboxAccess));
      headers.push_back(Header(kCloudDropboxSecretKey, data.m_dropboxSecret));
      headers.push_back(Header(kCloudDropboxUserName, data.m_dropboxUserName));
      headers.push_back(Header(kCloudYoutubeAccessKey, data.m_youtubeAccess));
      headers.push_back(Header(kCloudYoutubeSecretKey, data.m_youtubeRefresh));
      headers.push_back(Header(kCloudYoutubeUserName, data.m_youtubeUserName));
      headers.push_back(Header(kCloudPublishQuality, QVString(std::to_string(m_params.m_publishQuality))));
      const QVString url = QVTNCloudUtils::GetCloudServiceURL(
          m_params, QVString("/publish/") + QVTNCloudUtils::Escape(m_jobRequest.m_projectGuid));

      std::string reply;
      {
        // The lock covers the post alone. The reply lands in a local string, so it is handled with
        // the handle free for another job.
        std::lock_guard<QVMutex> lock(gHandleMutex);
        result = PostWithoutBody(gHandle, url, headers, false, reply);
      }
      TakeJobReply(result, reply, projectName,
                   "QVTNCloudPublishService::Run, failed to publish project %s with res = %d.");
    } catch (...) {
      // Catches QVTNException too, so nothing thrown after the handshake check reaches the outer
      // handlers.
      QV_LOG("QVTNCloudPublishService::Run, failed to publish project %s with res = %d.",
             name.c_str(), result);
      m_success = false;
      AddRequestError(kCloudErrorFailed);
    }
  } catch (const QVTNException& e) {
    RecordRunFailure(&e);
  } catch (...) {
    RecordRunFailure(nullptr);
  }
  // Both outer handlers fall through to here, so a failed run also counts as done.
  m_done = true;
}
