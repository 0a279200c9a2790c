// A project's store file "cloud_data.xml" and the cloud model over it.
#include "tenareccore/IQVCloudCallback.h"
#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/cloud/model/QVTNCloudDataXMLReaderWriter.h"
#include "tenareccore/cloud/model/QVTNCloudError.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"
#include "tenareccore/model/utils/QVTNUtils.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "NamedCases.h"
#include "OutsideReads.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVFaultInjection.h"
#include "QVSystemUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Tests a project's cloud store at two levels: the XML reader and writer alone, then the cloud
// model that loads and saves through it. The builders below make a job and two kinds of request,
// and the ExpectSame helpers state which fields survive a round trip and which come back as
// defaults. Store tests write a file, sometimes alter its bytes or the user key, and then read it
// with a new reader object. Model tests open a project over such a folder and check the model, the
// request and job status services, the callbacks and the file left on disk.
QVTNCloudJob PublishJob() {
  QVTNCloudJob job;
  job.m_id = "J1";
  // Above 2147483647, the largest signed 32-bit value, so a round trip through a signed int would
  // change it.
  job.m_jobRequestId = 4000000000u;
  job.m_status = kCloudJobStatusInProgress;
  job.m_jobType = kCloudJobTypePublish;
  // The angle brackets, ampersand and quotes have to be escaped in XML; left raw, they would end
  // the value early or break the parse.
  job.m_result = "partly <done> & \"more\"";
  job.m_progress = -3;
  job.m_dropboxURL = "https://dropbox.invalid/a?b=1&c=2";
  job.m_youtubeURL = "https://video.invalid/x";
  // Set only so that ExpectSameJob can show it is dropped: the job read back must have this field
  // empty.
  job.m_sttOutput = "not stored";
  job.m_errorMessageId = "kErr7";
  return job;
}

// Leaves the status and dependencies at their defaults. The id is the caller's, so a test can
// recognise the request after a reload.
QVTNCloudJobRequest PublishRequest(const fs::path& folder, uint32_t id) {
  QVTNCloudJobRequest request;
  request.m_projectFolder = QVFile(folder.c_str());
  request.m_projectGuid = "guid-a";
  request.m_jobType = kCloudJobTypePublish;
  request.m_requestId = id;
  QVTNCloudPublishRequestData& data = request.m_publishData;
  // The title is UTF-8 for "Talk été". A hex escape runs on over following hex digits, and the
  // plain "t" ends the first pair because it is not one.
  data.m_videoTitle = "Talk \xC3\xA9t\xC3\xA9";
  data.m_emailAddress = "me@example.invalid";
  // True, so that a stored value changed to "false" gives a visibly different result in the value
  // tests.
  data.m_isVideoPrivate = true;
  // The four access, secret and refresh strings are distinct and easy to search for: the round
  // trip test looks for them in the raw file and expects no match.
  data.m_dropboxAccess = "DBX-ACCESS-TOKEN";
  data.m_dropboxSecret = "DBX-SECRET-VALUE";
  data.m_dropboxUserName = "dbx user";
  data.m_youtubeAccess = "YT-ACCESS-TOKEN";
  data.m_youtubeRefresh = "YT-REFRESH-TOKEN";
  data.m_youtubeUserName = "yt user";
  return request;
}

// Builds a captions request that already looks started and dependent on request 7. Neither fact is
// stored, so ExpectSameRequest can check that both are reset on reading.
QVTNCloudJobRequest STTRequest(const fs::path& folder, uint32_t id) {
  QVTNCloudJobRequest request;
  request.m_projectFolder = QVFile(folder.c_str());
  request.m_projectGuid = "guid-a";
  request.m_jobType = kCloudJobTypeSTT;
  request.m_requestId = id;
  request.m_status = kCloudJobRequestStatusStarted;
  request.m_dependsOn = {7};
  request.m_sttData.m_language = "fr_FR";
  return request;
}

