/*
 * Stores a project's cloud jobs and job requests as an XML file in the project folder and loads
 * them back. Write builds the whole document in memory from the two member lists before saving it,
 * and Read fills local lists that replace the members at the end. Both hold the same process-wide
 * lock from start to finish. Tokens are encrypted under their attribute name, so writer and reader
 * must agree on those names. Read also raises the request id counter, so that ids taken later do
 * not repeat loaded ones.
 */
#include "tenareccore/cloud/model/QVTNCloudDataXMLReaderWriter.h"

#include "model/utils/detail/QVTNManifestWriting.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"

#include "IQVStream.h"
#include "QVLogger.h"
#include "QVMemoryStream.h"
#include "QVMutex.h"
#include "QVPublicUtils.h"
#include "QVSystemUtils.h"
#include "QVTNException.h"
#include "QVXMLPugiDocument.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

const char* const QVTNCloudDataXMLReaderWriter::kFileName = "cloud_data.xml";
const char* const QVTNCloudDataXMLReaderWriter::kUnreadableFileName = "cloud_data.unreadable.xml";

namespace {

// One read or write of any project's store at a time in the process.
QVMutex& StoreLock() {
  // Built on the first call, so the lock does not depend on the order in which static objects of
  // different source files are set up.
  static QVMutex lock;
  return lock;
}

// The thrown code says neither which file nor which step failed, so both are logged first.
[[noreturn]] void FailWrite(const QVFile& file, const char* why) {
  QV_LOG("QVTNCloudDataXMLReaderWriter::Write, '%s': %s",
         file.GetPathString().GetUTF8String().c_str(), why);
  QVTN_THROW("kQVErrorInternal");
}

// The attribute, or a failed write when it cannot be made.
class StoreElement {
 public:
  // The element joins the parent as soon as it is constructed, so construction order is file
  // order. The file is held by reference and must outlive this object.
  StoreElement(QVXMLPugiNode& parent, const char* name, const QVFile& file)
      : m_node(parent.AddElement(name)), m_file(file) {
    if (!m_node.IsValid()) FailWrite(m_file, "cannot add an element");
  }
  // Returning the element allows chained calls, also on a temporary, which lives until the end of
  // the full expression.
  template <class Value>
  StoreElement& Set(const char* name, const Value& value) {
    if (!m_node.AddAttribute(name).SetValue(value)) FailWrite(m_file, "cannot add an attribute");
    return *this;
  }
  // A secret: Base64 of its encryption for this user, bound to the attribute's name.
  StoreElement& Secret(const char* name, const QVString& value) {
    IQVStream* raw = nullptr;
    // The name given here must be the one ReadSecret passes when decrypting, so renaming an
    // attribute makes its stored value unreadable.
    if (!QVSystemUtils::EncryptStringUsingSystemCredentials(value, name, &raw) || !raw) {
      FailWrite(m_file, "cannot encrypt a token");
    }
    // From here the stream is deleted on every way out, including the throw after a short read.
    std::unique_ptr<IQVStream> stream(raw);
    std::string blob(static_cast<size_t>(stream->GetSize()), '\0');
    if (stream->Read(blob.data(), blob.size()) != blob.size()) {
      FailWrite(m_file, "cannot encrypt a token");
    }
    // The encrypted bytes may hold zeros or characters XML does not allow, so they are stored as
    // Base64 text.
    const std::string text =
        QVPublicUtils::Base64_encode(reinterpret_cast<const unsigned char*>(blob.data()), blob.size());
    return Set(name, QVString(text.c_str()));
  }

 private:
  QVXMLPugiNode m_node;
  const QVFile& m_file;
};

// An empty value and one that cannot be decoded or decrypted both come back as an empty string.
// The second case is logged by name, without the value, and does not stop Read, unlike a damaged
// number.
QVString ReadSecret(const QVXMLPugiNode& element, const char* name, const QVFile& file) {
  const std::string text = element.GetAttributeNodeByName(name).GetString().GetUTF8String();
  if (text.empty()) return QVString();
  std::string blob;
  QVString value;
  bool ok = QVPublicUtils::Base64_decode(text, blob);
  if (ok) {
    QVMemoryStream stream(std::move(blob));
    ok = QVSystemUtils::DecryptStringUsingSystemCredentials(&stream, name, value);
  }
  if (!ok) {
    QV_LOG("QVTNCloudDataXMLReaderWriter::Read, '%s': the stored %s cannot be read",
           file.GetPathString().GetUTF8String().c_str(), name);
    return QVString();
  }
  return value;
}

}  // namespace

// Copies both lists, so later changes to the caller's vectors do not reach Write.
QVTNCloudDataXMLReaderWriter::QVTNCloudDataXMLReaderWriter(
    const QVFile& projectFolder, const std::vector<QVTNCloudJob>& jobs,
    const std::vector<QVTNCloudJobRequest>& requests)
    : m_projectFolder(projectFolder), m_jobs(jobs), m_jobRequests(requests) {}

