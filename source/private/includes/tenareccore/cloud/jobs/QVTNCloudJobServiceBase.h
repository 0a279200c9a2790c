// The life cycle the upload, publish and speech-to-text job services share: a worker
// thread that runs the subclass's Run once per StartService, the stop, done and success
// flags, the request copy, and the error records the jobs leave in the cloud model.
// Pausing is not supported by any job. A subclass stops its thread in its own destructor
// (StopService(true)), since the thread calls the subclass's Run.
#pragma once

#include "tenareccore/cloud/jobs/IQVTNCloudJobService.h"
#include "tenareccore/cloud/model/QVTNCloudEnums.h"
#include "tenareccore/cloud/model/QVTNCloudJobRequest.h"
#include "tenareccore/cloud/model/QVTNCloudThreadCallbackReceiver.h"
#include "TenarecCoreExport.h"

#include "QVTNException.h"
#include "QVString.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class IQVCustomExceptionHandler;
class QVTNCloudModelManager;
class QVTNCloudParams;
class QVTNWorkerThread;
typedef void CURL;  // libcurl's easy handle, as libcurl declares it

class TENARECCORE_EXPORT QVTNCloudJobServiceBase : public IQVTNCloudJobService {
 public:
  ~QVTNCloudJobServiceBase() override;
  QVTNCloudJobServiceBase(const QVTNCloudJobServiceBase&) = delete;
  QVTNCloudJobServiceBase& operator=(const QVTNCloudJobServiceBase&) = delete;

  // Clears stop and done (success and the job id keep their values) and starts the thread.
  void StartService() override;
  // Sets stop, which aborts the job's transfer in flight, and joins when wait is true.
  void StopService(const bool& wait) override;
  // Not supported: "kQVErrorInternal".
  void Pause(const bool& wait) override;
  void Resume() override;
  void Join() override;
  bool IsDone() const override { return m_done; }
  bool IsSuccess() const override { return m_success; }
  bool IsPaused() const override { return false; }
  const QVTNCloudJobRequest& GetJobRequest() const override { return m_jobRequest; }
  const QVString& GetJobId() const override { return m_jobId; }

 protected:
  // `name` prefixes the log lines ("QVTNCloudUploadService::StartService"). With
  // `refuseNoWait` a StopService(false) raises "kQVErrorInternal".
  QVTNCloudJobServiceBase(const char* name, bool refuseNoWait, const QVTNCloudParams& params,
                          IQVCustomExceptionHandler& handler, const QVTNCloudJobRequest& request,
                          QVTNCloudModelManager& model);

  // The handshake is done and has not expired.
  bool IsHandshakeValid() const;
  // An error record about this request with the code (kCloudErrorNone clears an earlier one).
  void AddRequestError(QVTNCloudErrorCode code);
  // Asks for a new handshake and records that one is needed (about no request or job).
  void RequestHandshakeAndRecord();
  // The request's project guid is one that may go on the wire; else raises
  // "kQVErrorInternal", logged, before anything is sent.
  void RequireValidGuid() const;
  // Uploads the request's cached copy of `name` (job_requests/<requestId>_<name>); an empty
  // result when it is missing or the job is stopping.
  QVString UploadCached(const char* name);
  // A handshake that is done and has not expired; else "kAWSCredentialsInvalidError".
  void RequireHandshake() const;
  // What a publish or speech-to-text request sends first: a guid that may go on the wire and
  // the request's three cached manifests (one missing: "kQVErrorInternal").
  void PrepareManifestRequest();
  // A job's run that ended with an exception (null: not a QVTNException): failed; a refused
  // credential asks for a new handshake, anything else is this request's error.
  void RecordRunFailure(const QVTNException* exception);
  // A POST with an empty body (libcurl told its length, 0) on a handle the caller holds,
  // with the stop flag on every callback; skipped when stopping. Returns libcurl's result
  // (0 when nothing was sent); the reply lands in `reply`.
  // The outcome of a publish or speech-to-text POST: a failed or stopped transfer (logged
  // with `failureLog`, a format taking the project name and libcurl's result) records
  // kCloudErrorHTTPFailed unless stopping; a reply that is not "success" records
  // kCloudErrorResultNotSuccess; "success" keeps the reply's job id and records
  // kCloudErrorNone. A reply that is no JSON raises "kQVErrorInternal".
  void TakeJobReply(int result, const std::string& reply, const QVString& projectName,
                    const char* failureLog);
  // Makes a class-wide handle once: "kQVErrorInternal" when it exists or cannot be made.
  static void CreateClassHandle(CURL*& handle);
  int PostWithoutBody(CURL* handle, const QVString& url, const std::vector<QVString>& headers,
                      bool setConnectTimeout, std::string& reply);

  const char* m_name;
  bool m_refuseNoWait;
  const QVTNCloudParams& m_params;
  IQVCustomExceptionHandler& m_handler;
  QVTNCloudJobRequest m_jobRequest;
  QVTNCloudModelManager& m_model;
  QVString m_jobId;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_success{true};
  QVTNCloudThreadCallbackReceiver m_receiver{this};
  std::unique_ptr<QVTNWorkerThread> m_thread;
};