// Compares a job that was read with the one written, field by field, except the captions output,
// which must come back empty whatever the written job held.
void ExpectSameJob(const QVTNCloudJob& read, const QVTNCloudJob& written) {
  EXPECT_EQ(read.m_id, written.m_id);
  EXPECT_EQ(read.m_jobRequestId, written.m_jobRequestId);
  EXPECT_EQ(read.m_status, written.m_status);
  EXPECT_EQ(read.m_jobType, written.m_jobType);
  EXPECT_EQ(read.m_result, written.m_result);
  EXPECT_EQ(read.m_progress, written.m_progress);
  EXPECT_EQ(read.m_dropboxURL, written.m_dropboxURL);
  EXPECT_EQ(read.m_youtubeURL, written.m_youtubeURL);
  EXPECT_EQ(read.m_errorMessageId, written.m_errorMessageId);
  EXPECT_TRUE(read.m_sttOutput.IsEmpty());
}

// Works for both request kinds: for a captions request the publish fields are defaults on both
// sides, and for a publish request the language is. The folder matches only if the request was
// built for the folder that holds the store.
void ExpectSameRequest(const QVTNCloudJobRequest& read, const QVTNCloudJobRequest& written) {
  EXPECT_EQ(read.m_projectGuid, written.m_projectGuid);
  EXPECT_EQ(read.m_projectFolder, written.m_projectFolder);
  EXPECT_EQ(read.m_jobType, written.m_jobType);
  EXPECT_EQ(read.m_requestId, written.m_requestId);
  // Checked against fixed values and not against the written request: a request read from disk has
  // not started in this session, and its old dependencies are gone.
  EXPECT_EQ(read.m_status, kCloudJobRequestStatusNotStarted);
  EXPECT_TRUE(read.m_dependsOn.empty());
  const QVTNCloudPublishRequestData& r = read.m_publishData;
  const QVTNCloudPublishRequestData& w = written.m_publishData;
  EXPECT_EQ(r.m_videoTitle, w.m_videoTitle);
  EXPECT_EQ(r.m_emailAddress, w.m_emailAddress);
  EXPECT_EQ(r.m_isVideoPrivate, w.m_isVideoPrivate);
  EXPECT_EQ(r.m_dropboxAccess, w.m_dropboxAccess);
  EXPECT_EQ(r.m_dropboxSecret, w.m_dropboxSecret);
  EXPECT_EQ(r.m_dropboxUserName, w.m_dropboxUserName);
  EXPECT_EQ(r.m_youtubeAccess, w.m_youtubeAccess);
  EXPECT_EQ(r.m_youtubeRefresh, w.m_youtubeRefresh);
  EXPECT_EQ(r.m_youtubeUserName, w.m_youtubeUserName);
  EXPECT_EQ(read.m_sttData.m_language, written.m_sttData.m_language);
}

// Gives the tests one project folder under the test home. The folder's name matters too:
// GetCloudProject is expected to return "Talk A" as the project name.
class CloudStoreTest : public qvtest::TestHome {
 protected:
  fs::path Folder() const { return Home() / "Talk A"; }
  fs::path StoreFile() const { return Folder() / "cloud_data.xml"; }
  // Writes a whole new store in Folder(), even when a request names another folder. The lists
  // replace the earlier content instead of adding to it, and an exception from Write() reaches the
  // caller, which the failed write test relies on.
  void WriteStore(const std::vector<QVTNCloudJob>& jobs,
                  const std::vector<QVTNCloudJobRequest>& requests) {
    fs::create_directories(Folder());
    QVTNCloudDataXMLReaderWriter(QVFile(Folder().c_str()), jobs, requests).Write();
  }
};

