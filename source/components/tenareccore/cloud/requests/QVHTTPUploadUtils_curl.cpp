/*
 * Uploads a byte range of a file over HTTP with libcurl, using one pooled handle per upload
 * thread. Initialize has to fill the pool before UploadFileRangeToURL runs, and Release empties it
 * afterwards. An upload checks its arguments, locks its slot, sets up the handle, runs the
 * transfer under a body pace and splits the reply into header and body members. A user abort
 * returns normally without setting them, while other failures throw.
 */
#include "tenareccore/cloud/requests/QVHTTPUploadUtils.h"

#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"

#include "QVLogger.h"
#include "QVMutex.h"
#include "QVTNException.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>

#include <curl/curl.h>

namespace {

// The pool: Initialize fills slots 0 to m_numUploadThreads - 1 before any upload thread
// starts, Release empties it after all have ended, so the tables themselves need no lock.
std::array<CURL*, QVHTTPUploadUtils::MAX_UPLOAD_THREADS> gHandles{};
// A null entry marks a slot that is not in use.
std::array<std::unique_ptr<QVMutex>, QVHTTPUploadUtils::MAX_UPLOAD_THREADS> gMutexes;

}  // namespace

// Splits the text into lines and cuts each at its first colon. Lines without a colon, such as the
// status line, are skipped, and a repeated name keeps its last value.
void QVHTTPUploadUtils::ParseResponseHeaders(const std::string& text,
                                             std::map<QVString, QVString>& headers) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t colon = line.find(':');
    // A line needs the colon, the blank after it and at least one more character: "ETag: x" leaves
    // 3 from the colon on and is kept, "ETag: " leaves 2 and is dropped.
    if (colon == std::string::npos || line.size() - colon < 3) continue;
    const std::string name = line.substr(0, colon);
    if (!name.empty()) headers[QVString(name)] = QVString(line.substr(colon + 2));
  }
}

void QVHTTPUploadUtils::Initialize(const QVTNCloudParams& inCloudParams) {
  QV_LOG("QVHTTPUploadUtils::Initialize");
  if (inCloudParams.m_numUploadThreads > static_cast<uint32_t>(MAX_UPLOAD_THREADS)) {
    QV_LOG("inCloudParams.m_numUploadThreads > MAX_UPLOAD_THREADS");
    QVTN_THROW("kQVErrorInternal");
  }
  for (uint32_t i = 0; i < inCloudParams.m_numUploadThreads; ++i) {
    // Existing handles and mutexes are kept, so a second call adds what is missing and the next
    // loop frees the surplus. Going from 2 threads to 1 keeps slot 0 and empties the others.
    if (!gHandles[i]) gHandles[i] = curl_easy_init();
    if (!gHandles[i]) QVTN_THROW("kQVErrorInternal");
    if (!gMutexes[i]) gMutexes[i] = std::make_unique<QVMutex>();
  }
  for (size_t i = inCloudParams.m_numUploadThreads; i < gHandles.size(); ++i) {
    QVTNCloudUtils::CurlCleanup(gHandles[i]);
    gMutexes[i].reset();
  }
}

// Cleanup accepts empty slots and nulls the handles, so releasing twice does no harm.
void QVHTTPUploadUtils::Release() {
  QV_LOG("QVHTTPUploadUtils::Release");
  for (size_t i = 0; i < gHandles.size(); ++i) {
    QVTNCloudUtils::CurlCleanup(gHandles[i]);
    gMutexes[i].reset();
  }
}

QVString QVHTTPUploadUtils::GetResponseHeader(const QVString& name) const {
  const auto it = m_responseHeaders.find(name);
  return it == m_responseHeaders.end() ? QVString() : it->second;
}