// Both lists start empty and Read fills them. Calling Write without that would store a document
// with nothing but its root.
QVTNCloudDataXMLReaderWriter::QVTNCloudDataXMLReaderWriter(const QVFile& projectFolder)
    : m_projectFolder(projectFolder) {}

QVTNCloudDataXMLReaderWriter::~QVTNCloudDataXMLReaderWriter() = default;

// Replaces the stored content with the current lists. Nothing touches the file before SaveToFile,
// so a failure while the document is being built leaves the earlier store as it was.
void QVTNCloudDataXMLReaderWriter::Write() {
  std::lock_guard<QVMutex> lock(StoreLock());
  const QVFile file(m_projectFolder, kFileName);
  QVXMLPugiDocument document;
  QVXMLPugiNode root = document.CreateRootNode("jobs");
  if (!root.IsValid()) FailWrite(file, "cannot make the document");
  for (const QVTNCloudJob& job : m_jobs) {
    // An upload job makes the whole write fail, before anything is saved.
    if (job.m_jobType == kCloudJobTypeUpload) {
      QV_LOG("QVTNCloudDataXMLReaderWriter::Write, jobIt->m_jobType == kCloudJobTypeUpload");
      QVTN_THROW("kQVErrorInternal");
    }
    // Enums are stored as their numbers, so renumbering one would change the meaning of existing
    // stores.
    StoreElement(root, "job", file)
        .Set("id", job.m_id)
        .Set("requestID", static_cast<uint64_t>(job.m_jobRequestId))
        .Set("progress", static_cast<int64_t>(job.m_progress))
        .Set("status", static_cast<int64_t>(job.m_status))
        .Set("type", static_cast<int64_t>(job.m_jobType))
        .Set("result", job.m_result)
        .Set("dropboxURL", job.m_dropboxURL)
        .Set("youtubeURL", job.m_youtubeURL)
        .Set("errorMessage", job.m_errorMessageId);
  }
  for (const QVTNCloudJobRequest& request : m_jobRequests) {
    StoreElement element(root, "jobRequest", file);
    // The folder is written but not read back: Read puts its own project folder in its place.
    element.Set("projectGUID", request.m_projectGuid)
        .Set("projectFolder", request.m_projectFolder.GetPathString())
        .Set("type", static_cast<int64_t>(request.m_jobType))
        .Set("requestID", static_cast<uint64_t>(request.m_requestId));
    // Requests of other types get just the four common attributes above. Read tells from the type
    // which further ones to expect.
    if (request.m_jobType == kCloudJobTypePublish) {
      const QVTNCloudPublishRequestData& publish = request.m_publishData;
      // The two Dropbox tokens and the two YouTube tokens go through Secret, and the other values
      // are stored as plain text.
      element.Set("videoTitle", publish.m_videoTitle)
          .Set("emailAddress", publish.m_emailAddress)
          .Set("isVideoPrivate", publish.m_isVideoPrivate)
          .Secret("dropboxAccess", publish.m_dropboxAccess)
          .Secret("dropboxSecret", publish.m_dropboxSecret)
          .Set("dropboxUserName", publish.m_dropboxUserName)
          .Secret("youtubeAccess", publish.m_youtubeAccess)
          .Secret("youtubeRefresh", publish.m_youtubeRefresh)
          .Set("youtubeUserName", publish.m_youtubeUserName);
    } else if (request.m_jobType == kCloudJobTypeSTT) {
      element.Set("language", request.m_sttData.m_language);
    }
  }
  if (!document.SaveToFile(file)) {
    FailWrite(file, document.GetErrorText().GetUTF8String().c_str());
  }
}

