/*
 * Uploads files by HTTP PUT over libcurl and supplies the handle set-up, time-out and response
 * helpers that such a request needs. Put makes a fresh handle, QVTNCurlSetupHandle configures it,
 * and curl_easy_perform then calls back into ReadFromFile, WriteAdapter and ProgressAdapter before
 * it returns. Put and those callbacks share m_response, m_listener and m_pace, so one object can
 * run only one request at a time. Received bytes gather in the response and become text when
 * TakeResponse runs, after success and failure alike.
 */
#include "QVTNCurlInterface.h"

#include "QVTNCurlHandleSetup.h"

#include "tenareccore/cloud/requests/QVTNCloudUtils.h"
#include "tenareccore/model/context/QVTNInstallationSettings.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace {

constexpr const char* kUserAgent = "curl/7.26.0 (Orvane Dolvera Reelmaker 9.0.0.130)";
constexpr const char* kDebugProxy = "127.0.0.1:8888";
constexpr const char* kResponseTimeoutKey = "SHARE_RESPONSE_TIMEOUT_MS";
constexpr long kDefaultResponseTimeoutMS = 60000;

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// libcurl's progress hook is a plain function with integer counts, so this passes them on as
// doubles. The pointer set as CURLOPT_XFERINFODATA must be the QVTNCurlInterface itself, as the
// cast is unchecked.
int ProgressAdapter(void* self, curl_off_t downloadTotal, curl_off_t downloaded,
                    curl_off_t uploadTotal, curl_off_t uploaded) {
  return QVTNCurlInterface::ProgressCallback(
      static_cast<QVTNCurlInterface*>(self), static_cast<double>(downloadTotal),
      static_cast<double>(downloaded), static_cast<double>(uploadTotal),
      static_cast<double>(uploaded));
}

// fread counts items while libcurl expects bytes; the two agree because libcurl asks for items of
// one byte. A return of 0 tells libcurl that the body has ended.
size_t ReadFromFile(char* bytes, size_t size, size_t count, void* file) {
  return std::fread(bytes, size, count, static_cast<FILE*>(file));
}

size_t WriteAdapter(char* bytes, size_t size, size_t count, void* response) {
  return QVTNCurlInterface::WriteCallback(bytes, size, count,
                                          static_cast<QVTNCurlResponse*>(response));
}

// Turns a refused option into an exception. Put can throw at any of these calls because its
// unique_ptrs free the handle, the header list and the file.
void Check(CURLcode result) {
  if (result != CURLE_OK) QVTN_THROW("kQVTNCurlOptionSetFailed");
}

}  // namespace

// The setting is read again at each call, so a changed value applies from the next call on.
long QVTNCurlResponseTimeoutMS() {
  const std::string text =
      QVTNInstallationSettings::GetText(kResponseTimeoutKey, QVString()).GetUTF8String();
  char* end = nullptr;
  const long ms = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a positive number: "1500" gives 1500, while "1500ms" stops at the 'm'
  // and, like "0" or "-5", gives 60000.
  if (text.empty() || *end != '\0' || ms <= 0) return kDefaultResponseTimeoutMS;
  return ms;
}

bool QVTNCurlSetDeadline(CURL* handle) {
  return QVTNCloudUtils::CurlSetTransferDeadlineMS(
      handle, static_cast<uint32_t>(QVTNCurlResponseTimeoutMS()), 0);
}

// Zero switches both limits off in libcurl; the connect time-out stays in force. Call it after
// QVTNCurlSetupHandle, which would set the limits again.
bool QVTNCurlClearDeadline(CURL* handle) {
  return curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 0L) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 0L) == CURLE_OK;
}

// Without a pace the text is worked out from the handle, so this must run before the handle is
// cleaned up.
std::string QVTNCurlTimedOutText(CURL* handle, const QVTNCloudBodyPace* pace) {
  if (pace) return pace->TimedOutText("the request");
  return QVTNCloudUtils::TimedOutText(handle, static_cast<uint32_t>(QVTNCurlResponseTimeoutMS()),
                                      0, "the request");
}

