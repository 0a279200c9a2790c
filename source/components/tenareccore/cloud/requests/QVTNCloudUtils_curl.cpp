/*
 * Gathers the libcurl plumbing and small helpers that cloud requests share: handle options, body
 * callbacks, time limits, log redaction, addresses, signatures and the job request cache.
 * Exceptions raised in guarded callbacks are kept in the callback's state and rethrown by
 * CurlPerform once libcurl has returned. A transfer is limited either by a deadline worked out
 * beforehand or by a body pace, which the progress callback drives while the transfer runs.
 * Handles are reused and keep their options, so several functions here exist to set an option
 * back.
 */
#include "tenareccore/cloud/requests/QVTNCloudUtils.h"

#include "tenareccore/cloud/model/QVTNCloudConstants.h"
#include "tenareccore/cloud/model/QVTNCloudParams.h"
#include "tenareccore/cloud/jobs/QVTNCloudUploadService.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVAssert.h"
#include "QVCondition.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVMutex.h"
#include "QVPublicUtils.h"
#include "QVSystemUtils.h"
#include "QVTNException.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>

#include <curl/curl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Keeps what a callback raised for the caller, who raises it after curl_easy_perform.
template <class Body>
size_t Guarded(QVTNCloudCallbackState& state, size_t abortValue, Body body) {
  // An exception must not travel through libcurl's C code. The body's own result passes through,
  // and a throw becomes abortValue, which makes libcurl end the transfer.
  try {
    return body();
  } catch (...) {
    // The first exception is the cause, so later ones do not replace it.
    if (!state.m_failure) state.m_failure = std::current_exception();
    return abortValue;
  }
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  // Compares from the last character backwards. The casts matter because tolower is undefined for
  // negative char values.
  return std::equal(end.rbegin(), end.rend(), text.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

bool IsSecretHeader(std::string name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  for (const char* exact : {"Authorization", "Cookie", "Set-Cookie", "Proxy-Authorization"}) {
    // Equal length plus a matching end amounts to a full match that ignores case.
    if (name.size() == std::string(exact).size() && EndsWithNoCase(name, exact)) return true;
  }
  // These match by ending, so "X-Api-Key" counts as secret and "Keywords" does not.
  return EndsWithNoCase(name, "Key") || EndsWithNoCase(name, "Secret") ||
         EndsWithNoCase(name, "Token");
}

// Every "Name: value" line of a header block with a secret value replaced.
std::string RedactHeaders(const std::string& block) {
  std::string out;
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find('\n', start);
    // The line keeps its newline, so the redacted block has the same line structure as the
    // original.
    end = end == std::string::npos ? block.size() : end + 1;
    const std::string line = block.substr(start, end - start);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && IsSecretHeader(line.substr(0, colon))) {
      // Steps back over the line ending so that it survives: "Cookie: a=1" becomes "Cookie:
      // [REDACTED]" with the same ending.
      size_t eol = line.size();
      while (eol > colon && (line[eol - 1] == '\n' || line[eol - 1] == '\r')) --eol;
      out += line.substr(0, colon + 1) + " [REDACTED]" + line.substr(eol);
    } else {
      out += line;
    }
    start = end;
  }
  return out;
}

int CurlDebugCallback(CURL*, curl_infotype type, char* data, size_t size, void*) {
  if (gQVLogger.IsLogEnabled()) {
    // libcurl's data is not null-terminated, so the size has to go with it.
    const std::string text = QVTNCloudUtils::DebugLogText(static_cast<int>(type), data, size);
    // Logged through "%s" because the text may contain percent signs.
    gQVLogger.Log("%s", text.c_str());
  }
  return 0;
}

void RequireHandle(CURL* handle) {
  if (!handle) QVTN_THROW("kQVErrorInternal");
}

}  // namespace

// Does nothing when no exception was kept. Otherwise the original exception is raised with its own
// type.
void QVTNCloudCallbackState::RaiseIfFailed() const {
  if (m_failure) std::rethrow_exception(m_failure);
}

// Zero leaves the handle's present limit in place and does not clear it.
void QVTNCloudUtils::CurlSetConnectTimeoutMS(CURL* handle, const int& ms) {
  if (ms != 0) curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ms));
}

// Limits the whole request. As above, zero changes nothing, whereas CurlSetTransferDeadlineMS
// writes a zero too.
void QVTNCloudUtils::CurlSetResponseTimeoutMS(CURL* handle, const int& ms) {
  if (ms != 0) curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(ms));
}

