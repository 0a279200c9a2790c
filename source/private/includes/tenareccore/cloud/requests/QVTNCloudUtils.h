// Static helpers every cloud service uses to talk HTTP through libcurl's easy interface:
// URLs, identification headers, header lists, time-outs, TLS, redacted request logging,
// the libcurl callbacks and their state records, the S3 signature, the job-request cache,
// the texts of the job enums and small sleeps. Nothing is kept between calls: each caller
// owns its handle, its header list and its callback states.
#pragma once

#include "tenareccore/cloud/answers/QVTNCloudDefaultResultJSONParser.h"
#include "tenareccore/cloud/model/QVTNCloudEnums.h"
#include "TenarecCoreExport.h"

#include "QVFile.h"
#include "QVString.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

class IQVCustomExceptionHandler;
class QVCondition;
class QVMutex;
class QVTNCloudParams;
typedef void CURL;  // libcurl's easy handle, as libcurl declares it
struct curl_slist;

// What every callback state has: the caller's interrupt flag (set by another thread to stop
// or pause the service) and the failure a callback caught. A callback never lets an
// exception pass through libcurl's C frames: it keeps it here and makes libcurl abort,
// and RaiseIfFailed raises it once curl_easy_perform has returned.
struct TENARECCORE_EXPORT QVTNCloudCallbackState {
  const std::atomic<bool>* m_interrupt = nullptr;
  std::exception_ptr m_failure;

  bool IsInterrupted() const { return m_interrupt && m_interrupt->load(); }
  void RaiseIfFailed() const;
};

// Collects a reply body (CurlStringWriteCallback), at most kMaxBytes of it: a JSON or XML
// answer is far smaller, and a reply past that fails the transfer instead of filling
// memory.
struct QVTNCloudResponseSink : QVTNCloudCallbackState {
  static constexpr size_t kMaxBytes = 8u << 20;
  std::string m_response;
  bool m_tooLarge = false;  // the transfer failed because the reply passed kMaxBytes
};

// A body held in memory (CurlStringReadCallback).
struct QVTNCloudTextBodySource : QVTNCloudCallbackState {
  std::string m_body;
  uint32_t m_bytesLeft = 0;
  uint32_t m_offset = 0;
};

// A body read from a file, opened afresh on every call (CurlFileReadCallback).
struct QVTNCloudFileBodySource : QVTNCloudCallbackState {
  QVFile m_file;
  uint64_t m_bytesLeft = 0;
  uint64_t m_offset = 0;
};

// The time limits of a request that sends a body, kept from libcurl's progress calls (one
// request, one thread). However long the body takes, it is never failed while it moves:
// each span of the response time-out must see the server take that span's worth of body at
// kBodyFloorBytesPerSecond (a line shared by many uploads gives each a slow but steady
// share). Bytes count once the server has acknowledged them, not when they enter the
// system's buffers, which a slow line takes long to empty. Once the server has the whole
// body, its answer has the response time-out to end, so a server that trickles its answer,
// or never gives one, cannot hold the request. A response time-out of 0 sets no limit.
class TENARECCORE_EXPORT QVTNCloudBodyPace : public QVTNCloudCallbackState {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr uint64_t kBodyFloorBytesPerSecond = 64;

  // `handle` runs the request, on a connection of its own that the pace watches (null where
  // only Keep is called); the destructor gives the handle back as it was.
  QVTNCloudBodyPace(CURL* handle, uint32_t responseTimeoutMS, uint64_t bodyBytes,
                    uint64_t floorBytesPerSecond = kBodyFloorBytesPerSecond);
  ~QVTNCloudBodyPace();
  QVTNCloudBodyPace(const QVTNCloudBodyPace&) = delete;
  QVTNCloudBodyPace& operator=(const QVTNCloudBodyPace&) = delete;

  // `underWay`: the connection is made and the request is being sent (connecting has its
  // own limit, and nothing is timed before); `takenBytes`: body bytes the server has taken.
  // False once the request must end, and from then on.
  bool Keep(bool underWay, uint64_t takenBytes, Clock::time_point now);
  // The same from a progress call of libcurl's on the handle, `uploaded` bytes of the body
  // handed to the connection so far.
  bool KeepTransfer(uint64_t uploaded);
  bool HasEnded() const { return m_ended != Ended::kNo; }
  // The words of a timed-out request, `what` naming it ("the upload of talk.mp4"): the limit
  // this pace ended it at, else (libcurl's own limit) a silence of the response time-out.
  std::string TimedOutText(const std::string& what) const;