// `response` must outlive the transfer, since libcurl keeps the bare pointer and hands it to
// WriteAdapter.
bool QVTNCurlSetupHandle(CURL* handle, QVTNCurlResponse* response, bool useDebugProxy) {
  if (useDebugProxy) curl_easy_setopt(handle, CURLOPT_PROXY, kDebugProxy);
  const std::string caPath = QVFileUtil::GetSSLCACertificatePath().GetPathString().GetUTF8String();
  const long timeoutMS = QVTNCurlResponseTimeoutMS();
  // Every option is tried and the results are judged together at the end. Whole seconds are
  // rounded up: 1500 ms becomes (1500 + 999) / 1000 = 2, and 500 ms becomes 1 rather than 0, which
  // would turn the stall check off. libcurl copies string options, so caPath need not outlive this
  // function.
  const CURLcode results[] = {
      curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, timeoutMS),
      // Less than a byte a second for the whole time-out (whole seconds) ends the transfer.
      curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L),
      curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, (timeoutMS + 999) / 1000),
      curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L),
      curl_easy_setopt(handle, CURLOPT_COOKIEFILE, ""),
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteAdapter),
      curl_easy_setopt(handle, CURLOPT_WRITEDATA, response),
      curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"),
      curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
      curl_easy_setopt(handle, CURLOPT_CAINFO, caPath.c_str()),
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L),
      curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L),
      curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent),
  };
  if (!QVTNCurlSetDeadline(handle)) return false;
  return std::all_of(std::begin(results), std::end(results),
                     [](CURLcode result) { return result == CURLE_OK; });
}

// Keeps the query out of the log: "/put?id=7" becomes "/put". Without a '?', find gives npos and
// substr returns the whole URL.
std::string QVTNCurlLoggableURL(const std::string& url) { return url.substr(0, url.find('?')); }

QVTNCurlInterface::QVTNCurlInterface(bool useDebugProxy) : m_useDebugProxy(useDebugProxy) {}

QVTNCurlInterface::~QVTNCurlInterface() = default;

