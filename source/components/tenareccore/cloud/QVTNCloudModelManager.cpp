/*
 * Keeps the cloud projects in memory, writes a project's jobs and requests to an XML store in its
 * folder, and tells the callback. AddOrUpdateCloudProject does this in a fixed order: change the
 * list, write the store, notify. The manager lock spans all three steps, while the model lock
 * covers just the list, so lookups need not wait for the disk. A failure to serialize or to write
 * the file is logged and the callback still runs; a node or attribute that cannot be created
 * raises an exception instead.
 */
#include "tenareccore/QVTNCloudModelManager.h"

#include "tenareccore/IQVCloudCallback.h"

#include "detail/QVTNManifestWriting.h"

#include "IQVDOMSerializer.h"
#include "IQVStream.h"
#include "QVFile.h"
#include "QVLogger.h"
#include "QVStreamUtil.h"
#include "QVTNException.h"
#include "QVXMLDOMCreator.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

namespace {

const char kStoreFileName[] = "cloud_data.xml";

// One store write at a time in the process, whichever project it is for.
QVMutex& StoreLock() {
  // A local static is built on first use, and the language makes that happen once even when
  // threads race.
  static QVMutex lock;
  return lock;
}

class TextSerializer : public IQVDOMSerializer {
 public:
  // Pieces are joined in the order they arrive, so the text is complete only after Serialize has
  // returned.
  void SerializeCallback(const QVString& piece) override { m_text += piece; }
  const QVString& Text() const { return m_text; }

 private:
  QVString m_text;
};

// One element of the store with its attributes. Texts are stored as they are (the XML
// library escapes them), unlike the project manifests' attribute writer, which turns
// double quotes into apostrophes: a folder's path must come back as it was.
class StoreElement {
 public:
  // The node is created right here and nothing is left for the end of the object's life, so a
  // temporary will do, as in AddJob. The creator is held by reference and must outlive the
  // element.
  StoreElement(QVXMLDOMCreator& creator, const QVXMLCreatorNode& parent, const char* name)
      : m_creator(creator), m_node(creator.CreateChildNode(parent, name)) {
    if (!m_node.IsValid()) Fail();
  }
  // Returns the element so that calls can be chained; a refused attribute raises, so a chain does
  // not go on with one lost.
  StoreElement& Text(const char* name, const QVString& value) {
    if (!m_creator.AddAttribute(m_node, name, value)) Fail();
    return *this;
  }
  template <class Value>
  StoreElement& Number(const char* name, Value value) {
    return Text(name, QVString(std::to_string(value).c_str()));
  }
  StoreElement& Bool(const char* name, bool value) { return Text(name, value ? "true" : "false"); }

 private:
  [[noreturn]] static void Fail() {
    QVTN_ASSERT_THROW("kExceptionXMLEncodeError-cloud_data", "kQVErrorInternal");
  }

  QVXMLDOMCreator& m_creator;
  QVXMLCreatorNode m_node;
};

void AddJob(QVXMLDOMCreator& creator, const QVXMLCreatorNode& root, const QVTNCloudJob& job) {
  // Status and type are stored as their enum numbers, so renumbering either enum changes the
  // meaning of stores already written.
  StoreElement(creator, root, "job")
      .Text("id", job.m_id)
      .Number("requestID", job.m_jobRequestId)
      .Number("progress", job.m_progress)
      .Number("status", static_cast<int>(job.m_status))
      .Number("type", static_cast<int>(job.m_jobType))
      .Text("result", job.m_result)
      .Text("dropboxURL", job.m_dropboxURL)
      .Text("youtubeURL", job.m_youtubeURL)
      .Text("errorMessage", job.m_errorMessageId);
}

void AddJobRequest(QVXMLDOMCreator& creator, const QVXMLCreatorNode& root,
                   const QVTNCloudJobRequest& request) {
  // Named, unlike the temporary in AddJob, because the job type decides below which attributes
  // follow.
  StoreElement element(creator, root, "jobRequest");
  element.Text("projectGUID", request.m_projectGuid)
      .Text("projectFolder", request.m_projectFolder.GetPathString())
      .Number("type", static_cast<int>(request.m_jobType))
      .Number("requestID", request.m_requestId);
  // Only publish and speech-to-text requests get more attributes; an upload ends with the four
  // common ones.
  if (request.m_jobType == kCloudJobTypePublish) {
    const QVTNCloudPublishRequestData& publish = request.m_publishData;
    element.Text("videoTitle", publish.m_videoTitle)
        .Text("emailAddress", publish.m_emailAddress)
        .Bool("isVideoPrivate", publish.m_isVideoPrivate)
        .Text("dropboxAccess", publish.m_dropboxAccess)
        .Text("dropboxSecret", publish.m_dropboxSecret)
        .Text("dropboxUserName", publish.m_dropboxUserName)
        .Text("youtubeAccess", publish.m_youtubeAccess)
        .Text("youtubeRefresh", publish.m_youtubeRefresh)
        .Text("youtubeUserName", publish.m_youtubeUserName);
  } else if (request.m_jobType == kCloudJobTypeSTT) {
    element.Text("language", request.m_sttData.m_language);
  }
}

}  // namespace

