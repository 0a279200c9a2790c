// The job service of an upload request: brings a project folder's caption texts and
// recorded audio, or all its media when it has no recorded audio, up to the cloud service.
// It first asks which files the service holds already (the upload test), then sends each
// missing one in one PUT or, above the multipart threshold, straight into S3. Outcomes are
// error records in the cloud model. Its one-file upload also serves the publish and
// speech-to-text jobs.
//
// On the wire a file is "<machine guid>/<project guid>/<path below the folder>" (the key,
// percent-encoded per segment only in URL paths), its size an unsigned 64-bit decimal and
// its modification time the foundation's time value: 100-ns ticks since 1970-01-01 UTC, in
// decimal, the same number in "fileModDate", the upload test and "x-amz-meta-file-mod-date".
#pragma once

#include "tenareccore/cloud/jobs/QVTNCloudJobServiceBase.h"
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"
#include "TenarecCoreExport.h"

#include "QVFile.h"
#include "QVString.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

class TENARECCORE_EXPORT QVTNCloudUploadService : public QVTNCloudJobServiceBase {
 public:
  QVTNCloudUploadService(const QVTNCloudParams& params, IQVCustomExceptionHandler& handler,
                         const QVTNCloudJobRequest& request, QVTNCloudModelManager& model);
  ~QVTNCloudUploadService() override;

  // The class-wide handle of the upload tests; made and freed by the cloud manager.
  static void Initialize();
  static void Release();

  // Whether a speech-to-text request that depends on this upload may start.
  bool IsAudioUploaded() const override { return m_audioUploaded; }

  // Uploads one file under `key`; m_result is "success" or the failing result (possibly
  // empty). Raises "kAWSCredentialsInvalidError" without a valid handshake or when S3
  // refuses the key pair, and what a failed transfer raises.
  static QVTNCloudDefaultResultStruct UploadFileToCloud(const QVString& key, const QVFile& file,
                                                        const QVTNCloudParams& params,
                                                        const std::atomic<bool>& stop,
                                                        IQVCustomExceptionHandler& handler);

  // The files of a project folder the job considers, in listing order: regular files below
  // the folder reached through no link, whose names have no control character.
  static std::vector<QVString> ListProjectFiles(const QVFile& folder);

 private:
  void Run() override;
  void PopulateKeysToUploadMap(const std::vector<QVString>& keys,
                               const std::vector<uint64_t>& sizes,
                               const std::vector<uint64_t>& modDates);

  std::atomic<bool> m_audioUploaded{false};
  std::map<QVString, bool> m_keysToUpload;
};