// Writes three requests with ids 4, 2 and 9 and reads back two. The upload with id 2 is dropped,
// so the second request read is compared with the third one written.
TEST_F(CloudStoreTest, ReadsBackWhatItWroteWithTokensEncrypted) {
  QVTNCloudJobRequest upload = STTRequest(Folder(), 2);
  upload.m_jobType = kCloudJobTypeUpload;
  const std::vector<QVTNCloudJobRequest> requests = {PublishRequest(Folder(), 4), upload,
                                                     STTRequest(Folder(), 9)};
  WriteStore({PublishJob()}, requests);
  const std::string bytes = qvtest::ReadFileBytes(StoreFile());
  for (const char* token : {"DBX-ACCESS-TOKEN", "DBX-SECRET-VALUE", "YT-ACCESS-TOKEN",
                            "YT-REFRESH-TOKEN"}) {
    EXPECT_EQ(bytes.find(token), std::string::npos) << token << " stored in clear";
  }
  // The mask keeps just the nine read, write and execute bits, which must equal owner read and
  // write exactly (0600): no access for group or others.
  EXPECT_EQ(fs::status(StoreFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  QVTNCloudDataXMLReaderWriter reader(QVFile(Folder().c_str()));
  reader.Read();
  ASSERT_EQ(reader.GetJobs().size(), 1u);
  ExpectSameJob(reader.GetJobs()[0], PublishJob());
  ASSERT_EQ(reader.GetJobRequests().size(), 2u);  // the upload request is not read back
  ExpectSameRequest(reader.GetJobRequests()[0], requests[0]);
  ExpectSameRequest(reader.GetJobRequests()[1], requests[2]);
  // Reading must lift the shared counter to at least the highest id kept, 9, so that new requests
  // do not reuse a stored id. It is not an exact match because the counter belongs to the class
  // and earlier tests may have raised it further.
  EXPECT_GE(QVTNCloudJobRequest::GetRequestIdCounter(), 9u);
}

// A store copied with its project names the old folder; its requests belong to the folder
// that holds it. A token that no longer decrypts (another user key) reads empty.
TEST_F(CloudStoreTest, RequestsBelongToTheStoresFolderAndForeignTokensReadEmpty) {
  WriteStore({}, {PublishRequest(Home() / "Elsewhere", 4)});
  // Has to follow the write: the tokens are then encrypted under a key that no longer exists when
  // the store is read.
  fs::remove(QVSystemUtils::GetUserCredentialKeyPath().GetUTF8Path());
  QVTNCloudDataXMLReaderWriter reader(QVFile(Folder().c_str()));
  reader.Read();
  ASSERT_EQ(reader.GetJobRequests().size(), 1u);
  const QVTNCloudJobRequest& read = reader.GetJobRequests()[0];
  EXPECT_EQ(read.m_projectFolder, QVFile(Folder().c_str()));
  EXPECT_TRUE(read.m_publishData.m_dropboxAccess.IsEmpty());
  EXPECT_TRUE(read.m_publishData.m_youtubeRefresh.IsEmpty());
  // The user name still reads, so losing the key costs the tokens but not the rest of the request.
  EXPECT_EQ(read.m_publishData.m_youtubeUserName, QVString("yt user"));
}

TEST_F(CloudStoreTest, UnparseableStoreIsAnInternalError) {
  fs::create_directories(Folder());
  // The job element is never closed, so the closing jobs tag does not match and the document is
  // not well formed.
  qvtest::WriteFileBytes(StoreFile(), "<jobs><job id=\"J1\"></jobs>");
  QVTNCloudDataXMLReaderWriter reader(QVFile(Folder().c_str()));
  qvtest::AssertRecorder asserts;
  QV_EXPECT_KEY(reader.Read(), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("QVTNCloudDataXMLReaderWriter::Read, Parsing XML failed"));
  EXPECT_TRUE(reader.GetJobs().empty());
}

// Every value the store's reader reads has its row, and every row is read from a store that
// holds a job, a publish request and a captions request.
TEST_F(CloudStoreTest, EveryValueReadHasARowAndEveryRowIsRead) {
  WriteStore({PublishJob()}, {PublishRequest(Folder(), 4), STTRequest(Folder(), 9)});
  // Has to exist before Read(), since it judges the reads made while it is in place.
  qvtest::OutsideReads reads;
  QVTNCloudDataXMLReaderWriter reader(QVFile(Folder().c_str()));
  reader.Read();
  reads.ExpectEveryReadHasARowAndEveryRowIsRead(QVTNCloudStoreValues());
}

// A number of the store, or the publish's privacy, outside its row (a damaged store): the
// store is refused as one that does not parse, read whole or not at all, where it used to be
// read leniently ("2abc" as 2, a missing type as an upload that no later save could write,
// a damaged privacy as public).
struct StoreValueCase {
  const char* name;
  const char* element;  // "job" or "jobRequest" (the publish request)
  const char* attribute;
  // A null value removes the attribute altogether, while an empty string keeps it with nothing
  // between the quotes. Both are separate cases in the table.
  const char* value;
  // True when the reader must accept the value, false when the whole store must be refused.
  bool taken;
};
QV_PRINT_CASE_NAME(StoreValueCase)
const StoreValueCase kStoreValueCases[] = {
    {"status_completed", "job", "status", "2", true},
    {"status_past_the_states", "job", "status", "3", false},
    {"status_negative", "job", "status", "-1", false},
    {"status_with_letters", "job", "status", "1abc", false},
    {"status_missing", "job", "status", nullptr, false},
    {"type_captions", "job", "type", "2", true},
    {"type_upload", "job", "type", "0", false},
    {"type_hex", "job", "type", "0x1", false},
    {"job_request_past_32_bits", "job", "requestID", "4294967296", false},
    {"job_request_with_a_space", "job", "requestID", " 7", false},
    {"progress_negative", "job", "progress", "-3", true},
    {"progress_exponent", "job", "progress", "1e3", false},
    {"request_type_past_the_kinds", "jobRequest", "type", "3", false},
    {"request_id_past_32_bits", "jobRequest", "requestID", "99999999999", false},
    {"request_id_empty", "jobRequest", "requestID", "", false},
    {"private_false", "jobRequest", "isVideoPrivate", "false", true},
    {"private_yes", "jobRequest", "isVideoPrivate", "yes", false},
    {"private_empty", "jobRequest", "isVideoPrivate", "", false},
    {"private_missing", "jobRequest", "isVideoPrivate", nullptr, false},
};

class CloudStoreValueTest : public CloudStoreTest,
                            public ::testing::WithParamInterface<StoreValueCase> {};

// Writes a good store, swaps one attribute's text in the file and reads the result. A single bad
// value must leave both lists empty, including the element that was not touched.
TEST_P(CloudStoreValueTest, IsTakenInItsRowOrTheStoreIsRefusedWhole) {
  const StoreValueCase& c = GetParam();
  WriteStore({PublishJob()}, {PublishRequest(Folder(), 4)});
  std::string bytes = qvtest::ReadFileBytes(StoreFile());
  // The trailing space makes the match exact: "<job " finds neither "<jobs>" nor "<jobRequest ".
  const std::string open = std::string("<") + c.element + " ";
  const size_t element = bytes.find(open);
  ASSERT_NE(element, std::string::npos);
  // The leading space ties the match to the start of an attribute name, so " type" cannot match
  // the tail of a longer name.
  const std::string key = std::string(" ") + c.attribute + "=\"";
  const size_t at = bytes.find(key, element);
  ASSERT_NE(at, std::string::npos);
  // The search starts at the first character of the value, past the opening quote, so it finds the
  // closing one.
  const size_t end = bytes.find('"', at + key.size());
  // Replaces everything from the leading space to the closing quote. For status with value "2" the
  // span becomes status="2"; for a null value it vanishes. The null test must come first, because
  // a null pointer cannot be appended to a string.
  bytes.replace(at, end + 1 - at, c.value == nullptr ? "" : key + c.value + "\"");
  qvtest::WriteFileBytes(StoreFile(), bytes);

  QVTNCloudDataXMLReaderWriter reader(QVFile(Folder().c_str()));
  if (!c.taken) {
    QV_EXPECT_KEY(reader.Read(), "kQVErrorInternal");
    EXPECT_TRUE(reader.GetJobs().empty());
    EXPECT_TRUE(reader.GetJobRequests().empty());
    // Refusing a store must not rewrite it: the damaged bytes stay on disk as they were.
    EXPECT_EQ(qvtest::ReadFileBytes(StoreFile()), bytes);
    return;
  }
  ASSERT_NO_THROW(reader.Read());
  ASSERT_EQ(reader.GetJobs().size(), 1u);
  ASSERT_EQ(reader.GetJobRequests().size(), 1u);
  const QVTNCloudJob& job = reader.GetJobs()[0];
  const std::string attribute = c.attribute;
  if (std::string(c.element) == "job") {
    // The accepted job rows cover status, type and progress, so progress can be the fallback. An
    // accepted requestID row would need a branch of its own here.
    const int64_t read = attribute == "status" ? job.m_status
                         : attribute == "type" ? job.m_jobType
                                               : job.m_progress;
    EXPECT_EQ(read, std::stoll(c.value));
  } else {
    // The one accepted jobRequest row is "false". The store was written with true, so false here
    // shows that the edited value was read.
    EXPECT_FALSE(reader.GetJobRequests()[0].m_publishData.m_isVideoPrivate);
  }
}

INSTANTIATE_TEST_SUITE_P(Stored, CloudStoreValueTest, ::testing::ValuesIn(kStoreValueCases),
                         qvtest::CaseName());

// A save that cannot replace the file, or a job of type upload, raises and keeps the
// earlier file.
TEST_F(CloudStoreTest, FailedWritesRaiseAndKeepTheEarlierFile) {
  WriteStore({PublishJob()}, {});
  const std::string before = qvtest::ReadFileBytes(StoreFile());
  // Makes the rename onto cloud_data.xml fail, the step that puts new content in place. The
  // unchanged bytes below show that nothing touches the old file before it.
  QVFaultInjection::FailForTesting(QVFaultOperation::kFileRename, 1, "cloud_data.xml");
  QV_EXPECT_KEY(WriteStore({}, {STTRequest(Folder(), 3)}), "kQVErrorInternal");
  EXPECT_EQ(qvtest::ReadFileBytes(StoreFile()), before);
  QVTNCloudJob upload = PublishJob();
  // A job of this type makes the write fail, unlike an upload request, which can be passed to the
  // writer and is simply absent on reading.
  upload.m_jobType = kCloudJobTypeUpload;
  QV_EXPECT_KEY(WriteStore({upload}, {}), "kQVErrorInternal");
  EXPECT_EQ(qvtest::ReadFileBytes(StoreFile()), before);
}

TEST_F(CloudStoreTest, GetCloudProjectReadsTheManifest) {
  fs::create_directories(Folder());
  qvtest::WriteFileBytes(Folder() / "tnmanifest.xml", R"(<lecture_data guid="g9" duration="2500"/>)");
  QVTNCloudProject project;
  // Filled beforehand so that the empty list below proves the call resets the project it is given.
  project.m_jobs = {PublishJob()};
  QVTNUtils::GetCloudProject(QVFile(Folder().c_str()), project);
  EXPECT_EQ(project.m_guid, QVString("g9"));
  // 2500 ms becomes 3 seconds, not 2: the half second is not cut off.
  EXPECT_EQ(project.m_durationSec, 3u);
  EXPECT_EQ(project.m_name, QVString("Talk A"));
  EXPECT_TRUE(project.m_jobs.empty());

  // Trims are taken off; trims covering more than the talk leave no time, not 49 days.
  qvtest::WriteFileBytes(Folder() / "tnmanifest.xml",
                         R"(<lecture_data guid="g9" duration="9000"><trims>)"
                         R"(<trim_entry startTimeMS="0" durationMS="2000"/></trims></lecture_data>)");
  QVTNUtils::GetCloudProject(QVFile(Folder().c_str()), project);
  // 9000 ms less the 2000 ms trim leaves 7000 ms, so 7 seconds.
  EXPECT_EQ(project.m_durationSec, 7u);
  qvtest::WriteFileBytes(Folder() / "tnmanifest.xml",
                         R"(<lecture_data guid="g9" duration="1000"><trims>)"
                         R"(<trim_entry startTimeMS="0" durationMS="900"/>)"
                         R"(<trim_entry startTimeMS="0" durationMS="900"/></trims></lecture_data>)");
  QVTNUtils::GetCloudProject(QVFile(Folder().c_str()), project);
  // The trims add up to 1800 ms of a 1000 ms talk. An unsigned 32-bit subtraction would wrap to
  // 4294966496 ms, about 49 days; the result has to stop at 0.
  EXPECT_EQ(project.m_durationSec, 0u);
  // A duration the project's own open would refuse is damage here too.
  qvtest::WriteFileBytes(Folder() / "tnmanifest.xml",
                         R"(<lecture_data guid="g9" duration="-5"/>)");
  qvtest::AssertRecorder asserts;
  QV_EXPECT_KEY(QVTNUtils::GetCloudProject(QVFile(Folder().c_str()), project), "kQVErrorInternal");
}

// ---- The cloud model ------------------------------------------------------------------------

class RecordingCallback : public IQVCloudCallback {
 public:
  explicit RecordingCallback(fs::path store) : m_store(std::move(store)) {}
  void OnCloudProjectAdded(const QVTNCloudProject&) override { Note("added"); }
  void OnCloudProjectUpdated(const QVTNCloudProject&) override { Note("updated"); }
  void OnCloudProjectDeleted(const QVTNCloudProject&) override { Note("deleted"); }
  void OnCloudJobUpdated(const QVTNCloudJob&) override { Note("job updated"); }
  void OnCloudJobDeleted(const QVTNCloudJob&) override { Note("job deleted"); }
  void OnCloudError(const QVTNCloudError&) override { Note("error"); }

  std::vector<std::string> calls;
  // Runs parallel to calls: entry i is the store's content at the moment of call i, or empty if
  // there was no file yet.
  std::vector<std::string> storeAtCall;

 private:
  // Reads the file inside the callback, because a look after the model call returns could not tell
  // whether the save came before or after the notification.
  void Note(const char* kind) {
    calls.push_back(kind);
    storeAtCall.push_back(fs::exists(m_store) ? qvtest::ReadFileBytes(m_store) : "");
  }
  fs::path m_store;
};

// Swallows what the service reports, so these tests judge by the model's state and by exceptions
// thrown straight to them.
class IgnoringHandler : public IQVCustomExceptionHandler {
 public:
  void OnUnknownException() override {}
  void OnException(const QVTNException&) override {}
};

class CloudModelTest : public CloudStoreTest {
 protected:
  // The guid is the one the request builders use, so their requests find this project. The job and
  // request lists stay empty, as on opening a project.
  QVTNCloudProject Project() {
    fs::create_directories(Folder());
    QVTNCloudProject project;
    project.m_path = Folder().c_str();
    project.m_name = "Talk A";
    project.m_guid = "guid-a";
    return project;
  }
  QVTNCloudModelManager& Model() { return m_service.GetModelManager(); }

  // StoreFile() runs while the fixture is being constructed, before SetUp(), so Home() must
  // already be valid once the base class is constructed.
  RecordingCallback m_callback{StoreFile()};
  IgnoringHandler m_handler;
  // Declared last on purpose of order: members are built top down and destroyed bottom up, so the
  // callback and handler exist for the service's whole life.
  QVTNCloudManagerService m_service{m_callback, m_handler};
};

// An accepted publish request becomes a job in queue, stored before the UI hears of it and
// then followed; an upload request or an unknown project changes nothing.
TEST_F(CloudModelTest, AcceptedRequestBecomesAFollowedJob) {
  Model().AddOrUpdateCloudProject(Project());
  Model().AddCloudJobFromJobRequest("J9", PublishRequest(Folder(), 4));
  // The type None acts as no filter here: the publish job is returned.
  const std::vector<QVTNCloudJob> jobs = Model().GetAllCloudJobsForProject("guid-a", kCloudJobTypeNone);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].m_id, QVString("J9"));
  EXPECT_EQ(jobs[0].m_jobRequestId, 4u);
  EXPECT_EQ(jobs[0].m_status, kCloudJobStatusInQueue);
  EXPECT_EQ(jobs[0].m_jobType, kCloudJobTypePublish);
  EXPECT_EQ(jobs[0].m_progress, 0);
  // An ASSERT, because the next line indexes the second snapshot.
  ASSERT_EQ(m_callback.calls, (std::vector<std::string>{"added", "updated"}));
  EXPECT_NE(m_callback.storeAtCall[1].find("id=\"J9\""), std::string::npos);
  ASSERT_EQ(m_service.GetJobStatusService().GetCloudJobs().size(), 1u);
  EXPECT_EQ(m_service.GetJobStatusService().GetCloudJobs()[0].m_id, QVString("J9"));

  QVTNCloudJobRequest upload = PublishRequest(Folder(), 5);
  upload.m_jobType = kCloudJobTypeUpload;
  QV_EXPECT_KEY(Model().AddCloudJobFromJobRequest("J10", upload), "kQVErrorInternal");
  QVTNCloudJobRequest unknown = PublishRequest(Folder(), 6);
  unknown.m_projectGuid = "guid-z";
  QV_EXPECT_KEY(Model().AddCloudJobFromJobRequest("J11", unknown), "kQVErrorInternal");
  EXPECT_EQ(Model().GetAllCloudJobsForProject("guid-a", kCloudJobTypeNone).size(), 1u);
  // Still the two calls from the accepted request: neither refused one notified the UI.
  EXPECT_EQ(m_callback.calls.size(), 2u);
}