// The members are cleared before anything can fail, so a missing file means success with empty
// lists, and an exception does not leave old entries behind.
void QVTNCloudDataXMLReaderWriter::Read() {
  std::lock_guard<QVMutex> lock(StoreLock());
  m_jobs.clear();
  m_jobRequests.clear();
  const QVFile file(m_projectFolder, kFileName);
  if (!file.Exists()) return;
  QVXMLPugiDocument document;
  if (!document.LoadFile(file)) {
    QVTN_ASSERT_THROW("QVTNCloudDataXMLReaderWriter::Read, Parsing XML failed", "kQVErrorInternal");
  }
  // Read whole or not at all: a store refused half-way leaves both lists empty.
  std::vector<QVTNCloudJob> jobs;
  std::vector<QVTNCloudJobRequest> requests;
  const QVXMLPugiNode root = document.GetRootNode();
  // Elements named neither "job" nor "jobRequest" are passed over without an error.
  for (const QVXMLPugiNode element : root) {
    const QVString name = element.GetName();
    const std::string kind = name.GetUTF8String();
    // Every value is read by its row of the inventory.
    const auto row = [&](const char* attribute) -> const QVTNOutsideValue& {
      // The key joins element and attribute, for example "job@status" or "jobRequest@requestID",
      // so the same attribute name can have a different row in each element kind.
      return QVTNRowToRead(kFileName, kind + "@" + attribute);
    };
    // Text has no numeric range to check, so the row is looked up but its content is not used.
    const auto text = [&](const char* attribute) {
      row(attribute);
      return element.GetAttributeNodeByName(attribute).GetString();
    };
    const auto secret = [&](const char* attribute) {
      row(attribute);
      return ReadSecret(element, attribute, file);
    };
    // A number written as digits in its row's range, or the store is damaged.
    const auto number = [&](const char* attribute) {
      const std::string written = element.GetAttributeNodeByName(attribute).GetString().GetUTF8String();
      int64_t value = 0;
      // The casts to enums and 32-bit fields further down do no checks of their own. They rely on
      // the range in the row, so widening a row means looking at its cast too.
      if (!QVTNReadOutsideNumber(row(attribute), written, {}, value)) {
        QV_LOG("QVTNCloudDataXMLReaderWriter::Read, '%s': the %s's %s \"%s\" is not %s",
               file.GetPathString().GetUTF8String().c_str(), kind.c_str(), attribute,
               written.c_str(), QVTNOutsideRangeText(row(attribute), {}).c_str());
        QVTN_THROW("kQVErrorInternal");
      }
      return value;
    };
    if (kind == "job") {
      QVTNCloudJob job;
      job.m_id = text("id");
      job.m_status = static_cast<QVTNCloudJobStatusEnum>(number("status"));
      job.m_jobType = static_cast<QVTNCloudJobTypeEnum>(number("type"));
      job.m_jobRequestId = static_cast<uint32_t>(number("requestID"));
      job.m_progress = static_cast<int32_t>(number("progress"));
      job.m_result = text("result");
      job.m_dropboxURL = text("dropboxURL");
      job.m_youtubeURL = text("youtubeURL");
      job.m_errorMessageId = text("errorMessage");
      jobs.push_back(job);
    } else if (kind == "jobRequest") {
      // The type comes first because it decides which attributes are read. An upload request is
      // dropped here, before its other attributes could stop the load.
      const auto type = static_cast<QVTNCloudJobTypeEnum>(number("type"));
      if (type == kCloudJobTypeUpload) continue;  // uploads are made again from the folder
      QVTNCloudJobRequest request;
      request.m_jobType = type;
      // The status is not stored, so a request starts afresh after each load.
      request.m_status = kCloudJobRequestStatusNotStarted;
      request.m_projectGuid = text("projectGUID");
      // The store lies in its project's folder; a folder named inside it may be another
      // project's (a copied project) and must not be believed.
      request.m_projectFolder = m_projectFolder;
      if (type == kCloudJobTypePublish) {
        QVTNCloudPublishRequestData& publish = request.m_publishData;
        publish.m_videoTitle = text("videoTitle");
        publish.m_emailAddress = text("emailAddress");
        // As the writer writes it; anything else is damage, never read as public.
        const std::string privacy = text("isVideoPrivate").GetUTF8String();
        if (privacy != "true" && privacy != "false") {
          QV_LOG("QVTNCloudDataXMLReaderWriter::Read, '%s': isVideoPrivate \"%s\" is neither "
                 "true nor false", file.GetPathString().GetUTF8String().c_str(), privacy.c_str());
          QVTN_THROW("kQVErrorInternal");
        }
        publish.m_isVideoPrivate = privacy == "true";
        publish.m_dropboxAccess = secret("dropboxAccess");
        publish.m_dropboxSecret = secret("dropboxSecret");
        publish.m_dropboxUserName = text("dropboxUserName");
        publish.m_youtubeAccess = secret("youtubeAccess");
        publish.m_youtubeRefresh = secret("youtubeRefresh");
        publish.m_youtubeUserName = text("youtubeUserName");
      } else if (type == kCloudJobTypeSTT) {
        request.m_sttData.m_language = text("language");
      }
      request.m_requestId = static_cast<uint32_t>(number("requestID"));
      requests.push_back(request);
    }
  }
  // Done after the last element has parsed, so a refused store does not move the counter. With ids
  // 4 and 9 loaded and the counter at 2, it rises to 9 and the next id taken is 10.
  for (const QVTNCloudJobRequest& request : requests) {
    QVTNCloudJobRequest::RaiseRequestIdCounter(request.m_requestId);
  }
  m_jobs = std::move(jobs);
  m_jobRequests = std::move(requests);
}