QVString QVTNCurlInterface::Put(const QVString& url, const QVString& filePath,
                                QVTNCurlProgressListener listener,
                                const std::vector<QVString>* headers, int* httpCode,
                                bool includeHeaders) {
  // A response left from an earlier request is dropped first.
  TakeResponse();
  // Declared before the file, the header list and the pace, so it is destroyed after them on every
  // way out.
  const std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) QVTN_THROW("kQVTNCurlInitializationFailed");
  if (!QVTNCurlSetupHandle(handle.get(), &m_response, m_useDebugProxy)) {
    QVTN_THROW("kQVTNCurlOptionSetFailed");
  }
  // Kept in a member because ProgressCallback is given nothing but the interface pointer.
  m_listener = std::move(listener);

  std::unique_ptr<FILE, FileCloser> file;
  // Stays 0 without a file, which announces an empty body.
  curl_off_t length = 0;
  if (!filePath.IsEmpty()) {
    file.reset(std::fopen(filePath.GetUTF8String().c_str(), "rb"));
    if (!file) QVTN_THROW("kQVTNCurlVideoUploadFailed");
    // 64-bit lengths: videos of 2 GiB or more are sent whole.
    if (fseeko(file.get(), 0, SEEK_END) != 0) QVTN_THROW("kQVTNCurlVideoUploadFailed");
    length = static_cast<curl_off_t>(ftello(file.get()));
    // ftello gives -1 on failure. The rewind is needed because the size was found by seeking to
    // the end, where libcurl's first read would find nothing.
    if (length < 0 || fseeko(file.get(), 0, SEEK_SET) != 0) {
      QVTN_THROW("kQVTNCurlVideoUploadFailed");
    }
  }

  std::unique_ptr<curl_slist, SlistDeleter> headerList;
  if (headers) {
    for (const QVString& line : *headers) {
      // On failure the old list is untouched and headerList still frees it. On success the old
      // nodes belong to the longer list, so ownership is released before the reset, which would
      // otherwise free the very list it is given.
      curl_slist* longer = curl_slist_append(headerList.get(), line.GetUTF8String().c_str());
      if (!longer) QVTN_THROW("kQVTNCurlOptionSetFailed");
      (void)headerList.release();
      headerList.reset(longer);
    }
    // libcurl stores this pointer without copying the list, so headerList has to live until the
    // transfer is over.
    Check(curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headerList.get()));
  }
  // The order matters: switching POST off resets the method to GET, and UPLOAD then makes it a
  // PUT.
  Check(curl_easy_setopt(handle.get(), CURLOPT_POST, 0L));
  Check(curl_easy_setopt(handle.get(), CURLOPT_UPLOAD, 1L));
  Check(curl_easy_setopt(handle.get(), CURLOPT_INFILESIZE_LARGE, length));
  std::optional<QVTNCloudBodyPace> pace;
  if (file) {
    // The body is timed by its pace, through the progress calls, not by a deadline.
    if (!QVTNCurlClearDeadline(handle.get())) QVTN_THROW("kQVTNCurlOptionSetFailed");
    pace.emplace(handle.get(), static_cast<uint32_t>(QVTNCurlResponseTimeoutMS()),
                 static_cast<uint64_t>(length));
    Check(curl_easy_setopt(handle.get(), CURLOPT_READDATA, file.get()));
    Check(curl_easy_setopt(handle.get(), CURLOPT_READFUNCTION, &ReadFromFile));
    Check(curl_easy_setopt(handle.get(), CURLOPT_XFERINFOFUNCTION, &ProgressAdapter));
    Check(curl_easy_setopt(handle.get(), CURLOPT_XFERINFODATA, this));
    Check(curl_easy_setopt(handle.get(), CURLOPT_NOPROGRESS, 0L));
  } else {
    // An empty body: libcurl reads nothing, and there is no progress to report.
    Check(curl_easy_setopt(handle.get(), CURLOPT_NOPROGRESS, 1L));
  }
  // Header lines then arrive through the same write function as the body, so they count towards
  // kMaxBytes too.
  if (includeHeaders) Check(curl_easy_setopt(handle.get(), CURLOPT_HEADER, 1L));

  const std::string urlUTF8 = url.GetUTF8String();
  curl_easy_setopt(handle.get(), CURLOPT_URL, urlUTF8.c_str());
  // Points at a local, so it is set just for the transfer and cleared before that local can go
  // away.
  m_pace = pace ? &*pace : nullptr;
  CURLcode result = curl_easy_perform(handle.get());
  m_pace = nullptr;
  // A pace that ends the request does so by aborting from ProgressCallback, which libcurl reports
  // as CURLE_ABORTED_BY_CALLBACK. Renaming it here keeps it from being taken for the listener's
  // abort below.
  if (pace && pace->HasEnded()) result = CURLE_OPERATION_TIMEDOUT;
  if (result != CURLE_OK) {
    QV_LOG("QVTNCurlInterface: PUT '%s' failed: %s (%d)", QVTNCurlLoggableURL(urlUTF8).c_str(),
           curl_easy_strerror(result), static_cast<int>(result));
    TakeResponse();
    // An unreachable server and an abort by the listener get their own messages; the remaining
    // failures, such as a reply refused by WriteCallback, end as kQVTNCurlError.
    if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_CONNECT) {
      QVTN_THROW("kQVTNCurlErrorInvalidServer");
    }
    if (result == CURLE_ABORTED_BY_CALLBACK) QVTN_THROW("kQVTNCurlErrorUploadAborted");
    QVTNException failed("kQVTNCurlError", __FILE__, __LINE__);
    if (result == CURLE_OPERATION_TIMEDOUT) {
      failed.SetDetail(QVString(QVTNCurlTimedOutText(handle.get(), pace ? &*pace : nullptr).c_str()));
    }
    throw failed;
  }
  // Redirects are followed, so this is the status of the last answer: 399 is returned, 400 throws.
  long status = -1;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  TakeResponse();
  if (status >= 400) {
    QV_LOG("QVTNCurlInterface: PUT '%s' answered %ld", QVTNCurlLoggableURL(urlUTF8).c_str(),
           status);
    QVTN_THROW("kQVTNCurlError");
  }
  // Written on success alone; after a throw the caller's value is unchanged.
  if (httpCode) *httpCode = static_cast<int>(status);
  return m_response.text;
}

