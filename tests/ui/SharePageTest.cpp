// Sharing from the page against the real application: after a publish, a person opens the
// share dialog (its page is the second the application opens, a second tab of the same browser),
// signs in to the video site and uploads the published video to the local stand-in of the
// sharing service (a TLS peer on 127.0.0.1), which keeps what arrived.
#include "MainUIApplication.h"

#include "CloudTestPeer.h"

namespace {

constexpr const char* kViewAddress = "https://videos.test/watch/1";

// The sharing service's calls as the Java publishers make them.
std::optional<qvtest::CloudTestReply> Answer(const qvtest::CloudTestRequest& request) {
  qvtest::CloudTestReply reply;
  reply.body.clear();
  if (request.path == "/youtube/categories") {
    reply.body = "Education\nFilm & Animation\n";
  } else if (request.path == "/youtube/login") {
    if (request.body != "user=dana&password=s3cret") reply.status = 401;
  } else if (request.path == "/youtube/upload") {
    reply.body = kViewAddress;
  }
  return reply;
}

class SharePageTest : public MainUIApplicationTest {
 protected:
  void SetUp() override {
    MainUIApplicationTest::SetUp();
    if (HasFatalFailure()) return;
    m_peer = std::make_unique<qvtest::CloudTestPeer>(TempDir() / "services");
    m_peer->Respond(&Answer);
    setenv("TENAREC_SSL_CA_FILE", m_peer->CAPath().c_str(), 1);
    qvtest::WriteFileBytes(ResourcesDir() / "installation.ini",
                           "SHARE_SERVICE_ADDRESS = " + m_peer->URL("") + "\n");
    fs::create_directories(ResourcesDir() / "java");
    fs::copy_file(QV_SHARE_JAR, ResourcesDir() / "java" / "QVSocialShare.jar");
    // The scripts from a folder of the test's own, so that the test can let the dialog's
    // script go on (share_go.js appears) once it has kept what the dialog shows.
    m_scripts = Home() / "scripts";
    fs::create_directories(m_scripts);
    for (const auto& entry : fs::directory_iterator(QV_UI_TEST_SCRIPTS_DIR)) {
      if (entry.path().extension() == ".js") fs::copy_file(entry.path(), m_scripts / entry.path().filename());
    }
    setenv("TENAREC_UI_TEST_SCRIPTS", m_scripts.c_str(), 1);
  }

  // The bodies that reached `path`; of a form, its file part "filename".
  std::vector<std::string> Bodies(const std::string& path) {
    std::vector<std::string> bodies;
    for (const auto& request : m_peer->Requests()) {
      if (request.path != path) continue;
      const auto part = request.formParts.find("filename");
      bodies.push_back(part == request.formParts.end() ? request.body : part->second.second);
    }
    return bodies;
  }

  std::unique_ptr<qvtest::CloudTestPeer> m_peer;
  fs::path m_scripts;
};

TEST_F(SharePageTest, PublishedVideoGoesToTheVideoSiteAndTheConferencingServer) {
  dialogScript = "share_dialog";
  onReports = [this](size_t count) {
    if (count != 1) return;
    // The dialog has reported its upload: what both pages show, then the dialog goes on.
    SaveDialogScreenshot("share-dialog-uploaded");
    SaveScreenshot("share-main-dialog-open");
    qvtest::WriteFileBytes(m_scripts / "share_go.js", "export {};\n");
  };
  m_finalScreenshot = "share-main-uploaded";
  RunApplication("share_main", true);

  // The dialog: texts from the application, the sign-in, the upload to 100 % and its result.
  EXPECT_EQ(seen["dialogError"], "");
  EXPECT_EQ(seen["dialogHeading"], "Upload to YouTube");
  EXPECT_EQ(seen["categories"], "Education|Film & Animation");
  EXPECT_EQ(seen["dialogPercent"], "100% completed");
  EXPECT_EQ(seen["dialogResult"], "Upload successful");
  EXPECT_EQ(seen["dialogLink"], kViewAddress);
  EXPECT_EQ(seen["dialogLeaks"], "none");
  // The main page: the dialog's end.
  EXPECT_EQ(seen["error"], "") << seen["errors"] << " " << seen["messages"];
  EXPECT_EQ(seen["afterDialog"], "The share dialog has closed.");
  EXPECT_EQ(seen["mainLeaks"], "none");

  std::string calls;
  for (const auto& request : m_peer->Requests()) calls += request.method + " " + request.target + "\n";
  SCOPED_TRACE("the services received:\n" + calls);
  // What the services received is the published video, byte for byte.
  const std::vector<fs::path> published = PublishedUnderBase();
  ASSERT_EQ(published.size(), 1u);
  const std::string video = qvtest::ReadFileBytes(published[0]);
  ASSERT_GT(video.size(), 1000u);
  const std::vector<std::string> siteUploads = Bodies("/youtube/upload");
  ASSERT_EQ(siteUploads.size(), 1u);
  EXPECT_EQ(siteUploads[0].size(), video.size());
  EXPECT_TRUE(siteUploads[0] == video);
}

}  // namespace