TEST_F(CloudModelTest, ErrorsAreFiledByServiceThenRequestThenJob) {
  QVTNCloudError error;
  error.m_serviceKind = kCloudServiceJobStatus;
  error.m_errorCode = kCloudErrorResultNotSuccess;
  Model().AddCloudError(error);
  EXPECT_TRUE(Model().IsAnyCloudServiceError());
  // Filing the same service again with code None clears its earlier error.
  error.m_errorCode = kCloudErrorNone;
  Model().AddCloudError(error);
  EXPECT_FALSE(Model().IsAnyCloudServiceError());

  QVTNCloudError about;
  // Names both a request and a job. The request takes precedence, so the error is found under
  // request 5 and not under job J1.
  about.m_jobRequest = STTRequest(Folder(), 5);
  about.m_job = PublishJob();
  about.m_errorCode = kCloudErrorHTTPFailed;
  Model().AddCloudError(about);
  EXPECT_TRUE(Model().IsJobRequestError(5));
  EXPECT_FALSE(Model().IsJobError("J1"));
  // With a default request in its place, the same error falls through to the job.
  about.m_jobRequest = QVTNCloudJobRequest();
  Model().AddCloudError(about);
  EXPECT_TRUE(Model().IsJobError("J1"));
  EXPECT_FALSE(Model().IsAnyCloudServiceError());
  // One callback for each of the four AddCloudError calls, the clearing one included.
  EXPECT_EQ(m_callback.calls.size(), 4u);
}