 private:
  friend class QVTNCloudUtils;
  friend struct QVTNCloudBodyPaceSockets;
  enum class Ended { kNo, kBodyTooSlow, kAnswerTooLate };
  CURL* m_handle;
  uint32_t m_responseTimeoutMS;
  uint64_t m_bodyBytes;
  uint64_t m_floorBytesPerSecond;
  bool m_started = false;
  bool m_bodyTaken = false;
  uint64_t m_markBytes = 0;  // body bytes taken when the running span began
  Clock::time_point m_deadline;
  Ended m_ended = Ended::kNo;
  // The request's open sockets (more than one only while connecting tries addresses).
  std::vector<int> m_sockets;
  bool m_drivesProgress = false;  // the progress calls were set by CurlSetBodyPace
};

class TENARECCORE_EXPORT QVTNCloudUtils {
 public:
  QVTNCloudUtils() = delete;

  // CURLOPT_CONNECTTIMEOUT_MS / CURLOPT_TIMEOUT_MS, each only when ms is not 0.
  static void CurlSetConnectTimeoutMS(CURL* handle, const int& ms);
  static void CurlSetResponseTimeoutMS(CURL* handle, const int& ms);
  // For transfers whose length has no bound known in advance (a file's range, an S3
  // request): the transfer fails once `ms` (rounded up to whole seconds) pass without a
  // byte going either way, however long it runs while bytes move. Nothing when ms is 0.
  static void CurlSetStallTimeoutMS(CURL* handle, uint32_t ms);
  // The whole request's deadline (CURLOPT_TIMEOUT_MS) for a request whose body is small, so
  // that a server that keeps it barely alive cannot hold it for ever: `responseTimeoutMS` for
  // the answer plus `serverBytes` (what the server must put together, as an S3 completion
  // does with the whole object) at kSlowestHonestBytesPerSecond. None when `responseTimeoutMS`
  // is 0. False when libcurl refuses the option. A request with a large body is timed by
  // its pace instead (CurlSetBodyPace).
  static bool CurlSetTransferDeadlineMS(CURL* handle, uint32_t responseTimeoutMS,
                                        uint64_t serverBytes);
  static uint64_t TransferDeadlineMS(uint32_t responseTimeoutMS, uint64_t serverBytes);
  // The words for a transfer on `handle` that libcurl ended as timed out, `what` naming it
  // ("the request"): the deadline passed, or (ended well before it) a silence of the
  // response time-out.
  static std::string TimedOutText(CURL* handle, uint32_t responseTimeoutMS, uint64_t serverBytes,
                                  const std::string& what);
  // The words of libcurl's own time-out of a request with a body: a silence.
  static std::string SilenceText(uint32_t responseTimeoutMS, const std::string& what);
  static constexpr uint64_t kSlowestHonestBytesPerSecond = 16 * 1024;
  // Neither an overall deadline nor a low-speed limit: the pace times the request instead,
  // fed by libcurl's progress calls, which also abort the transfer once `pace.m_interrupt`
  // is set. A transfer the pace ended returns CURLE_ABORTED_BY_CALLBACK with
  // `pace.HasEnded()`.
  static void CurlSetBodyPace(CURL* handle, QVTNCloudBodyPace& pace);
  // With the process logger on: verbose, through the redacting debug callback; else quiet.
  static void CurlAddDebugFunction(CURL* handle);
  // Appends each header (UTF-8) to `list` and sets CURLOPT_HTTPHEADER to it; an empty
  // vector changes nothing. A carriage return or line feed in a header (a folder name,
  // a title) becomes a space, so a value can never add header lines of its own. The caller frees the list with CurlHeadersCleanup. A null
  // handle raises "kQVErrorInternal".
  static void CurlCreateHeaderList(const std::vector<QVString>& headers, curl_slist*& list,
                                   CURL* handle);
  // Restricts the handle, redirects included, to http and https, and always verifies TLS
  // peers and host names: against m_caCertificatePath, or libcurl's own CA store when it is
  // empty. m_useHTTPS chooses only the scheme of the URLs (GetHTTPOrHTTPS). A null handle
  // raises "kQVErrorInternal".
  static void CurlEnableSSLVerifyIfNeeded(const QVTNCloudParams& params, CURL* handle);
  static void CurlCleanup(CURL*& handle);
  // Frees the list; when a handle is given its CURLOPT_HTTPHEADER is cleared first, so a
  // reused handle never sends a freed list.
  static void CurlHeadersCleanup(curl_slist*& list, CURL* handle);

  // curl_easy_perform, then the first failure a callback of the given states kept is raised.
  // Returns libcurl's result.
  static int CurlPerform(CURL* handle, std::initializer_list<const QVTNCloudCallbackState*> states);

  // libcurl callbacks; the user pointer is the matching state record.
  static size_t CurlStringWriteCallback(char* ptr, size_t size, size_t nmemb, void* sink);
  static size_t CurlStringReadCallback(char* buffer, size_t size, size_t nmemb, void* source);
  static size_t CurlFileReadCallback(char* buffer, size_t size, size_t nmemb, void* source);
  // 1 (abort) when clientp points to a set std::atomic<bool>, else 0.
  static int CurlDummyProgressCallback(void* clientp, double dltotal, double dlnow,
                                       double ultotal, double ulnow);