void QVTNCloudUtils::CurlSetStallTimeoutMS(CURL* handle, uint32_t ms) {
  if (ms == 0) return;
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // libcurl counts this limit in whole seconds, so it is rounded up: 1500 ms gives 2 s.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>((ms + 999) / 1000));
}

uint64_t QVTNCloudUtils::TransferDeadlineMS(uint32_t responseTimeoutMS, uint64_t serverBytes) {
  // A response time-out of 0 is none, and so is the deadline built on it.
  if (responseTimeoutMS == 0) return 0;
  // Adds the time the bytes take at the slowest accepted rate. Whole seconds and remainder are
  // worked out apart, so that a large byte count is not multiplied by 1000 as it stands. At a rate
  // of 1000 bytes a second, 2500 bytes would give 2000 + 500 = 2500 ms.
  const uint64_t serverMS = serverBytes / kSlowestHonestBytesPerSecond * 1000 +
                            serverBytes % kSlowestHonestBytesPerSecond * 1000 /
                                kSlowestHonestBytesPerSecond;
  // Capped because the libcurl option takes a long.
  return std::min<uint64_t>(responseTimeoutMS + serverMS, std::numeric_limits<long>::max());
}

std::string QVTNCloudUtils::SilenceText(uint32_t responseTimeoutMS, const std::string& what) {
  return "The server sent nothing for " + std::to_string((responseTimeoutMS + 999) / 1000) +
         " s during " + what + ".";
}

// Chooses the wording after a time-out. libcurl reports a stall and a passed deadline with the
// same code, so the elapsed time has to tell them apart. It must be called with the values the
// deadline was set with, before the handle runs another request.
std::string QVTNCloudUtils::TimedOutText(CURL* handle, uint32_t responseTimeoutMS,
                                         uint64_t serverBytes, const std::string& what) {
  const uint64_t deadlineMS = TransferDeadlineMS(responseTimeoutMS, serverBytes);
  curl_off_t elapsedUS = 0;
  curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME_T, &elapsedUS);
  const uint64_t elapsedMS = static_cast<uint64_t>(std::max<curl_off_t>(elapsedUS, 0)) / 1000;
  // Allows half a second of slack. With a deadline of 60000 ms, an end at 59600 ms counts as the
  // deadline, while one at 59000 ms counts as silence.
  if (deadlineMS == 0 || elapsedMS + 500 < deadlineMS) return SilenceText(responseTimeoutMS, what);
  return "The server did not finish " + what + " within " +
         std::to_string((deadlineMS + 999) / 1000) + " s: it is not answering, or too slowly.";
}

bool QVTNCloudUtils::CurlSetTransferDeadlineMS(CURL* handle, uint32_t responseTimeoutMS,
                                               uint64_t serverBytes) {
  // Also 0 (none): a reused handle must not keep an earlier request's deadline.
  const uint64_t ms = TransferDeadlineMS(responseTimeoutMS, serverBytes);
  // The result tells the caller whether libcurl accepted the limit.
  return curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(ms)) == CURLE_OK;
}

// The pace's socket callbacks: the request's sockets are known from their opening to their
// close, so the pace reads the send queue of the one the request runs on.
struct QVTNCloudBodyPaceSockets {
  // Called for each socket libcurl opens, before it connects. Several may be open while more than
  // one address is tried.
  static int Opened(void* clientp, curl_socket_t socket, curlsocktype) {
    static_cast<QVTNCloudBodyPace*>(clientp)->m_sockets.push_back(static_cast<int>(socket));
    return CURL_SOCKOPT_OK;
  }
  static int Close(void* clientp, curl_socket_t socket) {
    std::vector<int>& sockets = static_cast<QVTNCloudBodyPace*>(clientp)->m_sockets;
    // Forgotten before it is closed, since the system may give the same number to another file at
    // once.
    sockets.erase(std::remove(sockets.begin(), sockets.end(), static_cast<int>(socket)),
                  sockets.end());
    // With this callback installed libcurl does not close the socket itself, so leaving this out
    // would leak it.
    return close(socket);
  }
};

