// The cloud services a recording uses: the manager's pause request, the model's projects
// with their store file "cloud_data.xml" and notifications, and the reader of a project
// folder's manifest.
#include "tenareccore/IQVCloudCallback.h"
#include "tenareccore/IQVCustomExceptionHandler.h"
#include "tenareccore/cloud/jobs/QVTNCloudManagerService.h"
#include "tenareccore/cloud/jobs/QVTNCloudModelManager.h"
#include "tenareccore/cloud/answers/QVTNCloudProjectXMLReader.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "FailOnCloudException.h"
#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVXMLAttributeNode.h"
#include "QVXMLDOMNamedNodeMap.h"
#include "QVXMLDOMNodeList.h"
#include "QVXMLDOMParser.h"
#include "QVXMLDocumentNode.h"
#include "QVXMLElementNode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Remembers each notification as "<kind> <guid>", and each project it was handed.
class RecordingCloudCallback : public IQVCloudCallback {
 public:
  void OnCloudProjectAdded(const QVTNCloudProject& p) override { Note("added", p); }
  void OnCloudProjectUpdated(const QVTNCloudProject& p) override { Note("updated", p); }
  void OnCloudProjectDeleted(const QVTNCloudProject& p) override { Note("deleted", p); }
  // Job and error calls add no entry to storeAtCall. The two lists share an index only as long as
  // nothing but project calls came.
  void OnCloudJobUpdated(const QVTNCloudJob&) override { calls.push_back("job updated"); }
  void OnCloudJobDeleted(const QVTNCloudJob&) override { calls.push_back("job deleted"); }
  void OnCloudError(const QVTNCloudError&) override { calls.push_back("error"); }

  std::vector<std::string> calls;
  std::vector<std::string> storeAtCall;  // cloud_data.xml as it was when each call came

 private:
  void Note(const char* kind, const QVTNCloudProject& p) {
    calls.push_back(std::string(kind) + " " + p.m_guid.GetUTF8String());
    const fs::path store = fs::path(p.m_path.GetUTF8String()) / "cloud_data.xml";
    // Read during the call itself, because a later write replaces the file. An empty text means
    // that no store existed when the call came.
    storeAtCall.push_back(fs::exists(store) ? qvtest::ReadFileBytes(store) : "");
  }
};

// One element of the store: its name and attributes.
using StoreElement = std::pair<std::string, std::map<std::string, std::string>>;

// The root's name, then each child element of the store file read back.
std::vector<StoreElement> ReadStore(const fs::path& folder) {
  QVXMLDOMParser parser(QVPath((folder / "cloud_data.xml").c_str()), QVXMLDOMParser::kEncodingUTF8);
  QVXMLDocumentNode document;
  QVXMLElementNode root;
  std::vector<StoreElement> elements;
  // A store that is missing or does not parse gives an empty list, which no expected list in these
  // tests equals.
  if (!parser.parse(document) || !document.getDocumentElement(root)) return elements;
  // The root is entered by name only and its attributes are not read, so the empty map beside it
  // says nothing about them.
  elements.push_back({root.getNodeName().GetUTF8String(), {}});
  QVXMLDOMNodeList children;
  root.getChildNodes(children);
  for (size_t i = 0; i < children.getLength(); ++i) {
    QVXMLElementNode child;
    children.item(i, child);
    StoreElement element{child.getNodeName().GetUTF8String(), {}};
    QVXMLDOMNamedNodeMap attributes;
    child.getAttributes(attributes);
    for (size_t a = 0; a < attributes.getLength(); ++a) {
      QVXMLAttributeNode attribute;
      attributes.item(a, attribute);
      // The map sorts by attribute name, so the order in the file does not matter. The values come
      // back from the parser with escapes such as &amp; already resolved.
      element.second[attribute.getNodeName().GetUTF8String()] =
          attribute.getNodeValue().GetUTF8String();
    }
    elements.push_back(element);
  }
  return elements;
}

class CloudServicesTest : public qvtest::TestHome {
 protected:
  // Creates the folder as well, since the model writes the project's store file into it. The
  // project takes its name from the last part of the path.
  QVTNCloudProject Project(const char* guid, const fs::path& folder) {
    fs::create_directories(folder);
    QVTNCloudProject project;
    project.m_path = folder.c_str();
    project.m_name = folder.filename().c_str();
    project.m_guid = guid;
    project.m_durationSec = 12;
    return project;
  }

  RecordingCloudCallback m_callback;
  qvtest::FailOnCloudException m_handler;
  // Never started in these tests, so the model's calls run on the test's own thread. Declared
  // last, it is destroyed before the callback and handler it was given.
  QVTNCloudManagerService m_service{m_callback, m_handler};
};

TEST_F(CloudServicesTest, PauseWithoutWaitingHoldsUntilResume) {
  EXPECT_FALSE(m_service.IsPaused());
  m_service.Pause(false);
  EXPECT_TRUE(m_service.IsPaused());
  m_service.Pause(true);  // no service thread yet: returns too
  EXPECT_TRUE(m_service.IsPaused());
  // One Resume undoes both pauses, so pause requests are not counted.
  m_service.Resume();
  EXPECT_FALSE(m_service.IsPaused());
}

