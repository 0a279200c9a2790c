/*
 * Runs one upload as a chain of requests on a worker thread and reports it from a timer on the
 * user-interface thread. Run goes through the steps in order; a step sends with SendRequest and
 * then reads the answer with ParseReply, which leaves it in m_transfer->replyRoot until the next
 * reply replaces it. Steps signal failure by throwing QVTNException, which Run keeps in
 * m_pendingError. While the worker runs, the two threads share only atomics and m_state; once
 * m_state is back at 0, TimerTick reads the outcome and calls the listener.
 */
#include "QVAssemblonUploader.h"

#include "IQVAssemblonUploadProgressListener.h"
#include "QVTNCurlHandleSetup.h"
#include "QVTNCurlInterface.h"

#include "tenareccore/base/QVTNWorkerThread.h"
#include "tenareccore/base/QVTNWorkerThreadCallback.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"
#include "QVUITimer.h"
#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLDOMParser.h"
#include "QVXMLAttributeNode.h"
#include "QVXMLDocumentNode.h"
#include "QVXMLElementNode.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

namespace {

constexpr const char* kVideosFolder = "OrvaneDolveraVideos";
// Ends in a slash because TimerTick appends the item's name directly. The folder part repeats
// kVideosFolder, so the two change together.
constexpr const char* kLibraryPath = "My Content/OrvaneDolveraVideos/";
constexpr uint32_t kPollMS = 500;

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Never returns normally, so callers such as ParseReply go on without testing anything after it.
void Fail(const char* assertion, const char* file, int line) {
  QVAssertFailed(assertion, file, line);
  throw QVTNException("kQVTNAssemblonUploadFailed", file, line);
}
// The condition is evaluated exactly once in every build, so it may do real work, as the Attribute
// calls that fill an id do.
#define QV_UPLOAD_REQUIRE(condition) \
  if (!(condition)) Fail(#condition, __FILE__, __LINE__)

// Keeps elements only, so text such as line breaks between tags never takes an index: element 0 is
// the first real child. A node without a child list gives an empty vector.
std::vector<QVXMLElementNode> Children(const QVXMLElementNode& node) {
  std::vector<QVXMLElementNode> result;
  QVXMLDOMNodeList list;
  if (!node.getChildNodes(list)) return result;
  for (size_t i = 0; i < list.getLength(); ++i) {
    QVXMLElementNode child;
    if (list.item(i, child) && child.IsElement()) result.push_back(child);
  }
  return result;
}

// Looks at direct children only, not at deeper levels. The result may be empty, so callers test it
// before they take element 0.
std::vector<QVXMLElementNode> ChildrenNamed(const QVXMLElementNode& node, const char* name) {
  std::vector<QVXMLElementNode> result;
  for (const QVXMLElementNode& child : Children(node)) {
    if (child.getNodeName().GetUTF8String() == name) result.push_back(child);
  }
  return result;
}

// On false `value` keeps what it held. GetMyContentFolder relies on this: its id stays empty when
// the attribute is missing.
bool Attribute(const QVXMLElementNode& node, const char* name, QVString& value) {
  QVXMLDOMNamedNodeMap attributes;
  QVXMLAttributeNode attribute;
  if (!node.getAttributes(attributes) || !attributes.getNamedItem(name, attribute)) return false;
  value = attribute.getNodeValue();
  return true;
}

// Has the shape of a libcurl read callback. fread returns 0 at the end of the file, which tells
// libcurl that there is no more data.
size_t ReadFromFile(char* bytes, size_t size, size_t count, void* file) {
  return std::fread(bytes, size, count, static_cast<FILE*>(file));
}

}  // namespace

// The libcurl side of one upload, alive for the thread body only.
struct QVAssemblonTransfer {
  // The order matters: the handle refers to the form and the form's callback reads the file, so
  // each goes before what it uses. Any of them may still be null when a step failed early.
  ~QVAssemblonTransfer() {
    pace.reset();  // it gives the handle back first
    if (handle) curl_easy_cleanup(handle);
    if (form) curl_mime_free(form);
    if (file) std::fclose(file);
  }
  // One handle serves all requests of an upload, so cookies the server sets at login go along with
  // the later ones.
  CURL* handle = nullptr;
  curl_mime* form = nullptr;
  FILE* file = nullptr;
  // Set by SendRequest before it throws. Login needs it to recognise a failed TLS connection,
  // whose exception carries only the general upload reason.
  CURLcode lastResult = CURLE_OK;
  // The file upload's pace, which times it in place of a deadline; none for other requests.
  std::optional<QVTNCloudBodyPace> pace;
  QVXMLDocumentNode reply;
  // The file transfer's progress; totals are 0 until libcurl knows them.
  static int Progress(QVAssemblonUploader& uploader, curl_off_t total, curl_off_t done,
                      curl_off_t uploaded) {
    // A non-zero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK. This is the
    // only place where the worker acts on a cancel.
    if (uploader.m_abortRequested) return 1;
    std::optional<QVTNCloudBodyPace>& pace = uploader.m_transfer->pace;
    // The pace is fed only the bytes sent. A negative count is raised to 0 first, since the
    // unsigned cast would turn it into a huge number.
    if (pace && !pace->KeepTransfer(static_cast<uint64_t>(std::max<curl_off_t>(uploaded, 0)))) {
      return 1;
    }
    // 500 of 2000 bytes gives 500 * 100 / 2000 = 25. An unknown total of 0 reports 0 and avoids
    // the division.
    uploader.m_progress =
        total > 0 ? static_cast<int>(std::clamp<curl_off_t>(done * 100 / total, 0, 100)) : 0;
    return 0;
  }
  QVXMLElementNode replyRoot;
};

// Lets the worker thread enter the private Run. It holds a plain reference, so the uploader has to
// outlive the thread; the destructor ensures that by joining.
class QVTNAssemblonUploadThreadCallbackReceiver final : public QVTNWorkerThreadCallback {
 public:
  explicit QVTNAssemblonUploadThreadCallbackReceiver(QVAssemblonUploader& uploader)
      : m_uploader(uploader) {}
  void Run() override { m_uploader.Run(); }