// Gives the handle pointers to this object, so the pace must stay at its address until it is
// destroyed. With a null handle nothing is installed, and Keep can still be called directly.
QVTNCloudBodyPace::QVTNCloudBodyPace(CURL* handle, uint32_t responseTimeoutMS,
                                     uint64_t bodyBytes, uint64_t floorBytesPerSecond)
    : m_handle(handle),
      m_responseTimeoutMS(responseTimeoutMS),
      m_bodyBytes(bodyBytes),
      m_floorBytesPerSecond(floorBytesPerSecond) {
  if (!m_handle) return;
  // A connection of the request's own, closed at its end: its sockets' callbacks point here,
  // and a reused connection's socket would be unknown.
  curl_easy_setopt(m_handle, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(m_handle, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(m_handle, CURLOPT_SOCKOPTFUNCTION, &QVTNCloudBodyPaceSockets::Opened);
  curl_easy_setopt(m_handle, CURLOPT_SOCKOPTDATA, this);
  curl_easy_setopt(m_handle, CURLOPT_CLOSESOCKETFUNCTION, &QVTNCloudBodyPaceSockets::Close);
  curl_easy_setopt(m_handle, CURLOPT_CLOSESOCKETDATA, this);
}

// The handle may outlive the pace, so each option that points here is taken back. Otherwise the
// next request on the handle would call into a destroyed object.
QVTNCloudBodyPace::~QVTNCloudBodyPace() {
  if (!m_handle) return;
  curl_easy_setopt(m_handle, CURLOPT_FRESH_CONNECT, 0L);
  curl_easy_setopt(m_handle, CURLOPT_FORBID_REUSE, 0L);
  curl_easy_setopt(m_handle, CURLOPT_SOCKOPTFUNCTION, static_cast<curl_sockopt_callback>(nullptr));
  curl_easy_setopt(m_handle, CURLOPT_SOCKOPTDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(m_handle, CURLOPT_CLOSESOCKETFUNCTION,
                   static_cast<curl_closesocket_callback>(nullptr));
  curl_easy_setopt(m_handle, CURLOPT_CLOSESOCKETDATA, static_cast<void*>(nullptr));
  // The progress options are reset only if CurlSetBodyPace installed them, so that another
  // progress callback on the handle is left alone.
  if (m_drivesProgress) {
    curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(m_handle, CURLOPT_XFERINFOFUNCTION, static_cast<curl_xferinfo_callback>(nullptr));
    curl_easy_setopt(m_handle, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
  }
}

// Decides whether the transfer may go on. While the body is being sent, each span of the response
// time-out must move a minimum number of bytes. Once the body is out, the answer gets one span. At
// a floor of 1000 bytes a second and a time-out of 30000 ms, every 30000 bytes taken buy another
// 30 s.
bool QVTNCloudBodyPace::Keep(bool underWay, uint64_t takenBytes, Clock::time_point now) {
  // An end is final, so the recorded reason stays the one that stopped the transfer.
  if (m_ended != Ended::kNo) return false;
  // A zero time-out switches the pace off. Time spent connecting does not count here, since the
  // first span starts when the request is under way.
  if (m_responseTimeoutMS == 0 || (!m_started && !underWay)) return true;
  const auto span = std::chrono::milliseconds(m_responseTimeoutMS);
  // Moving the mark back also keeps the unsigned subtraction further down from wrapping.
  if (!m_started || takenBytes < m_markBytes) {
    // The request's start, or its body sent again from the start (a redirect).
    m_started = true;
    m_bodyTaken = false;
    m_markBytes = takenBytes;
    m_deadline = now + span;
  }
  // A request with an empty body passes here on its first call under way and goes straight to
  // waiting for the answer.
  if (!m_bodyTaken && takenBytes >= m_bodyBytes) {
    // The answer's time starts now, and nothing the server sends extends it.
    m_bodyTaken = true;
    m_deadline = now + span;
  } else if (!m_bodyTaken &&
             takenBytes - m_markBytes >= m_floorBytesPerSecond * m_responseTimeoutMS / 1000) {
    // Enough of the body went out in this span: the next one starts.
    m_markBytes = takenBytes;
    m_deadline = now + span;
  }
  // Tested after the deadline may have moved, so progress seen in this very call still counts.
  if (now < m_deadline) return true;
  m_ended = m_bodyTaken ? Ended::kAnswerTooLate : Ended::kBodyTooSlow;
  return false;
}

bool QVTNCloudBodyPace::KeepTransfer(uint64_t uploaded) {
  // The request is under way once libcurl is past connecting (0 until then).
  curl_off_t pretransferUS = 0;
  curl_easy_getinfo(m_handle, CURLINFO_PRETRANSFER_TIME_T, &pretransferUS);
  // What the connection still holds unacknowledged has not reached the server. While
  // connecting tries more than one address, nothing is known yet.
  int queued = 0;
  // SIOCOUTQ reports the bytes in the socket's send queue that the other side has not
  // acknowledged. If it cannot be read, the queue counts as empty and libcurl's own figure is
  // used.
  if (m_sockets.size() != 1 || ioctl(m_sockets[0], SIOCOUTQ, &queued) != 0 || queued < 0) {
    queued = 0;
  }
  // With 100000 bytes handed over and 40000 still queued, 60000 count as taken. The minimum
  // prevents a wrap, since the queue can also hold headers and encryption overhead.
  const uint64_t taken = uploaded - std::min<uint64_t>(uploaded, static_cast<uint64_t>(queued));
  return Keep(pretransferUS > 0, taken, Clock::now());
}

// Words the failure by the phase in which the pace ended. If the pace did not end the transfer,
// the text speaks of silence instead.
std::string QVTNCloudBodyPace::TimedOutText(const std::string& what) const {
  const std::string seconds = std::to_string((m_responseTimeoutMS + 999) / 1000);
  switch (m_ended) {
    case Ended::kBodyTooSlow:
      // The same product as in Keep, so the message names the amount that was really required.
      return "Less than " + std::to_string(m_floorBytesPerSecond * m_responseTimeoutMS / 1000) +
             " bytes of " + what + " went out in " + seconds +
             " s: the line or the server is too slow.";
    case Ended::kAnswerTooLate:
      return "The server did not finish its answer to " + what + " within " + seconds +
             " s after it was sent: it is not answering, or too slowly.";
    case Ended::kNo:
      break;
  }
  return QVTNCloudUtils::SilenceText(m_responseTimeoutMS, what);
}

void QVTNCloudUtils::CurlAddDebugFunction(CURL* handle) {
  if (gQVLogger.IsLogEnabled()) {
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, CurlDebugCallback);
  } else {
    // Switched off explicitly, because a reused handle may have been set up while logging was on.
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
  }
}

// Body data is replaced by a fixed note in both directions, and header blocks pass through
// RedactHeaders. Null data is treated as empty text.
std::string QVTNCloudUtils::DebugLogText(int type, const char* data, size_t size) {
  std::string text = "CURL LOG - ";
  const std::string bytes = data ? std::string(data, size) : std::string();
  switch (type) {
    case CURLINFO_TEXT:
      return text + "TEXT::\n" + bytes;
    case CURLINFO_HEADER_IN:
      return text + "HEADER_IN::\n" + RedactHeaders(bytes);
    case CURLINFO_HEADER_OUT:
      return text + "HEADER_OUT::\n" + RedactHeaders(bytes);
    case CURLINFO_DATA_IN:
      return text + "DATA_IN::\n[DATA REDACTED]";
    case CURLINFO_DATA_OUT:
      return text + "DATA_OUT::\n[DATA REDACTED]";
    default:
      return text + "UNKNOWN_TYPE::\n" + bytes;
  }
}

void QVTNCloudUtils::CurlCreateHeaderList(const std::vector<QVString>& headers,
                                          curl_slist*& list, CURL* handle) {
  RequireHandle(handle);
  // With no headers the handle's header option is left as it was.
  if (headers.empty()) return;
  for (const QVString& header : headers) {
    std::string line = header.GetUTF8String();
    // A line break inside a value would start a second header on the wire, so it becomes a blank.
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    // A failed append returns null. The separate variable keeps the list built so far reachable
    // through the caller's pointer.
    curl_slist* longer = curl_slist_append(list, line.c_str());
    if (!longer) QVTN_THROW("kQVErrorInternal");
    list = longer;
  }
  // libcurl keeps this pointer without copying the list, so the caller must hold it until the
  // transfer ends and then call CurlHeadersCleanup.
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
}

void QVTNCloudUtils::CurlEnableSSLVerifyIfNeeded(const QVTNCloudParams& params, CURL* handle) {
  RequireHandle(handle);
  // No other scheme, not even through a redirect: a reply must never reach a local file.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // An https address is always verified, also when a plain-http service redirects to one.
  if (!params.m_caCertificatePath.IsEmpty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, params.m_caCertificatePath.GetUTF8Path().c_str());
  }
  // The value 2 demands that the certificate names the host, and the next option checks that it
  // was issued by a known authority.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
}

// Takes the handle by reference and nulls it, so a repeated cleanup finds nothing left to free.
void QVTNCloudUtils::CurlCleanup(CURL*& handle) {
  if (handle) curl_easy_cleanup(handle);
  handle = nullptr;
}

void QVTNCloudUtils::CurlHeadersCleanup(curl_slist*& list, CURL* handle) {
  // The option is cleared before the list is freed, so the handle does not keep a pointer to freed
  // memory.
  if (handle) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  if (list) curl_slist_free_all(list);
  list = nullptr;
}

// Runs the transfer and returns libcurl's code, unless a callback kept an exception. That
// exception takes precedence, because the code alone would report just an aborted transfer. States
// are checked in the order given and null ones are skipped.
int QVTNCloudUtils::CurlPerform(CURL* handle,
                                std::initializer_list<const QVTNCloudCallbackState*> states) {
  RequireHandle(handle);
  const CURLcode result = curl_easy_perform(handle);
  for (const QVTNCloudCallbackState* state : states) {
    if (state) state->RaiseIfFailed();
  }
  return static_cast<int>(result);
}

size_t QVTNCloudUtils::CurlStringWriteCallback(char* ptr, size_t size, size_t nmemb, void* sink) {
  auto* response = static_cast<QVTNCloudResponseSink*>(sink);
  if (!response) {
    QV_LOG("QVTNCloudUtils::CurlStringWriteCallback, no response sink");
    return 0;  // libcurl ends the transfer with a write error
  }
  // Taking fewer bytes than offered makes libcurl end the transfer, so 0 serves as the abort value
  // here.
  return Guarded(*response, 0, [&]() -> size_t {
    if (response->IsInterrupted()) return 0;
    // The stored size does not exceed the limit, so the subtraction cannot wrap. A chunk that does
    // not fit is refused whole: with a limit of 1000 and 900 stored, 100 more bytes are taken and
    // 101 are not.
    if (size * nmemb > QVTNCloudResponseSink::kMaxBytes - response->m_response.size()) {
      if (!response->m_tooLarge) {
        QV_LOG("QVTNCloudUtils: reply refused, it is larger than %zu bytes",
               QVTNCloudResponseSink::kMaxBytes);
      }
      // Tells the caller why the transfer failed, since libcurl reports just a write error.
      response->m_tooLarge = true;
      return 0;
    }
    response->m_response.append(ptr, size * nmemb);
    return size * nmemb;
  });
}

// Copies the next piece of an in-memory body and moves the position on. Returning 0 tells libcurl
// that the body is complete: with 10 bytes left and room for 4, the calls give 4, 4, 2 and then 0.
size_t QVTNCloudUtils::CurlStringReadCallback(char* buffer, size_t size, size_t nmemb,
                                              void* source) {
  auto* body = static_cast<QVTNCloudTextBodySource*>(source);
  if (!body) return 0;
  if (body->IsInterrupted()) return CURL_READFUNC_ABORT;
  if (body->m_bytesLeft == 0) return 0;
  const size_t n = std::min<size_t>(body->m_bytesLeft, size * nmemb);
  // Offset and remaining count must stay within the body. If they do not, the transfer is aborted
  // before anything outside the text is copied.
  if (static_cast<size_t>(body->m_offset) + n > body->m_body.size()) return CURL_READFUNC_ABORT;
  std::copy_n(body->m_body.data() + body->m_offset, n, buffer);
  body->m_offset += static_cast<uint32_t>(n);
  body->m_bytesLeft -= static_cast<uint32_t>(n);
  return n;
}

// Feeds libcurl the next piece of a file range. The source holds the position and the bytes still
// to send, so a call depends on nothing but the source and the file.
size_t QVTNCloudUtils::CurlFileReadCallback(char* buffer, size_t size, size_t nmemb,
                                            void* source) {
  auto* body = static_cast<QVTNCloudFileBodySource*>(source);
  if (!body) {
    QV_LOG("QVTNCloudUtils::CurlFileReadCallback, no body source");
    return CURL_READFUNC_ABORT;
  }
  return Guarded(*body, CURL_READFUNC_ABORT, [&]() -> size_t {
    if (body->IsInterrupted()) return CURL_READFUNC_ABORT;
    if (body->m_bytesLeft == 0) return 0;
    // Opened afresh on every call, never held open between calls.
    FILE* file = std::fopen(body->m_file.GetPath().GetUTF8Path().c_str(), "rbe");
    if (!file) {
      QV_LOG("QVTNCloudUtils::CurlFileReadCallback, cannot open '%s'",
             body->m_file.GetPath().GetUTF8Path().c_str());
      QVTN_THROW("kQVErrorInternal");
    }
    // The range may end before the file does, so the remaining count limits the read as well as
    // the buffer.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(body->m_bytesLeft, size * nmemb));
    size_t read = 0;
    // The file has just been opened and stands at its start, so each call has to seek to the
    // offset.
    if (fseeko(file, static_cast<off_t>(body->m_offset), SEEK_SET) == 0) {
      read = std::fread(buffer, 1, n, file);
    }
    std::fclose(file);
    if (read != n) {
      QVAssertFailed("", __FILE__, __LINE__);  // the file shrank under the upload
      return CURL_READFUNC_ABORT;
    }
    // Moved on after a full read, so the position matches what libcurl was given.
    body->m_offset += n;
    body->m_bytesLeft -= n;
    return n;
  });
}

// A non-zero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. A null flag lets the
// transfer go on.
int QVTNCloudUtils::CurlDummyProgressCallback(void* clientp, double, double, double, double) {
  const auto* interrupt = static_cast<const std::atomic<bool>*>(clientp);
  return interrupt && interrupt->load() ? 1 : 0;
}

namespace {
// Adapts the newer progress signature to the callback above, which ignores the figures, so zeros
// are passed.
int InterruptProgress(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return QVTNCloudUtils::CurlDummyProgressCallback(clientp, 0, 0, 0, 0);
}

int PaceProgress(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* pace = static_cast<QVTNCloudBodyPace*>(clientp);
  // Tested before the pace, so a user abort is not recorded as a time-out and the uploader can
  // tell the two apart.
  if (pace->IsInterrupted()) return 1;
  return pace->KeepTransfer(static_cast<uint64_t>(std::max<curl_off_t>(uploaded, 0))) ? 0 : 1;
}
}  // namespace

// libcurl calls a progress function only when NOPROGRESS is 0. It keeps the address of the flag,
// which must therefore outlive the transfer.
void QVTNCloudUtils::CurlSetInterruptProgress(CURL* handle, const std::atomic<bool>& interrupt) {
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, InterruptProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &interrupt);
}

void QVTNCloudUtils::CurlSetBodyPace(CURL* handle, QVTNCloudBodyPace& pace) {
  // Tells the destructor that the progress options below belong to the pace and have to be taken
  // back.
  pace.m_drivesProgress = true;
  // Clears a total limit left by an earlier request, which could cut off a long upload that still
  // keeps its pace. The connect time-out is not touched.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 0L);
  // libcurl would count a slow line's buffered tail as a silence.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 0L);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, PaceProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &pace);
}

// Appends the machine id, client name and client version as "name:value" entries, after whatever
// the list already holds.
void QVTNCloudUtils::AddAuthorizationHeaders(std::vector<QVString>& headers,
                                             const QVTNCloudParams&) {
  headers.push_back(QVString(kCloudMachineGuid) + ":" + QVSystemUtils::GetMachineGuid());
  headers.push_back(QVString(kCloudClientName) + ":" +
                    QVTNUtils::GetStringDictionaryValue("kQVTNDvAppName"));
  headers.push_back(QVString(kCloudClientVersion) + ":" +
                    QVTNUtils::GetFourDigitAppVersionNumber());
}

void QVTNCloudUtils::SleepMS(const long& ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void QVTNCloudUtils::SleepMS(const long& ms, QVMutex& mutex, QVCondition& condition) {
  std::lock_guard<QVMutex> lock(mutex);
  // Another thread can end this wait early through the condition. A negative time becomes 0 first,
  // because the cast would turn -1 into more than four billion milliseconds.
  condition.Wait(mutex, static_cast<uint32_t>(std::max(0L, ms)));
}

// The mutex and condition are local, so nobody can signal them. They serve as a 10 ms timer
// between looks at the flag, and the wait has no time limit of its own.
void QVTNCloudUtils::WaitIfTrue(const std::atomic<bool>& flag) {
  QVMutex mutex;
  QVCondition timer;
  std::lock_guard<QVMutex> lock(mutex);
  while (flag.load()) timer.Wait(mutex, 10);
}

// The counterpart of WaitIfTrue, with the same polling: it returns once the flag is true.
void QVTNCloudUtils::WaitIfFalse(const std::atomic<bool>& flag) {
  QVMutex mutex;
  QVCondition timer;
  std::lock_guard<QVMutex> lock(mutex);
  while (!flag.load()) timer.Wait(mutex, 10);
}

QVString QVTNCloudUtils::GetHTTPOrHTTPS(const QVTNCloudParams& params) {
  return QVString(params.m_useHTTPS ? "https://" : "http://");
}

// The server path gets its leading slash here, but the endpoint must bring its own. Port 443, path
// "api" and endpoint "/jobs" make an address ending in ":443/api/jobs".
QVString QVTNCloudUtils::GetCloudServiceURL(const QVTNCloudParams& params,
                                            const QVString& endpoint) {
  QVString url = GetHTTPOrHTTPS(params) + params.m_serverHost + ":" + params.m_serverPort;
  if (!params.m_serverPath.IsEmpty()) url += QVString("/") + params.m_serverPath;
  return url + endpoint;
}

namespace {
// The position of a text is the number of its enum value, in both directions. Reordering either
// side, or adding a value, means changing both tables and the count of 3 in the conversions.
const char* const kStatusTexts[] = {"CloudJobStatusInQueue", "CloudJobStatusInProgress",
                                    "CloudJobStatusCompleted"};
const char* const kTypeTexts[] = {"CloudJobTypeUpload", "CloudJobTypePublish",
                                  "CloudJobTypeSTT"};
}  // namespace

QVTNCloudJobStatusEnum QVTNCloudUtils::CloudJobStatusStringToEnum(const QVString& text) {
  for (int i = 0; i < 3; ++i) {
    if (text == QVString(kStatusTexts[i])) return static_cast<QVTNCloudJobStatusEnum>(i);
  }
  // An unknown text counts as still in the queue and raises no error.
  return kCloudJobStatusInQueue;
}

QVTNCloudJobTypeEnum QVTNCloudUtils::CloudJobTypeStringToEnum(const QVString& text) {
  for (int i = 0; i < 3; ++i) {
    if (text == QVString(kTypeTexts[i])) return static_cast<QVTNCloudJobTypeEnum>(i);
  }
  // An unknown text falls back to the upload type, so callers cannot tell it from a real one.
  return kCloudJobTypeUpload;
}

QVString QVTNCloudUtils::CloudJobStatusEnumToString(const QVTNCloudJobStatusEnum& status) {
  const int value = static_cast<int>(status);
  // A number outside 0 to 2 takes the first text, so the table is not read out of bounds.
  return QVString(kStatusTexts[value >= 0 && value < 3 ? value : 0]);
}

QVString QVTNCloudUtils::CloudJobTypeEnumToString(const QVTNCloudJobTypeEnum& type) {
  const int value = static_cast<int>(type);
  return QVString(kTypeTexts[value >= 0 && value < 3 ? value : 0]);
}

// Signs a storage request: the parts are joined in a fixed order, put through an HMAC with the
// secret key and returned as Base64. An empty part still keeps its line break, so leaving out the
// MD5 gives an empty line between verb and content type.
QVString QVTNCloudUtils::ComputeAWSSignature(const std::string& verb,
                                             const std::string& contentMD5,
                                             const std::string& contentType,
                                             const std::string& date,
                                             const std::string& canonicalizedAmzHeaders,
                                             const std::string& canonicalizedResource,
                                             const QVString& secretKey) {
  // No "\n" between the x-amz lines and the resource: each x-amz line ends with one.
  const std::string toSign = verb + "\n" + contentMD5 + "\n" + contentType + "\n" + date +
                             "\n" + canonicalizedAmzHeaders + canonicalizedResource;
  const std::string key = secretKey.GetUTF8String();
  unsigned char digest[64];
  // Goes in as the size of the buffer and is then used as the length of the digest, so unused
  // bytes are not encoded.
  unsigned int digestLength = sizeof(digest);
  if (!QVPublicUtils::GetHMACSignature(toSign.data(), toSign.size(), key.data(), key.size(),
                                       digest, &digestLength)) {
    QVTN_THROW("kQVErrorInternal");
  }
  return QVString(QVPublicUtils::Base64_encode(digest, digestLength).c_str());
}

// Keeps a copy of a project file under the id of the request that needs it, so requests do not
// share one copy. Returns false when the source is missing, the folder cannot be made or the copy
// fails.
bool QVTNCloudUtils::CopyFileToJobRequestCache(const QVFile& projectFolder, const QVString& name,
                                               const unsigned long& requestId) {
  QV_LOG("QVTNCloudUtils::CopyFileToJobRequestCache %s", name.GetUTF8String().c_str());
  const QVFile source(projectFolder, name);
  const QVFile cacheFolder(projectFolder, "job_requests");
  // For request 7 and "project.xml" the copy is "job_requests/7_project.xml".
  // IsFileInJobRequestCache and UploadJobRequestCacheFileToCloud build the same name, so the three
  // must change together.
  const QVFile target(cacheFolder, QVString(std::to_string(requestId).c_str()) + "_" + name);
  if (!source.Exists()) return false;
  if (!cacheFolder.Exists() && !QVFileUtil::CreateDirectory(cacheFolder.GetPath(), true)) {
    return false;
  }
  // A request queued again (the project reopened, the services restarted) copies under the
  // id it kept: an earlier copy of that id is replaced, never a reason to drop the request.
  return QVFileUtil::FileCopy(source.GetPath(), target.GetPath(), true);
}

bool QVTNCloudUtils::IsFileInJobRequestCache(const QVFile& projectFolder, const QVString& name,
                                             const unsigned long& requestId) {
  const QVFile cacheFolder(projectFolder, "job_requests");
  return QVFile(cacheFolder, QVString(std::to_string(requestId).c_str()) + "_" + name).Exists();
}

// Percent-encodes a single piece of an address. A slash is encoded too, so a path has to go
// through EscapeKeyPath.
QVString QVTNCloudUtils::Escape(const QVString& text) {
  const std::string utf8 = text.GetUTF8String();
  char* escaped = curl_easy_escape(nullptr, utf8.data(), static_cast<int>(utf8.size()));
  if (!escaped) QVTN_THROW("kQVErrorInternal");
  const QVString result(escaped);
  // The text was allocated by libcurl and has to be freed by it, after the copy above was made.
  curl_free(escaped);
  return result;
}

// Escapes a key segment by segment so that its slashes remain separators: "a b/../c" becomes
// "a%20b/%2E%2E/c". Empty segments are kept, so a double or trailing slash survives.
QVString QVTNCloudUtils::EscapeKeyPath(const QVString& key) {
  const std::string utf8 = key.GetUTF8String();
  std::string path;
  size_t start = 0;
  while (true) {
    // Without a further slash, find returns npos and the minimum turns that into the end of the
    // text, which also ends the loop below.
    const size_t end = std::min(utf8.find('/', start), utf8.size());
    const std::string segment = utf8.substr(start, end - start);
    // Escape leaves dots alone, and a plain dot segment could be resolved as a relative path,
    // which would name a different key.
    if (segment == "." || segment == "..") {
      for (size_t i = 0; i < segment.size(); ++i) path += "%2E";
    } else {
      path += Escape(QVString(segment)).GetUTF8String();
    }
    if (end == utf8.size()) break;
    path += '/';
    start = end + 1;
  }
  return QVString(path);
}

// Accepts hex digits and hyphens, with or without one pair of braces. Length and grouping are not
// checked: "{12AB-34}" passes, while "{}" and a text with a slash do not.
bool QVTNCloudUtils::IsValidProjectGuid(const QVString& guid) {
  std::string text = guid.GetUTF8String();
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, text.size() - 2);
  }
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == '-';
  });
}