void QVHTTPUploadUtils::UploadFileRangeToURL(const QVFile& file, const uint64_t& offset,
                                             const uint64_t& length, const QVString& url,
                                             const QVTNCloudParams& inCloudParams,
                                             const int32_t& inThreadIndex,
                                             const std::vector<QVString>& headers,
                                             const std::atomic<bool>& abort) {
  QV_LOG("QVHTTPUploadUtils::UploadFileRangeToURL");
  // The index is checked against the table as well, because these parameters need not be the ones
  // Initialize saw.
  if (inThreadIndex < 0 || static_cast<uint32_t>(inThreadIndex) >= inCloudParams.m_numUploadThreads ||
      inThreadIndex >= MAX_UPLOAD_THREADS) {
    QVTN_THROW("kQVErrorInternal");
  }
  if (!file.Exists()) QVTN_THROW("kQVErrorInternal");
  const std::string path = file.GetPath().GetUTF8Path();
  FILE* opened = std::fopen(path.c_str(), "rbe");
  if (!opened) QVTN_THROW("kHTTPUploadFileNotExist");
  struct stat info {};
  const bool sized = fstat(fileno(opened), &info) == 0;
  std::fclose(opened);
  if (!sized) QVTN_THROW("kHTTPUploadFileIsEmpty");
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  // Written as a subtraction so that offset plus length cannot overflow. With size 100, offset 60
  // and length 50, the range is refused because 50 is more than the 40 bytes left.
  if (offset > size || length > size - offset) QVTN_THROW("kQVErrorInternal");

  QVMutex* slotMutex = gMutexes[inThreadIndex].get();
  if (!slotMutex) QVTN_THROW("kHTTPUploadCurlInitFail");
  // Held until the method returns, because the handle points to local objects for the whole
  // transfer.
  std::lock_guard<QVMutex> lock(*slotMutex);
  // Checked after the wait for the slot, during which the user may have aborted.
  if (abort.load()) return;
  CURL* handle = gHandles[inThreadIndex];
  if (!handle) QVTN_THROW("kHTTPUploadCurlInitFail");

  QVTNCloudUtils::CurlSetConnectTimeoutMS(handle, static_cast<int>(inCloudParams.m_connectionTimeoutMS));
  QVTNCloudUtils::CurlAddDebugFunction(handle);
  QVTNCloudUtils::CurlEnableSSLVerifyIfNeeded(inCloudParams, handle);
  if (!inCloudParams.m_proxy.IsEmpty()) {
    curl_easy_setopt(handle, CURLOPT_PROXY, inCloudParams.m_proxy.GetUTF8String().c_str());
  }
  const std::string urlText = url.GetUTF8String();
  // libcurl copies string options, but not the header list, which must live until the transfer
  // ends.
  curl_easy_setopt(handle, CURLOPT_URL, urlText.c_str());
  curl_slist* list = nullptr;
  QVTNCloudUtils::CurlCreateHeaderList(headers, list, handle);
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
  // Puts the reply's headers in front of its body in the same sink, and they are separated at the
  // end.
  curl_easy_setopt(handle, CURLOPT_HEADER, 1L);

  QVTNCloudFileBodySource source;
  source.m_interrupt = &abort;
  source.m_file = file;
  source.m_bytesLeft = length;
  source.m_offset = offset;
  QVTNCloudResponseSink sink;
  sink.m_interrupt = &abort;
  curl_easy_setopt(handle, CURLOPT_READDATA, &source);
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, QVTNCloudUtils::CurlFileReadCallback);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, QVTNCloudUtils::CurlStringWriteCallback);
  // Parts share the line, each at a slow but steady rate, for as long as they move; a server
  // that stops taking the range, or trickles its answer or gives none, is ended by the pace.
  QVTNCloudBodyPace pace(handle, inCloudParams.m_responseTimeoutMS, length);
  pace.m_interrupt = &abort;
  QVTNCloudUtils::CurlSetBodyPace(handle, pace);

  int result = CURLE_OK;
  try {
    // The header list has no owner that frees it, so a rethrown callback exception needs its own
    // cleanup path.
    result = QVTNCloudUtils::CurlPerform(handle, {&source, &sink});
  } catch (...) {
    QVTNCloudUtils::CurlHeadersCleanup(list, handle);
    throw;
  }
  QVTNCloudUtils::CurlHeadersCleanup(list, handle);
  const std::string fileName = file.GetPath().GetFileName().GetUTF8String();
  // The pace stops libcurl through the progress callback, which looks just like a user abort.
  // Unless it is renamed here, a timed-out upload would return as if the user had stopped it.
  if (pace.HasEnded()) result = CURLE_OPERATION_TIMEDOUT;
  if (result == CURLE_ABORTED_BY_CALLBACK) {
    QV_LOG("QVHTTPUploadUtils::UploadFileToURL, Aborted upload of %s!", fileName.c_str());
    return;
  }
  if (result != CURLE_OK) {
    // The address is logged without its query, which may carry signature parameters.
    QV_LOG("QVHTTPUploadUtils::UploadFileToURL, failed to upload %s to %s: %s", fileName.c_str(),
           urlText.substr(0, urlText.find('?')).c_str(),
           sink.m_tooLarge ? "the reply is too large" : curl_easy_strerror(static_cast<CURLcode>(result)));
    QVTNException failed("kQVErrorInternal", __FILE__, __LINE__);
    if (result == CURLE_OPERATION_TIMEDOUT) {
      failed.SetDetail(QVString(pace.TimedOutText("the upload of " + fileName).c_str()));
    }
    throw failed;
  }
  long headerSize = 0;
  curl_easy_getinfo(handle, CURLINFO_HEADER_SIZE, &headerSize);
  // CURLINFO_HEADER_SIZE counts the received header bytes. In a reply of 300 bytes with a header
  // size of 120, the first 120 go to the parser and 180 remain as the body. The limits keep a
  // negative or oversized count within the reply.
  const size_t split = std::min(sink.m_response.size(), static_cast<size_t>(std::max(0L, headerSize)));
  ParseResponseHeaders(sink.m_response.substr(0, split), m_responseHeaders);
  m_responseBody = QVString(sink.m_response.substr(split));
}
