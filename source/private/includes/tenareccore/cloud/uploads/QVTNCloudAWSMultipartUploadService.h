// Uploads one part of an S3 multipart upload on a worker thread of its own, through an
// upload slot of the range upload. Made, started, joined and restarted by the file uploader.
#pragma once

#include "tenareccore/cloud/model/IQVTNCloudService.h"
#include "tenareccore/cloud/model/QVTNCloudThreadCallbackReceiver.h"
#include "TenarecCoreExport.h"

#include "QVFile.h"
#include "QVString.h"

#include <atomic>
#include <cstdint>
#include <memory>

class IQVCustomExceptionHandler;
class QVTNCloudParams;
class QVTNWorkerThread;

class TENARECCORE_EXPORT QVTNCloudAWSMultipartUploadService : public IQVTNCloudService {
 public:
  QVTNCloudAWSMultipartUploadService(const QVTNCloudParams& params, const std::atomic<bool>& abort,
                                     IQVCustomExceptionHandler& handler, const QVString& uploadID,
                                     const QVString& key, const QVFile& file,
                                     const uint64_t& partNumber);
  ~QVTNCloudAWSMultipartUploadService() override;
  QVTNCloudAWSMultipartUploadService(const QVTNCloudAWSMultipartUploadService&) = delete;
  QVTNCloudAWSMultipartUploadService& operator=(const QVTNCloudAWSMultipartUploadService&) =
      delete;

  static void Initialize();
  static void Release();

  void StartService() override;
  // Only a waiting stop: wait false raises "kQVErrorInternal". A transfer in flight is ended
  // by the job's abort flag, not by this.
  void StopService(const bool& wait) override;
  // Not supported: "kQVErrorInternal".
  void Pause(const bool& wait) override;
  void Resume() override;
  void Join() override;
  bool IsDone() const override { return m_done; }
  bool IsSuccess() const override { return m_success; }
  bool IsPaused() const override { return false; }

  bool IsCredentialsInvalid() const { return m_credentialsInvalid; }
  // The part's ETag header value as received (quoted, with the line's carriage return).
  QVString GetETag() const { return m_eTag; }
  uint64_t GetPartNumber() const { return m_partNumber; }

  // The part's byte range of a file of `size` bytes with parts of `partSize`.
  static void GetPartRange(uint64_t size, uint64_t partSize, uint64_t partNumber,
                           uint64_t& offset, uint64_t& length);
  // The upload slot of a part: 0 with fewer than two slots, else 1 to slots - 1.
  static int32_t GetPartSlot(uint64_t partNumber, uint32_t slots);

 private:
  void Run() override;
  bool UploadPart();

  const QVTNCloudParams& m_params;
  const std::atomic<bool>& m_abort;
  // Given by the uploader like every cloud service; a part reports through its own flags.
  [[maybe_unused]] IQVCustomExceptionHandler& m_handler;
  QVString m_uploadID;
  QVString m_key;
  QVFile m_file;
  uint64_t m_partNumber;
  QVString m_eTag;
  std::atomic<bool> m_stopRequested{false};
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_success{true};
  std::atomic<bool> m_credentialsInvalid{false};
  QVTNCloudThreadCallbackReceiver m_receiver{this};
  std::unique_ptr<QVTNWorkerThread> m_thread;
};