QVTNCloudDefaultResultStruct QVTNCloudUtils::UploadFileToCloud(
    const QVString& projectGuid, const QVString& name, const QVFile& file,
    const QVTNCloudParams& params, const std::atomic<bool>& interrupt,
    IQVCustomExceptionHandler& handler) {
  if (interrupt) return QVTNCloudDefaultResultStruct();
  // The key starts with the machine and project ids, so equal file names from other machines or
  // projects do not collide.
  const QVString key = QVSystemUtils::GetMachineGuid() + "/" + projectGuid + "/" + name;
  return QVTNCloudUploadService::UploadFileToCloud(key, file, params, interrupt, handler);
}

// Uploads the copy that CopyFileToJobRequestCache made. It expects the cache folder itself,
// whereas the copy and lookup functions take the project folder.
QVTNCloudDefaultResultStruct QVTNCloudUtils::UploadJobRequestCacheFileToCloud(
    const QVFile& cacheFolder, const QVString& name, const QVString& projectGuid,
    const QVTNCloudParams& params, const unsigned long& requestId,
    const std::atomic<bool>& interrupt, IQVCustomExceptionHandler& handler) {
  if (interrupt) return QVTNCloudDefaultResultStruct();
  QV_LOG("UploadJobRequestCacheFileToCloud, inFileName:%s inRequestID:%lu",
         name.GetUTF8String().c_str(), requestId);
  const QVString cachedName = QVString(std::to_string(requestId)) + "_" + name;
  const QVFile cached(cacheFolder, cachedName);
  // A missing copy is logged and gives a default result, the same as an interrupted call, without
  // an exception.
  if (!cached.Exists()) {
    QV_LOG("UploadJobRequestCacheFileToCloud, !xmlFile.Exists(), fileName:%s.",
           cachedName.GetUTF8String().c_str());
    return QVTNCloudDefaultResultStruct();
  }
  return UploadFileToCloud(projectGuid, QVString("job_requests/") + cachedName, cached, params,
                           interrupt, handler);
}