QVTNCloudModelManager::QVTNCloudModelManager(IQVCloudCallback& callback) : m_callback(callback) {}

QVTNCloudModelManager::~QVTNCloudModelManager() = default;

QVTNCloudProject QVTNCloudModelManager::GetCloudProjectForGuid(const QVString& guid) const {
  std::lock_guard<QVMutex> lock(m_modelLock);
  const auto known = std::find_if(m_projects.begin(), m_projects.end(),
                                  [&](const QVTNCloudProject& p) { return p.m_guid == guid; });
  // An unknown guid gives a default-built project, not an error. The result is a copy and does not
  // follow later updates.
  return known == m_projects.end() ? QVTNCloudProject() : *known;
}

void QVTNCloudModelManager::AddOrUpdateCloudProject(const QVTNCloudProject& project) {
  QV_LOG("QVTNCloudModelManager::AddOrUpdateCloudProject guid:%s name:%s",
         project.m_guid.GetUTF8String().c_str(), project.m_name.GetUTF8String().c_str());
  // Taken before the model lock and held to the end. Without it, two threads updating one project
  // could store their versions in one order and announce them in the other.
  std::lock_guard<QVMutex> managerLock(m_managerLock);
  bool added = false;
  {
    std::lock_guard<QVMutex> modelLock(m_modelLock);
    const auto known =
        std::find_if(m_projects.begin(), m_projects.end(),
                     [&](const QVTNCloudProject& p) { return p.m_guid == project.m_guid; });
    if (known == m_projects.end()) {
      m_projects.push_back(project);
      // Remembered because the callback is chosen later, after the model lock is gone.
      added = true;
    } else {
      *known = project;
    }
  }
  // The store is written before anyone is told, and never under the model lock.
  WriteCloudData(project);
  // The model lock is free by now, so a callback can look up a project with
  // GetCloudProjectForGuid.
  if (added) {
    m_callback.OnCloudProjectAdded(project);
  } else {
    m_callback.OnCloudProjectUpdated(project);
  }
}

// Rebuilds the whole store from the given project. Nothing is merged with the file on disk, so a
// job that the project no longer holds disappears from the store.
void QVTNCloudModelManager::WriteCloudData(const QVTNCloudProject& project) {
  std::lock_guard<QVMutex> storeLock(StoreLock());
  QVXMLDOMCreator creator;
  const QVXMLCreatorNode root = creator.CreateRootNode("jobs");
  if (!root.IsValid()) QVTN_ASSERT_THROW("kExceptionXMLEncodeError-cloud_data", "kQVErrorInternal");
  for (const QVTNCloudJob& job : project.m_jobs) AddJob(creator, root, job);
  for (const QVTNCloudJobRequest& request : project.m_jobRequests) {
    AddJobRequest(creator, root, request);
  }
  TextSerializer text;
  const QVFile file(QVFile(project.m_path), kStoreFileName);
  // The XML goes to memory before the file is opened, so a failure here leaves the old store
  // untouched.
  if (!creator.Serialize(&text, QVXMLDOMCreator::kEncodingUTF8, 1)) {
    QV_LOG("QVTNCloudModelManager::WriteCloudData, cannot serialize '%s'",
           file.GetPathString().GetUTF8String().c_str());
    return;
  }
  // The size must be counted in UTF-8 bytes, because the write is checked against it: "é" counts
  // as 2.
  const std::string utf8 = text.Text().GetUTF8String();
  // The tests below run left to right, so a short write does not reach Close.
  std::unique_ptr<IQVStream> stream(QVStreamUtil::CreateFileStreamReplace(file.GetPath()));
  // Without Close the replacing stream drops what it wrote and the old file stays.
  if (!stream || stream->Write(utf8.data(), utf8.size()) != utf8.size() || !stream->Close()) {
    QV_LOG("QVTNCloudModelManager::WriteCloudData, cannot write '%s'",
           file.GetPathString().GetUTF8String().c_str());
  }
}