 private:
  QVAssemblonUploader& m_uploader;
};

namespace {

int UploadProgress(void* self, curl_off_t downloadTotal, curl_off_t downloaded,
                   curl_off_t uploadTotal, curl_off_t uploaded);

void TimerCallback(uint64_t timerID, void* userData);

}  // namespace

// Only stores the pointers and owns none of them, so they must stay valid as long as the uploader
// is used. Listener and debug flag may be null; the exception handler is dereferenced by
// StartUpload and may not be.
QVAssemblonUploader::QVAssemblonUploader(IQVAssemblonUploadProgressListener* listener,
                                         IQVCustomExceptionHandler* exceptionHandler,
                                         const bool* debugFlag)
    : m_exceptionHandler(exceptionHandler), m_listener(listener), m_debugFlag(debugFlag) {}

QVAssemblonUploader::~QVAssemblonUploader() {
  // Only a running file transfer notices the flag. In an earlier step the join below waits until
  // the worker reaches the transfer or fails.
  if (m_state.Get() == 1) m_abortRequested = true;
  // The thread goes before the receiver because its body runs through the receiver.
  m_thread.reset();  // joins
  m_receiver.reset();
  // A tick after this object is gone would read freed memory.
  StopTimer();
}

// The worker reads these fields without a lock, so all of them are written before the thread
// starts.
void QVAssemblonUploader::StartUpload(const QVString& serverURL, const QVString& login,
                                      const QVString& password, int makePublic,
                                      const QVPath& filePath) {
  if (!m_state.Validate(0)) QVTN_THROW("kQVTNAssemblonUploadFailed");
  m_serverURL = serverURL;
  m_contentURL = serverURL;
  m_login = login;
  m_password = password;
  m_makePublic = makePublic != 0;
  m_filePath = filePath;
  m_progress = 0;
  m_abortRequested = false;
  // An upload that has just ended may still have its timer if no tick came since. It must go
  // before m_timerID is overwritten, or nothing could stop it any more.
  StopTimer();
  QVCreateUITimer(kPollMS, &m_timerID, &TimerCallback, this);
  // Set before the thread starts. Set afterwards, it could overwrite the 0 of a worker that had
  // already ended, and the poll would never see the end.
  m_state.Set(1);
  // Joins the previous worker before its receiver is replaced on the next line.
  m_thread.reset();
  m_receiver = std::make_unique<QVTNAssemblonUploadThreadCallbackReceiver>(*this);
  m_thread = std::make_unique<QVTNWorkerThread>(*m_exceptionHandler, *m_receiver,
                                                static_cast<QVThreadPriorityEnum>(2));
  m_thread->start();
}

// Only raises the flag and returns at once; the listener hears the outcome from a later tick.
// Without a running upload it does nothing.
void QVAssemblonUploader::CancelUpload() {
  if (!m_state.Validate(1)) return;
  m_abortRequested = true;
}

// Turns false when Run ends, which is before the tick that tells the listener the outcome.
bool QVAssemblonUploader::IsUploading() const { return m_state.Get() == 1; }

// An ID of 0 means no timer, so repeated calls do no harm.
void QVAssemblonUploader::StopTimer() {
  if (m_timerID != 0) QVKillUITimer(m_timerID);
  m_timerID = 0;
}

// The first tick that finds the state at 0 stops the timer before it calls the listener. So the
// outcome is reported once, and a listener that starts the next upload from that call keeps its
// new timer.
void QVAssemblonUploader::TimerTick() {
  if (m_state.Get() == 1) {
    if (m_listener) m_listener->OnUploadProgress(m_progress.load());
    return;
  }
  StopTimer();
  if (!m_listener) return;
  // The order decides the report. A cancel that came too late to stop the transfer still counts as
  // finished, and a cancelled transfer, which also leaves an m_pendingError, is reported as
  // cancelled and not as failed.
  if (m_finished) {
    m_listener->OnUploadFinished(m_contentURL, QVString(kLibraryPath) + m_contentName);
  } else if (m_abortRequested) {
    m_listener->OnUploadCancelled();
  } else if (m_pendingError) {
    m_listener->OnUploadFailed(*m_pendingError);
  } else {
    m_listener->OnUploadFailed(QVTNException("kQVTNAssemblonUploadFailed", __FILE__, __LINE__));
  }
}

namespace {

// `userData` is the uploader that StartUpload passed in. An uploader has one timer at a time, so
// the ID is not needed.
void TimerCallback(uint64_t timerID, void* userData) {
  auto* uploader = static_cast<QVAssemblonUploader*>(userData);
  if (!uploader) {
    QVAssertFailed("QVAssemblonUploader::TimerTick userdata is Null", __FILE__, __LINE__);
    return;
  }
  (void)timerID;
  uploader->TimerTick();
}

}  // namespace

QVString QVAssemblonUploader::EscapeValue(const QVString& value) const {
  return QVTNCurlInterface::Escape(value);
}

// The steps depend on each other: the login opens the session, the content folder's id leads to
// the videos folder, that folder's listing gives a free name, and the new item's id is what the
// file is sent to.
void QVAssemblonUploader::Run() {
  m_finished = false;
  try {
    std::string server = m_serverURL.GetUTF8String();
    bool schemeAdded = false;
    if (!StartsWith(server, "http://") && !StartsWith(server, "https://")) {
      server = "https://" + server;
      m_contentURL = QVString("https://") + m_contentURL;
      schemeAdded = true;
    }
    m_httpGiven = StartsWith(server, "http://");
    m_serverURL = QVString((server + "/api/xml?action=").c_str());
    const QVString baseName = m_filePath.GetBaseFileName();

    m_transfer = std::make_unique<QVAssemblonTransfer>();
    m_transfer->handle = curl_easy_init();
    if (!m_transfer->handle) QVTN_THROW("kQVTNAssemblonUploadFailed");
    const bool debug = m_debugFlag && *m_debugFlag;
    // m_response is a member and so outlives the handle that writes into it.
    if (!QVTNCurlSetupHandle(m_transfer->handle, &m_response, debug)) {
      QVTN_THROW("kQVTNAssemblonUploadFailed");
    }
    Login(schemeAdded);
    const QVString myContent = GetMyContentFolder();
    const QVString folder = FindVideosFolder(myContent);
    m_contentName = MakeUniqueName(folder, baseName);
    m_contentScoId = CreateSco(false, m_contentName, folder);
    UploadFile();
    if (m_makePublic) MakePublic();
    m_finished = true;
  } catch (const QVTNException& e) {
    // Copied because the exception ends with this block, while TimerTick reads it later on the
    // other thread.
    m_pendingError = std::make_unique<QVTNException>(e);
  }
  // Closes the file and frees the handle before the state turns idle, so both are gone when the
  // listener hears the outcome.
  m_transfer.reset();
  // The last write of the body: the poll reads the other fields only after it.
  m_state.Set(0);
}

void QVAssemblonUploader::Login(bool schemeAdded) {
  (void)schemeAdded;
  // Every request is a POST with its parameters in the query; all but the upload have an
  // empty body.
  curl_easy_setopt(m_transfer->handle, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(m_transfer->handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  const QVString action = QVString("login&login=") + EscapeValue(m_login) +
                          QVString("&password=") + EscapeValue(m_password);
  const std::string server = m_serverURL.GetUTF8String();
  try {
    // A server given as "http://" is tried over https first; one without scheme got https.
    SendRequest(action, m_httpGiven ? QVString(("https://" + server.substr(7)).c_str())
                                    : m_serverURL);
    ParseReply();
    CheckStatus(true);
  } catch (const QVTNException& e) {
    // Plain http only when the user asked for it: a server named without scheme never
    // falls back, or whoever blocks port 443 would read the password.
    const bool unreachable = e.GetReason().GetUTF8String() == "kQVTNInvalidAssemblonServer" ||
                             m_transfer->lastResult == CURLE_SSL_CONNECT_ERROR;
    // A refused login is rethrown here, since CheckStatus gives it a reason of its own. An empty
    // reply does count as unreachable, because ParseReply throws the same reason as a failed
    // connection.
    if (!m_httpGiven || !unreachable) throw;
    m_httpGiven = false;
    SendRequest(action);
    ParseReply();
    CheckStatus(true);
  }
}

// Blocks until the request is over, then puts the handle back to its plain state before it looks
// at the result, so a request that failed leaves no form or progress call to the next one. An
// empty `base` means m_serverURL.
void QVAssemblonUploader::SendRequest(const QVString& action, const QVString& base) {
  CURL* handle = m_transfer->handle;
  const std::string url = ((base.IsEmpty() ? m_serverURL : base) + action).GetUTF8String();
  if (curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) != CURLE_OK) {
    QVTN_THROW("kQVTNAssemblonUploadFailed");
  }
  CURLcode result = curl_easy_perform(handle);
  // A body whose pace ended the request timed out; the user's stop is an abort.
  std::optional<QVTNCloudBodyPace>& pace = m_transfer->pace;
  // Both stops are the same return of 1 from Progress and come back from libcurl as the same code;
  // only HasEnded tells them apart.
  if (pace && pace->HasEnded()) result = CURLE_OPERATION_TIMEDOUT;
  // Taken now because the words depend on the pace and the deadline, and both are reset just
  // below.
  const std::string timedOut = QVTNCurlTimedOutText(handle, pace ? &*pace : nullptr);
  pace.reset();
  m_transfer->lastResult = result;
  // Done for failed requests too, so that leftover bytes do not end up in front of the next reply.
  QVTNCurlTakeResponse(m_response);
  // The next request has no body: it gets the deadline of one again.
  if (!QVTNCurlSetDeadline(handle)) {
    QVAssertFailed("Reset of Curl options failed", __FILE__, __LINE__);
  }
  // Back to an empty-bodied POST without progress calls.
  const CURLcode resets[] = {
      curl_easy_setopt(handle, CURLOPT_MIMEPOST, static_cast<curl_mime*>(nullptr)),
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, ""),
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0)),
      curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L),
      curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, static_cast<void*>(nullptr)),
  };
  // A failed reset is only reported; the result of the request just made still stands.
  if (!std::all_of(std::begin(resets), std::end(resets),
                   [](CURLcode r) { return r == CURLE_OK; })) {
    QVAssertFailed("Reset of Curl options failed", __FILE__, __LINE__);
  }
  // The query holds the password: the log gets the action's name only.
  const std::string loggable = url.substr(0, url.find('&'));
  // Kept apart from other failures because Login takes this reason as a sign that the server
  // cannot be reached.
  if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_CONNECT) {
    QVTN_THROW("kQVTNInvalidAssemblonServer");
  }
  if (result == CURLE_ABORTED_BY_CALLBACK) QVTN_THROW("kQVTNUploadAbortedByUser");
  if (result != CURLE_OK) {
    QV_LOG("Curl returned error for '%s': %d (%s)", loggable.c_str(), static_cast<int>(result),
           curl_easy_strerror(result));
    QVTNException failed("kQVTNAssemblonUploadFailed", __FILE__, __LINE__);
    if (result == CURLE_OPERATION_TIMEDOUT) {
      failed.SetDetail(QVString(timedOut.c_str()));
    }
    throw failed;
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // A 200 only says that the server answered. Whether it accepted the action is in the XML, which
  // CheckStatus reads.
  if (status != 200) {
    QV_LOG("Curl returned ok, http response code for '%s': %ld", loggable.c_str(), status);
    QVTN_THROW("kQVTNAssemblonUploadFailed");
  }
}