// Opening a project adds it with empty lists: what its store holds is kept, its unfinished
// jobs are followed, and its stored caption request is queued again behind a new upload.
TEST_F(CloudModelTest, OpeningAProjectKeepsItsStoredWork) {
  WriteStore({PublishJob()}, {STTRequest(Folder(), 9)});
  // These three files are what a captions request takes copies of when queued, so they must exist
  // before the project is opened.
  for (const char* manifest : {"tnmanifest.xml", "presenter_video.xml", "presentation_video.xml"}) {
    qvtest::WriteFileBytes(Folder() / manifest, "<manifest/>");
  }
  Model().AddOrUpdateCloudProject(Project());
  const QVTNCloudProject known = Model().GetCloudProjectForGuid("guid-a");
  ASSERT_EQ(known.m_jobs.size(), 1u);
  EXPECT_EQ(known.m_jobs[0].m_status, kCloudJobStatusInProgress);
  // One request was stored and two are known: the new upload comes first, then the captions
  // request that waits for it.
  ASSERT_EQ(known.m_jobRequests.size(), 2u);
  const QVTNCloudJobRequest& upload = known.m_jobRequests[0];
  const QVTNCloudJobRequest& captions = known.m_jobRequests[1];
  EXPECT_EQ(upload.m_jobType, kCloudJobTypeUpload);
  EXPECT_TRUE(upload.m_dependsOn.empty());
  EXPECT_EQ(captions.m_jobType, kCloudJobTypeSTT);
  EXPECT_EQ(captions.m_requestId, 9u);
  EXPECT_EQ(captions.m_sttData.m_language, QVString("fr_FR"));
  // The dependency is the new upload's id, not the 7 that the builder set, which the store does
  // not keep.
  EXPECT_EQ(captions.m_dependsOn, std::vector<uint32_t>{upload.m_requestId});
  const std::vector<QVTNCloudJobRequest> queued = m_service.GetJobRequestService().GetQueuedRequests();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].m_requestId, upload.m_requestId);
  EXPECT_EQ(queued[1].m_requestId, 9u);
  // Copies are named by request id, an underscore and the manifest's name, so requests in one
  // folder do not overwrite each other's.
  EXPECT_TRUE(fs::exists(Folder() / "job_requests" / "9_presenter_video.xml"));
  QVTNCloudDataXMLReaderWriter reader(QVFile(Folder().c_str()));
  reader.Read();
  EXPECT_EQ(reader.GetJobs().size(), 1u);
  // The model holds two requests but the file gives back one, since uploads are not read from a
  // store. The next open makes a fresh upload.
  EXPECT_EQ(reader.GetJobRequests().size(), 1u);
  EXPECT_EQ(m_service.GetJobStatusService().GetCloudJobs().size(), 1u);
}