TEST_F(CloudServicesTest, UnknownGuidGivesAnEmptyRecord) {
  QVTNCloudModelManager& model = m_service.GetModelManager();
  model.AddOrUpdateCloudProject(Project("guid-a", Home() / "Talk A"));
  // No match is not an error: the caller gets a default record and can recognise it by its empty
  // guid.
  const QVTNCloudProject unknown = model.GetCloudProjectForGuid("GUID-A");  // case counts
  EXPECT_TRUE(unknown.m_guid.IsEmpty());
  EXPECT_TRUE(unknown.m_path.IsEmpty());
  EXPECT_EQ(unknown.m_durationSec, 0u);
  EXPECT_TRUE(unknown.m_jobs.empty());
}

// A first add announces the project, a second add of its guid replaces it and announces an
// update; each time the store file holds the record's jobs and requests before the call.
TEST_F(CloudServicesTest, AddThenUpdateRewritesTheStoreBeforeTellingTheUI) {
  QVTNCloudModelManager& model = m_service.GetModelManager();
  // The angle brackets, ampersand and quotes have to be escaped when the path is written as an
  // attribute, and must come back unchanged.
  const fs::path folder = Home() / "Talk <1> & \"more\"";
  QVTNCloudProject project = Project("guid-a", folder);
  model.AddOrUpdateCloudProject(project);
  model.AddOrUpdateCloudProject(Project("guid-b", Home() / "Talk B"));
  // With no jobs yet the store is just an empty root. The second project has its own folder and
  // leaves this file alone.
  ASSERT_EQ(ReadStore(folder), (std::vector<StoreElement>{{"jobs", {}}}));

  QVTNCloudJob job;
  job.m_id = "job-7";
  // Above 2147483647, the largest signed 32-bit value, so writing the id as a signed number would
  // be noticed.
  job.m_jobRequestId = 4000000000u;
  job.m_progress = 40;
  job.m_status = kCloudJobStatusInProgress;
  job.m_jobType = kCloudJobTypeSTT;
  job.m_result = "ok";
  job.m_youtubeURL = "https://video.invalid/?v=1&t=2";
  // Kept in memory only: the expected store has no attribute for it.
  job.m_sttOutput = "not stored";
  QVTNCloudJobRequest publish;
  publish.m_projectGuid = "guid-a";
  publish.m_projectFolder = QVFile(folder.c_str());
  publish.m_jobType = kCloudJobTypePublish;
  publish.m_requestId = 3;
  publish.m_publishData.m_videoTitle = "My talk";
  publish.m_publishData.m_isVideoPrivate = true;
  // The copy keeps the video title and the private flag, but the stored STT request must not show
  // them. The job type decides which attributes are written.
  QVTNCloudJobRequest stt = publish;
  stt.m_jobType = kCloudJobTypeSTT;
  stt.m_requestId = 5;
  stt.m_sttData.m_language = "de_DE";
  project.m_durationSec = 30;
  project.m_jobs = {job};
  project.m_jobRequests = {publish, stt};
  model.AddOrUpdateCloudProject(project);

  EXPECT_EQ(m_callback.calls,
            (std::vector<std::string>{"added guid-a", "added guid-b", "updated guid-a"}));
  const QVTNCloudProject known = model.GetCloudProjectForGuid("guid-a");
  EXPECT_EQ(known.m_durationSec, 30u);
  ASSERT_EQ(known.m_jobs.size(), 1u);
  EXPECT_EQ(known.m_jobRequests.size(), 2u);
  // Replacing one project must leave the other untouched.
  EXPECT_EQ(model.GetCloudProjectForGuid("guid-b").m_name, QVString("Talk B"));

  // Status and type are stored as numbers, here 1 for in progress, 1 for publish and 2 for STT.
  // Reordering those enums would therefore change what existing stores mean. Texts without a value
  // are still written, as empty attributes.
  const std::vector<StoreElement> expected = {
      {"jobs", {}},
      {"job",
       {{"id", "job-7"},
        {"requestID", "4000000000"},
        {"progress", "40"},
        {"status", "1"},
        {"type", "2"},
        {"result", "ok"},
        {"dropboxURL", ""},
        {"youtubeURL", "https://video.invalid/?v=1&t=2"},
        {"errorMessage", ""}}},
      {"jobRequest",
       {{"projectGUID", "guid-a"},
        {"projectFolder", folder.string()},
        {"type", "1"},
        {"requestID", "3"},
        {"videoTitle", "My talk"},
        {"emailAddress", ""},
        {"isVideoPrivate", "true"},
        {"dropboxUserName", ""},
        {"youtubeUserName", ""}}},
      {"jobRequest",
       {{"projectGUID", "guid-a"},
        {"projectFolder", folder.string()},
        {"type", "2"},
        {"requestID", "5"},
        {"language", "de_DE"}}},
  };
  std::vector<StoreElement> stored = ReadStore(folder);
  // The root, one job and two requests. Ends the test on any other count, so that stored[2] below
  // is the publishing request.
  ASSERT_EQ(stored.size(), 4u);
  // The tokens are stored encrypted (their own test shows what they hold).
  for (const char* token : {"dropboxAccess", "dropboxSecret", "youtubeAccess", "youtubeRefresh"}) {
    // No token was set, yet the stored form is not empty. A missing attribute fails here as well,
    // because looking it up yields an empty text.
    EXPECT_FALSE(stored[2].second[token].empty()) << token;
    // Taken out so that the comparison below covers only the attributes whose values are known in
    // advance.
    stored[2].second.erase(token);
  }
  EXPECT_EQ(stored, expected);
  // The update's notification came after the new file was in place.
  ASSERT_EQ(m_callback.storeAtCall.size(), 3u);
  // The file as seen during the third call equals the final one, so it was complete before the
  // callback ran.
  EXPECT_EQ(m_callback.storeAtCall[2], qvtest::ReadFileBytes(folder / "cloud_data.xml"));
  // Rules out that the file simply never changed: the first call saw the store without jobs.
  EXPECT_NE(m_callback.storeAtCall[0], m_callback.storeAtCall[2]);
}