// Turns the text of the last SendRequest into replyRoot, so it belongs directly after that call.
// Nodes are looked up from there until the next reply.
void QVAssemblonUploader::ParseReply() {
  if (m_response.text.IsEmpty()) {
    QVAssertFailed("No Response from Assemblon", __FILE__, __LINE__);
    QVTN_THROW("kQVTNInvalidAssemblonServer");
  }
  // The XML reader reads files: the reply goes through a file of this process's own folder.
  QVPath path = QVFileUtil::GetSessionTempFolder();
  path.Append(QVString("assemblon-reply.xml"));
  {
    // The inner block closes the stream before the parser opens the same file; otherwise part of
    // the reply could still be in the buffer. Truncating removes the previous reply, which used
    // the same name.
    std::ofstream out(path.GetFSPath(), std::ios::binary | std::ios::trunc);
    out << m_response.text.GetUTF8String();
  }
  QVXMLDOMParser parser(path, QVXMLDOMParser::kEncodingUTF8);
  m_transfer->reply = QVXMLDocumentNode();
  if (!parser.parse(m_transfer->reply)) Fail("Parsing Response XML failed", __FILE__, __LINE__);
  if (!m_transfer->reply.getDocumentElement(m_transfer->replyRoot)) {
    Fail("Root Node Doesn't Exist", __FILE__, __LINE__);
  }
}