// Reopened again, the stored caption request still has its copies from the time before:
// they are replaced by the manifests as they are now, and the request is queued.
TEST_F(CloudModelTest, OpeningAProjectAgainQueuesItsCaptionRequestOverItsEarlierCopies) {
  WriteStore({}, {STTRequest(Folder(), 9)});
  for (const char* manifest : {"tnmanifest.xml", "presenter_video.xml", "presentation_video.xml"}) {
    qvtest::WriteFileBytes(Folder() / manifest, "<manifest edited=\"true\"/>");
    // The older copies differ from the current manifests, so the comparison at the end can tell a
    // replaced copy from one left alone.
    qvtest::WriteFileBytes(Folder() / "job_requests" / (std::string("9_") + manifest),
                           "<manifest/>");
  }
  Model().AddOrUpdateCloudProject(Project());
  const std::vector<QVTNCloudJobRequest> queued = m_service.GetJobRequestService().GetQueuedRequests();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[1].m_requestId, 9u);
  EXPECT_EQ(queued[1].m_jobType, kCloudJobTypeSTT);
  for (const char* manifest : {"tnmanifest.xml", "presenter_video.xml", "presentation_video.xml"}) {
    EXPECT_EQ(qvtest::ReadFileBytes(Folder() / "job_requests" / (std::string("9_") + manifest)),
              "<manifest edited=\"true\"/>")
        << manifest;
  }
}