// ---- The project reader ---------------------------------------------------------------------

struct ManifestCase {
  const char* name;
  const char* manifest;  // nullptr: no manifest in the folder
  const char* guid;
  // The manifest gives milliseconds; this is the trimmed length rounded to the nearest second.
  uint32_t durationSec;
};
QV_PRINT_CASE_NAME(ManifestCase)

const ManifestCase kManifestCases[] = {
    {"no_manifest_leaves_the_record_empty", nullptr, "", 0},
    {"no_trims", R"(<lecture_data guid="g1" duration="12400"/>)", "g1", 12},
    {"half_a_second_rounds_up", R"(<lecture_data guid="g1" duration="10500"/>)", "g1", 11},
    {"just_under_half_rounds_down", R"(<lecture_data guid="g1" duration="10499"/>)", "g1", 10},
    {"trims_are_taken_off",
     R"(<lecture_data guid="g2" duration="20000"><trims><trim startTimeMS="0" durationMS="3000"/>)"
     R"(<trim startTimeMS="9000" durationMS="2500"/></trims></lecture_data>)",
     "g2", 15},  // 14.5 s
    {"only_the_first_trims_counts",
     R"(<lecture_data guid="g3" duration="20000"><other durationMS="5000"/>)"
     R"(<trims><trim durationMS="4000"/><trim/></trims><trims><trim durationMS="9000"/></trims>)"
     R"(</lecture_data>)",
     "g3", 16},
    {"absent_duration_counts_zero", R"(<lecture_data guid="g4"/>)", "g4", 0},
};

class CloudProjectReaderTest : public qvtest::TestHome,
                               public ::testing::WithParamInterface<ManifestCase> {};

// The trims are subtracted first and the rest is rounded once: 20000 - 3000 - 2500 leaves 14500
// ms, which gives 15 s. In "only_the_first_trims_counts" just the 4000 is taken off, and the trim
// without a duration counts as zero.
TEST_P(CloudProjectReaderTest, ReadsGuidAndTrimmedDuration) {
  const ManifestCase& row = GetParam();
  const fs::path folder = Home() / "My Talk";
  fs::create_directories(folder);
  if (row.manifest) qvtest::WriteFileBytes(folder / "tnmanifest.xml", row.manifest);
  QVTNCloudProjectXMLReader reader(QVFile(folder.c_str()));
  // A folder without a manifest is no error: Read returns normally and leaves the record as it
  // was.
  reader.Read();
  const QVTNCloudProject& project = reader.GetCloudProject();
  EXPECT_EQ(project.m_guid, QVString(row.guid));
  EXPECT_EQ(project.m_durationSec, row.durationSec);
  // Name and path come from the folder, but are filled in only when a manifest was found.
  EXPECT_EQ(project.m_name.GetUTF8String(), row.manifest ? "My Talk" : "");
  EXPECT_EQ(project.m_path.GetUTF8String(), row.manifest ? folder.string() : "");
}

INSTANTIATE_TEST_SUITE_P(Manifests, CloudProjectReaderTest, ::testing::ValuesIn(kManifestCases),
                         qvtest::CaseName());

TEST_F(CloudServicesTest, ManifestThatDoesNotParseIsAnInternalError) {
  const fs::path folder = Home() / "Broken";
  // The text ends inside the opening tag, so the parser fails although a guid is already there to
  // be seen.
  qvtest::WriteFileBytes(folder / "tnmanifest.xml", "<lecture_data guid=\"g\"");
  QVTNCloudProjectXMLReader reader(QVFile(folder.c_str()));
  // Has to exist before Read, so that it records the assertion raised there.
  qvtest::AssertRecorder asserts;
  QV_EXPECT_KEY(reader.Read(), "kQVErrorInternal");
  EXPECT_TRUE(asserts.Saw("QVTNCloudProjectXMLReader::Read, Parsing XML failed"));
  // Nothing half-read is kept: the "g" from the broken text does not reach the record.
  EXPECT_TRUE(reader.GetCloudProject().m_guid.IsEmpty());
}

}  // namespace