// Every "status" element directly under the root must carry the code "ok"; a missing code counts
// as a refusal. `login` only chooses the reason that is thrown.
void QVAssemblonUploader::CheckStatus(bool login) {
  for (const QVXMLElementNode& status : ChildrenNamed(m_transfer->replyRoot, "status")) {
    QVString code;
    if (!Attribute(status, "code", code) || code.GetUTF8String() != "ok") {
      QVTN_THROW(login ? "kQVTNAssemblonLoginFailed" : "kQVTNAssemblonUploadFailed");
    }
  }
}

QVString QVAssemblonUploader::GetMyContentFolder() {
  SendRequest("sco-shortcuts");
  ParseReply();
  QVString id;
  for (const QVXMLElementNode& shortcuts : ChildrenNamed(m_transfer->replyRoot, "shortcuts")) {
    for (const QVXMLElementNode& sco : Children(shortcuts)) {
      QVString type;
      if (!Attribute(sco, "type", type) || type.GetUTF8String() != "my-content") continue;
      const std::vector<QVXMLElementNode> domain = ChildrenNamed(sco, "domain-name");
      // Replaces the address the user typed with the server's own name for itself. Without this
      // element the typed address stays. CreateSco later appends the item's path to whichever it
      // is.
      if (!domain.empty()) m_contentURL = domain[0].getTextContent();
      // The result needs no test: without the attribute the id stays as it was, and an empty one
      // is caught after the loops.
      Attribute(sco, "sco-id", id);
    }
  }
  if (id.IsEmpty()) {
    QV_LOG("ERROR: Assemblon doesnt have My Content folder !");
    QVTN_THROW("kQVTNAssemblonUploadFailed");
  }
  return id;
}

