// Sends one byte range of a local file as the body of an HTTP PUT over a pool of libcurl
// handles, one per upload slot, each used by one thread at a time. Slot 0 serves the
// single-request uploads of the cloud jobs, the others the S3 parts. The cloud manager
// builds the pool in its Initialize and frees it in its Release. The HTTP status is not
// looked at: the caller reads what the reply means from its body and headers.
#pragma once

#include "TenarecCoreExport.h"

#include "QVFile.h"
#include "QVString.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QVTNCloudParams;

class TENARECCORE_EXPORT QVHTTPUploadUtils {
 public:
  static const int MAX_UPLOAD_THREADS = 128;

  // Builds slots 0 to m_numUploadThreads - 1; more than MAX_UPLOAD_THREADS raises
  // "kQVErrorInternal".
  static void Initialize(const QVTNCloudParams& inCloudParams);
  static void Release();

  // PUTs bytes offset to offset + length - 1 of the file on slot inThreadIndex with the
  // header lines given, and keeps the reply's body and headers. An abort flag set before
  // the call sends nothing; one set during the transfer ends it quietly. Raises
  // "kQVErrorInternal" for a bad slot, a missing file, a range past the file's end or a
  // failed transfer.
  void UploadFileRangeToURL(const QVFile& file, const uint64_t& offset, const uint64_t& length,
                            const QVString& url, const QVTNCloudParams& inCloudParams,
                            const int32_t& inThreadIndex, const std::vector<QVString>& headers,
                            const std::atomic<bool>& abort);

  QVString GetResponseBody() const { return m_responseBody; }
  // The value of a reply header (exact name) as received after ": ", with the line's
  // carriage return; "" when absent.
  QVString GetResponseHeader(const QVString& name) const;
  const std::map<QVString, QVString>& GetResponseHeaders() const { return m_responseHeaders; }

  // The reply header reader: each line of the header text with a non-empty name before its
  // first ":" and at least two characters after it becomes headers[name] = the text from two
  // characters after the ":" to the line's end (its carriage return kept); other lines, the
  // status lines among them, are passed over.
  static void ParseResponseHeaders(const std::string& headerText,
                                   std::map<QVString, QVString>& headers);

 private:
  QVString m_responseBody;
  std::map<QVString, QVString> m_responseHeaders;
};