// A caption request stored under the guid the project had before (a project saved before it
// was first opened here gets its guid anew) is still this project's: it is queued under the
// project's guid instead of failing the open.
TEST_F(CloudModelTest, AStoredRequestMadeUnderAnEarlierGuidIsQueuedAsTheProjects) {
  QVTNCloudJobRequest earlier = STTRequest(Folder(), 9);
  earlier.m_projectGuid = "guid-before";
  WriteStore({}, {earlier});
  for (const char* manifest : {"tnmanifest.xml", "presenter_video.xml", "presentation_video.xml"}) {
    qvtest::WriteFileBytes(Folder() / manifest, "<manifest/>");
  }
  Model().AddOrUpdateCloudProject(Project());
  const std::vector<QVTNCloudJobRequest> queued = m_service.GetJobRequestService().GetQueuedRequests();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[1].m_requestId, 9u);
  // The request takes the guid of the project being opened, in place of "guid-before" from the
  // file.
  EXPECT_EQ(queued[1].m_projectGuid, QVString("guid-a"));
}

// A store that does not parse is set aside, never overwritten, and the project starts empty.
TEST_F(CloudModelTest, DamagedStoreIsSetAsideWhenTheProjectOpens) {
  fs::create_directories(Folder());
  // Cut off inside the job's start tag, as a truncated file would be.
  const std::string damaged = "<jobs><job id=\"J1\" status=\"1\"";
  qvtest::WriteFileBytes(StoreFile(), damaged);
  qvtest::AssertRecorder asserts;
  Model().AddOrUpdateCloudProject(Project());
  // The damaged content is kept byte for byte under another name, which frees cloud_data.xml for a
  // new store.
  EXPECT_EQ(qvtest::ReadFileBytes(Folder() / "cloud_data.unreadable.xml"), damaged);
  EXPECT_TRUE(Model().GetCloudProjectForGuid("guid-a").m_jobs.empty());
  QVTNCloudDataXMLReaderWriter reader(QVFile(Folder().c_str()));
  reader.Read();  // the new store parses
  // Opening over a damaged store reports just the added project: no error callback is made.
  EXPECT_EQ(m_callback.calls, (std::vector<std::string>{"added"}));
}

}  // namespace