// The server does the filtering by name and type, so the first element of the listing is taken. An
// empty listing leads to a new folder.
QVString QVAssemblonUploader::FindVideosFolder(const QVString& myContentId) {
  SendRequest(QVString("sco-contents&filter-type=folder&filter-name=") + QVString(kVideosFolder) +
              QVString("&sco-id=") + myContentId);
  ParseReply();
  const std::vector<QVXMLElementNode> scos = ChildrenNamed(m_transfer->replyRoot, "scos");
  if (!scos.empty()) {
    const std::vector<QVXMLElementNode> folders = Children(scos[0]);
    if (!folders.empty()) {
      QVString id;
      // A folder that is listed without an id is an error, not a reason to create a second one.
      QV_UPLOAD_REQUIRE(Attribute(folders[0], "sco-id", id));
      return id;
    }
  }
  return CreateSco(true, QVString(kVideosFolder), myContentId);
}

// Makes the videos folder or the item inside it and returns the new id. The folder's name is a
// constant of plain letters and goes in as it is; the item's name comes from the user's file and
// is escaped.
QVString QVAssemblonUploader::CreateSco(bool folder, const QVString& name,
                                        const QVString& parentId) {
  const QVString kind = folder ? QVString("folder") : QVString("content");
  SendRequest(QVString("sco-update&&icon=") + kind + QVString("&type=") + kind +
              QVString("&name=") + (folder ? name : EscapeValue(name)) +
              QVString("&folder-id=") + parentId);
  ParseReply();
  const std::vector<QVXMLElementNode> scos = ChildrenNamed(m_transfer->replyRoot, "sco");
  QV_UPLOAD_REQUIRE(!scos.empty());
  QVString id;
  QV_UPLOAD_REQUIRE(Attribute(scos[0], "sco-id", id));
  if (!folder) {
    const std::vector<QVXMLElementNode> urlPath = ChildrenNamed(scos[0], "url-path");
    QV_UPLOAD_REQUIRE(!urlPath.empty());
    // Appends, so it may run only once per upload and only after GetMyContentFolder has settled
    // the front part. Creating a folder leaves the address alone.
    m_contentURL = m_contentURL + urlPath[0].getTextContent();
  }
  return id;
}

