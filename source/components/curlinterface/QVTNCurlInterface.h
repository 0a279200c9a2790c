// The small HTTP client of the sharing code: every request runs on a fresh libcurl handle
// configured one fixed way (redirects followed, cookies kept in memory, TLS verified against
// the installation's CA bundle, http and https only) and ends in a text, a status or a
// QVTNException. Made, used and deleted on one thread.
#pragma once

#include "QVTNCurlResponse.h"
#include "TenarecUICoreExport.h"

#include "QVString.h"

#include <functional>
#include <vector>

class QVTNCloudBodyPace;

// Called with the transfer's progress in percent (0-100); false aborts the transfer.
using QVTNCurlProgressListener = std::function<bool(int)>;

class TENARECUICORE_EXPORT QVTNCurlInterface {
 public:
  explicit QVTNCurlInterface(bool useDebugProxy);
  virtual ~QVTNCurlInterface();
  QVTNCurlInterface(const QVTNCurlInterface&) = delete;
  QVTNCurlInterface& operator=(const QVTNCurlInterface&) = delete;

  // An HTTP PUT of the file (an empty body when `filePath` is empty); `headers` and
  // `httpCode` may be null; with `includeHeaders` the status line and the response headers
  // precede the body in the result. Statuses below 400 are returned, others throw.
  QVString Put(const QVString& url, const QVString& filePath, QVTNCurlProgressListener listener,
               const std::vector<QVString>* headers, int* httpCode, bool includeHeaders);

  // Percent-encodes the UTF-8 form of `value`: all but ASCII letters, digits and "-._~".
  static QVString Escape(const QVString& value);

  // libcurl's write function: appends the bytes to the response, kept zero-terminated.
  static size_t WriteCallback(const void* bytes, size_t size, size_t count,
                              QVTNCurlResponse* response);
  // The transfer's progress: percent of (uploaded + downloaded) over both totals, 0 while
  // the totals are unknown; 0 to go on, 1 to abort (the listener's answer, or the body's
  // pace ended the request).
  static int ProgressCallback(QVTNCurlInterface* self, double downloadTotal, double downloaded,
                              double uploadTotal, double uploaded);

 private:
  void TakeResponse();

  QVTNCurlResponse m_response;
  const bool m_useDebugProxy;
  QVTNCurlProgressListener m_listener;
  // The running PUT's body pace, during curl_easy_perform only.
  QVTNCloudBodyPace* m_pace = nullptr;
};