  // CURLOPT_NOPROGRESS 0 with libcurl's progress callback answering through
  // CurlDummyProgressCallback on the flag: a set flag aborts the transfer.
  static void CurlSetInterruptProgress(CURL* handle, const std::atomic<bool>& interrupt);

  // Appends "machineGuid:<guid>", "clientName:<app name>", "clientVersion:<9.0.0.130>".
  static void AddAuthorizationHeaders(std::vector<QVString>& headers,
                                      const QVTNCloudParams& params);

  static void SleepMS(const long& ms);
  // A sleep another thread can cut short by signalling the condition.
  static void SleepMS(const long& ms, QVMutex& mutex, QVCondition& condition);
  // Return once the flag is false / true, looking every 10 ms.
  static void WaitIfTrue(const std::atomic<bool>& flag);
  static void WaitIfFalse(const std::atomic<bool>& flag);

  // "https://" or "http://".
  static QVString GetHTTPOrHTTPS(const QVTNCloudParams& params);
  // scheme + host + ":" + port (+ "/" + path) + endpoint, e.g. endpoint "/handshake".
  static QVString GetCloudServiceURL(const QVTNCloudParams& params, const QVString& endpoint);

  // Texts of the job enums as the job-status reply carries them. Unknown texts give 0
  // (exact, case-sensitive); values without a text give the text of 0.
  static QVTNCloudJobStatusEnum CloudJobStatusStringToEnum(const QVString& text);
  static QVTNCloudJobTypeEnum CloudJobTypeStringToEnum(const QVString& text);
  static QVString CloudJobStatusEnumToString(const QVTNCloudJobStatusEnum& status);
  static QVString CloudJobTypeEnumToString(const QVTNCloudJobTypeEnum& type);

  // S3's version-2 signature: Base64 of the HMAC-SHA1 of verb, MD5, type and date, each
  // followed by "\n", then the x-amz header lines (each already ending in "\n") and the
  // resource, keyed with the secret key's UTF-8 bytes.
  static QVString ComputeAWSSignature(const std::string& verb, const std::string& contentMD5,
                                      const std::string& contentType, const std::string& date,
                                      const std::string& canonicalizedAmzHeaders,
                                      const std::string& canonicalizedResource,
                                      const QVString& secretKey);

  // Copies <projectFolder>/<name> to <projectFolder>/job_requests/<requestId>_<name>,
  // making the folder when needed; false when the source is missing or anything fails.
  static bool CopyFileToJobRequestCache(const QVFile& projectFolder, const QVString& name,
                                        const unsigned long& requestId);
  static bool IsFileInJobRequestCache(const QVFile& projectFolder, const QVString& name,
                                      const unsigned long& requestId);

  // Percent-encodes the UTF-8 form of the text (libcurl's escaping).
  static QVString Escape(const QVString& text);
  // A key as it goes into a URL path: each "/"-separated segment percent-encoded, "." and
  // ".." segments included (as %2E), so no name can end the path, add a query or climb out.
  static QVString EscapeKeyPath(const QVString& key);
  // True for a project guid the cloud requests may carry: hex digits and dashes, within
  // one pair of braces at most, not empty.
  static bool IsValidProjectGuid(const QVString& guid);

  // Uploads a project file under machine guid / projectGuid / name through the upload
  // job's one-file upload; an empty result at once when the interrupt flag is set.
  static QVTNCloudDefaultResultStruct UploadFileToCloud(const QVString& projectGuid,
                                                        const QVString& name,
                                                        const QVFile& file,
                                                        const QVTNCloudParams& params,
                                                        const std::atomic<bool>& interrupt,
                                                        IQVCustomExceptionHandler& handler);
  // Uploads the cached copy <requestId>_<name> of the cache folder (a project's
  // "job_requests") under .../job_requests/<requestId>_<name>; an empty result when the
  // copy is missing or the interrupt flag is set.
  static QVTNCloudDefaultResultStruct UploadJobRequestCacheFileToCloud(
      const QVFile& cacheFolder, const QVString& name, const QVString& projectGuid,
      const QVTNCloudParams& params, const unsigned long& requestId,
      const std::atomic<bool>& interrupt, IQVCustomExceptionHandler& handler);

  // The log text of one libcurl debug record: "CURL LOG - <kind tag>" then the bytes, but
  // never a body ("[DATA REDACTED]") and never the value of a header that carries a secret
  // (Authorization, Cookie, Set-Cookie, and every name ending in Key, Secret or Token,
  // whatever the case), which reads "[REDACTED]". `type` is libcurl's curl_infotype.
  static std::string DebugLogText(int type, const char* data, size_t size);
};