// Compares the wanted name with every name in the folder, exactly as written. In an empty folder
// the file's base name is used unchanged.
QVString QVAssemblonUploader::MakeUniqueName(const QVString& folderId, const QVString& baseName) {
  SendRequest(QVString("sco-contents&sco-id=") + folderId);
  ParseReply();
  std::vector<std::string> taken;
  for (const QVXMLElementNode& scos : ChildrenNamed(m_transfer->replyRoot, "scos")) {
    for (const QVXMLElementNode& sco : Children(scos)) {
      for (const QVXMLElementNode& name : ChildrenNamed(sco, "name")) {
        taken.push_back(name.getTextContent().GetUTF8String());
      }
    }
  }
  std::string candidate = baseName.GetUTF8String();
  int n = 0;
  // With "Demo" and "Demo(1)" taken, the first round gives "Demo(1)"; the second cuts that at its
  // last '(' and gives "Demo(2)", which is free. The number rises each round, so the loop gets
  // past any finite list.
  while (std::find(taken.begin(), taken.end(), candidate) != taken.end()) {
    const size_t open = candidate.rfind('(');
    if (open != std::string::npos) candidate.erase(open);
    candidate += "(" + std::to_string(++n) + ")";
  }
  return QVString(candidate.c_str());
}

// The item already exists on the server at this point, so any failure in here also removes it.
// File and form stay with m_transfer, which frees them at the end of Run.
void QVAssemblonUploader::UploadFile() {
  m_progress = 0;
  CURL* handle = m_transfer->handle;
  try {
    m_transfer->file = std::fopen(m_filePath.GetPathString().GetUTF8String().c_str(), "rb");
    if (!m_transfer->file) QVTN_THROW("kQVTNAssemblonUploadFailed");
    // Seeking to the end and back yields the length, which both the form part and the pace need.
    // Without the way back the callback would find the end of the file at once.
    if (fseeko(m_transfer->file, 0, SEEK_END) != 0) QVTN_THROW("kQVTNAssemblonUploadFailed");
    const curl_off_t length = ftello(m_transfer->file);
    if (length < 0 || fseeko(m_transfer->file, 0, SEEK_SET) != 0) {
      QVTN_THROW("kQVTNAssemblonUploadFailed");
    }
    // One form part "filename" streamed from the file, with the file's name and length: the
    // same wire as the older form API.
    m_transfer->form = curl_mime_init(handle);
    // A form that could not be made gives a null part, so the one test below covers both failures.
    curl_mimepart* part = m_transfer->form ? curl_mime_addpart(m_transfer->form) : nullptr;
    // No seek callback is given, so libcurl cannot rewind the part, and no free callback, since
    // m_transfer closes the file.
    if (!part || curl_mime_name(part, "filename") != CURLE_OK ||
        curl_mime_filename(part, m_filePath.GetFileName().GetUTF8String().c_str()) != CURLE_OK ||
        curl_mime_data_cb(part, length, &ReadFromFile, nullptr, nullptr, m_transfer->file) !=
            CURLE_OK) {
      QVTN_THROW("kQVTNAssemblonUploadFailed");
    }
    const CURLcode options[] = {
        curl_easy_setopt(handle, CURLOPT_MIMEPOST, m_transfer->form),
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &UploadProgress),
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this),
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L),
    };
    // The limit for requests without a body is lifted as well, or it would cut off a long upload
    // that is still moving.
    if (!std::all_of(std::begin(options), std::end(options),
                     [](CURLcode r) { return r == CURLE_OK; }) ||
        !QVTNCurlClearDeadline(handle)) {
      QVTN_THROW("kQVTNAssemblonUploadFailed");
    }
    // Must exist before the request starts, because Progress feeds it from the first call.
    // SendRequest removes it afterwards.
    m_transfer->pace.emplace(handle, static_cast<uint32_t>(QVTNCurlResponseTimeoutMS()),
                             static_cast<uint64_t>(length));
    SendRequest(QVString("sco-upload&file=filename&sco-id=") + m_contentScoId);
    ParseReply();
    CheckStatus(false);
  } catch (...) {
    // DeleteContent reports a failed request by assertion, not by exception, so the error that
    // reaches Run is the original one.
    DeleteContent();
    throw;
  }
}