// For example "a b/c" becomes "a%20b%2Fc". If libcurl cannot allocate the result, the answer is an
// empty string.
QVString QVTNCurlInterface::Escape(const QVString& value) {
  const std::string utf8 = value.GetUTF8String();
  char* escaped = curl_easy_escape(nullptr, utf8.c_str(), static_cast<int>(utf8.size()));
  if (!escaped) return QVString();
  QVString result(escaped);
  curl_free(escaped);
  return result;
}

// libcurl fails the transfer when the return value differs from the bytes offered, so each `return
// 0` for a non-empty piece is a refusal.
size_t QVTNCurlInterface::WriteCallback(const void* bytes, size_t size, size_t count,
                                        QVTNCurlResponse* response) {
  const size_t n = size * count;
  if (n == 0 || !response) return 0;
  // Written as a subtraction so that it cannot overflow: the bytes held never exceed kMaxBytes.
  // With 8388600 of the 8388608 bytes held, 8 more fit and 9 are refused.
  if (n > QVTNCurlResponse::kMaxBytes - response->bytes.size()) {
    if (!response->tooLarge) {
      QV_LOG("QVTNCurlInterface: reply refused, it is larger than %zu bytes",
             QVTNCurlResponse::kMaxBytes);
    }
    response->tooLarge = true;
    return 0;
  }
  // Returning less than n makes libcurl fail the transfer (out of memory); nothing may be
  // thrown through libcurl's C frames.
  try {
    response->bytes.append(static_cast<const char*>(bytes), n);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return n;
}

int QVTNCurlInterface::ProgressCallback(QVTNCurlInterface* self, double downloadTotal,
                                        double downloaded, double uploadTotal, double uploaded) {
  if (!self) {
    QVAssertFailed("! pProgListener", __FILE__, __LINE__);
    return 1;
  }
  // The pace is asked first, so the listener is not called once the pace has ended the request.
  // Negative counts are raised to 0 before the cast to unsigned.
  if (self->m_pace && !self->m_pace->KeepTransfer(static_cast<uint64_t>(std::max(uploaded, 0.0)))) {
    return 1;
  }
  // Totals are 0 until libcurl knows them: 0 percent then, never a division by zero.
  const double total = uploadTotal + downloadTotal;
  int percent = 0;
  if (total > 0) {
    // With 250 of 1000 bytes sent this gives 25. The percentage can fall: once 1000 bytes are sent
    // and a 200-byte reply is announced, 1000 / 1200 gives 83. Reply bytes without a known total
    // could pass 100 (1050 / 1000), hence the clamp.
    const double ratio = (uploaded + downloaded) / total * 100.0;
    percent = static_cast<int>(std::clamp(ratio, 0.0, 100.0));
  }
  if (self->m_listener && !self->m_listener(percent)) return 1;
  return 0;
}

void QVTNCurlInterface::TakeResponse() { QVTNCurlTakeResponse(m_response); }

void QVTNCurlTakeResponse(QVTNCurlResponse& response) {
  // The text ends at the first zero byte, as the services' texts never hold one.
  response.text = QVString(response.bytes.c_str());
  // Swapping with an empty string gives the memory back, where clear() would usually keep the
  // capacity of a large reply.
  std::string().swap(response.bytes);
  response.tooLarge = false;
}