// Calls libcurl directly, because SendRequest throws on failure and would hide the first error.
// UploadFile may have stopped before SendRequest could reset the handle, so the form, progress and
// limit settings are undone here again.
void QVAssemblonUploader::DeleteContent() {
  CURL* handle = m_transfer->handle;
  curl_easy_setopt(handle, CURLOPT_MIMEPOST, static_cast<curl_mime*>(nullptr));
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  // Without progress calls the abort flag is not looked at, so the deletion also goes through
  // after a cancel.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
  m_transfer->pace.reset();
  QVTNCurlSetDeadline(handle);
  const std::string url =
      (m_serverURL + QVString("sco-delete&sco-id=") + m_contentScoId).GetUTF8String();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  if (curl_easy_perform(handle) != CURLE_OK) {
    QVAssertFailed("Deletion of partially uploaded file failed", __FILE__, __LINE__);
  }
  // Drops the unread answer; the swap also gives back the memory, which clear() need not do.
  std::string().swap(m_response.bytes);
}

// Lets anyone view the item whose id CreateSco returned. An exception here makes Run report the
// whole upload as failed.
void QVAssemblonUploader::MakePublic() {
  SendRequest(QVString("permissions-update&principal-id=public-access&permission-id=view&acl-id=") +
              m_contentScoId);
  ParseReply();
}

namespace {

// libcurl calls this on the worker thread from inside curl_easy_perform. The percentage counts
// both directions, sent and received, while the pace gets the sent bytes alone.
int UploadProgress(void* self, curl_off_t downloadTotal, curl_off_t downloaded,
                   curl_off_t uploadTotal, curl_off_t uploaded) {
  auto* uploader = static_cast<QVAssemblonUploader*>(self);
  if (!uploader) {
    QVAssertFailed("! pProgListener", __FILE__, __LINE__);
    return 1;
  }
  return QVAssemblonTransfer::Progress(*uploader, downloadTotal + uploadTotal,
                                       downloaded + uploaded, uploaded);
}

}  // namespace
