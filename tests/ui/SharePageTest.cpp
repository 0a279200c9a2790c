// Sharing from the page against the real application: after a publish, a person opens the
// share dialog (its page is the second the application opens, a second tab of the same browser),
// signs in to the video site and uploads the published video to the local stand-in of the
// sharing service (a TLS peer on 127.0.0.1), which keeps what arrived.
#include "MainUIApplication.h"

#include "CloudTestPeer.h"
#include "ShareServiceStandIn.h"
#include "VimeoTestPeer.h"

#include "tenareccore/model/preferences/QVTNPrefLoader.h"

#include "QVStringDictionary.h"

namespace {

class SharePageTest : public MainUIApplicationTest {
 protected:
  void SetUp() override {
    MainUIApplicationTest::SetUp();
    if (HasFatalFailure()) return;
    m_peer = std::make_unique<qvtest::CloudTestPeer>(TempDir() / "services");
    m_peer->Respond(&qvtest::ShareServiceReply);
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

  // A Vimeo stand-in in place of the sharing service (the Java publishers are made but
  // reach no one for Vimeo): the installation names its API base and the application's
  // consumer key and secret, and its certificate is the one trusted.
  qvtest::VimeoTestPeer& StartVimeo() {
    m_vimeo = std::make_unique<qvtest::VimeoTestPeer>(TempDir() / "vimeo");
    setenv("TENAREC_SSL_CA_FILE", m_vimeo->Peer().CAPath().c_str(), 1);
    const fs::path installation = ResourcesDir() / "installation.ini";
    qvtest::WriteFileBytes(installation,
                           qvtest::ReadFileBytes(installation) + "VIMEO_API_BASE = " +
                               m_vimeo->Base() + "\nVIMEO_CONSUMER_KEY = " + m_vimeo->consumerKey +
                               "\nVIMEO_CONSUMER_SECRET = " + m_vimeo->consumerSecret + "\n");
    return *m_vimeo;
  }

  // The published video, read back.
  std::string PublishedVideo() {
    const std::vector<fs::path> published = PublishedUnderBase();
    EXPECT_EQ(published.size(), 1u);
    return published.empty() ? std::string() : qvtest::ReadFileBytes(published[0]);
  }

  // Lets the dialog's script go on past the step it waits at (it polls for `name`.js).
  void LetGo(const std::string& name) {
    qvtest::WriteFileBytes(m_scripts / (name + ".js"), "export {};\n");
  }

  std::unique_ptr<qvtest::CloudTestPeer> m_peer;
  std::unique_ptr<qvtest::VimeoTestPeer> m_vimeo;
  fs::path m_scripts;
};

TEST_F(SharePageTest, PublishedVideoGoesToTheVideoSiteAndTheConferencingServer) {
  dialogScript = "share_dialog";
  onReports = [this](size_t count) {
    if (count != 1) return;
    // The dialog has reported its upload: what both pages show, then the dialog goes on.
    SaveDialogScreenshot("share-dialog-uploaded");
    SaveScreenshot("share-main-dialog-open");
    LetGo("share_go");
  };
  m_finalScreenshot = "share-main-uploaded";
  RunApplication("share_main", true);

  // The dialog: texts from the application, the sign-in, the upload to 100 % and its result.
  EXPECT_EQ(seen["dialogError"], "");
  EXPECT_EQ(seen["dialogHeading"], "Upload to YouTube");
  EXPECT_EQ(seen["categories"], "Education|Film & Animation");
  EXPECT_EQ(seen["dialogPercent"], "100% completed");
  EXPECT_EQ(seen["dialogResult"], "Upload successful");
  EXPECT_EQ(seen["dialogLink"], qvtest::kShareViewAddress);
  EXPECT_EQ(seen["dialogLeaks"], "none");
  // The main page: the dialog's end.
  EXPECT_EQ(seen["error"], "") << seen["errors"] << " " << seen["messages"];
  EXPECT_EQ(seen["afterDialog"], "The share dialog has closed.");
  EXPECT_EQ(seen["mainLeaks"], "none");

  std::string calls;
  for (const auto& request : m_peer->Requests()) calls += request.method + " " + request.target + "\n";
  SCOPED_TRACE("the services received:\n" + calls);
  // What the services received is the published video, byte for byte.
  const std::string video = PublishedVideo();
  ASSERT_GT(video.size(), 1000u);
  const std::vector<std::string> siteUploads = Bodies("/youtube/upload");
  ASSERT_EQ(siteUploads.size(), 1u);
  EXPECT_EQ(siteUploads[0].size(), video.size());
  EXPECT_TRUE(siteUploads[0] == video);
}

// Vimeo: the dialog shows the site's authorisation link; a person opens it, types the PIN the
// site showed (a wrong one first, which the dialog refuses in words with a fresh link), fills
// the form and uploads. The stand-in checks every OAuth signature and keeps the streamed PUT.
TEST_F(SharePageTest, PublishedVideoGoesToVimeoWithAPinTypedAgainAfterAWrongOne) {
  qvtest::VimeoTestPeer& vimeo = StartVimeo();
  dialogScript = "share_vimeo_dialog";
  dialogReports = 2;
  // Reports read together count once: each step is taken in turn.
  size_t steps = 0;
  onReports = [this, &steps](size_t count) {
    for (; steps < count; ++steps) {
      if (steps == 0) {
        SaveDialogScreenshot("share-vimeo-wrong-pin");
        LetGo("share_pin_go");
      } else if (steps == 1) {
        SaveDialogScreenshot("share-vimeo-uploaded");
        SaveScreenshot("share-vimeo-main-dialog-open");
        LetGo("share_go");
      }
    }
  };
  m_finalScreenshot = "share-vimeo-main-closed";
  RunApplication("share_vimeo_main", true);

  std::string calls;
  for (const std::string& call : vimeo.Calls()) calls += call + "\n";
  SCOPED_TRACE("Vimeo received:\n" + calls);
  // The sign-in: the link to the site's authorisation page for a fresh request token, the
  // wrong PIN refused in words with a new link and an empty field, then the right one.
  EXPECT_EQ(seen["dialogError"], "");
  EXPECT_EQ(seen["dialogHeading"], "Upload to Vimeo");
  EXPECT_EQ(seen["authorizeText"], "Log in to Vimeo");
  const std::string authorizePage = vimeo.Base() + "/oauth/authorize?";
  for (const char* link : {"firstLink", "secondLink"}) {
    EXPECT_EQ(seen[link].rfind(authorizePage, 0), 0u) << link << ": " << seen[link];
    EXPECT_NE(seen[link].find("oauth_token=RT"), std::string::npos) << seen[link];
  }
  EXPECT_EQ(seen["refusal"],
            "Vimeo did not accept this PIN. Open the link again and type the new PIN it shows.");
  EXPECT_EQ(seen["pinAfterRefusal"], "");
  EXPECT_EQ(seen["refusalLeaks"], "none");
  EXPECT_EQ(seen["signedIn"].rfind("Logged in as Dana; video: ", 0), 0u) << seen["signedIn"];
  // The upload to 100 % and its result, with no error left from the wrong PIN.
  EXPECT_EQ(seen["dialogPercent"], "100% completed");
  EXPECT_EQ(seen["dialogResult"], "Upload successful");
  EXPECT_EQ(seen["dialogLink"], "https://vimeo.test/V1");
  EXPECT_EQ(seen["dialogLinkAddress"], "https://vimeo.test/V1");
  EXPECT_EQ(seen["dialogErrors"], "");
  EXPECT_EQ(seen["dialogLeaks"], "none");
  EXPECT_EQ(seen["error"], "") << seen["errors"] << " " << seen["messages"];
  EXPECT_EQ(seen["afterDialog"], "The share dialog has closed.");
  EXPECT_EQ(seen["mainLeaks"], "none");

  // What Vimeo received: the PIN exchanged twice, every call signed, the published video
  // byte for byte and the title, description and tags as typed.
  EXPECT_EQ(vimeo.BadSignatures(), 0);
  const std::vector<std::string> received = vimeo.Calls();
  EXPECT_EQ(std::count(received.begin(), received.end(), "request_token"), 2);
  EXPECT_EQ(std::count(received.begin(), received.end(), "access_token"), 2);
  const std::string video = PublishedVideo();
  ASSERT_GT(video.size(), 1000u);
  const std::string put = vimeo.PutBody();
  EXPECT_EQ(put.size(), video.size());
  EXPECT_TRUE(put == video);
  EXPECT_EQ(vimeo.Parameters("vimeo.videos.setTitle")["title"], "Unsere%20%C3%9Cbung%20%26%20Demo");
  EXPECT_EQ(vimeo.Parameters("vimeo.videos.setDescription")["description"], "Zwei%20S%C3%A4tze.");
  EXPECT_EQ(vimeo.Parameters("vimeo.videos.addTags")["tags"], "talk%2Cdemo");
  EXPECT_EQ(vimeo.Parameters("vimeo.videos.setPrivacy")["privacy"], "anybody");

  // The access token is kept for the next share: the stores read back as a run starts (with
  // the string table the ended run took with it).
  QVStringDictionary::CreateStringDictionary();
  QVTNPrefLoader loader(project->Context());
  loader.Load();
  EXPECT_EQ(loader.GetLoaded().preferences.m_oAuthToken.GetUTF8String(), "AT");
  EXPECT_EQ(loader.GetLoaded().preferences.m_oAuthTokenSecret.GetUTF8String(), "ATS");
}

// Without an authorisation address (the site unreachable, or, here, an installation that
// names no consumer key) there is no page to get a PIN from: the dialog says so in words and
// asks for none.
TEST_F(SharePageTest, VimeoWithoutAnAuthorisationAddressIsSaidInWords) {
  dialogScript = "share_vimeo_unavailable";
  onReports = [this](size_t count) {
    if (count != 1) return;
    SaveDialogScreenshot("share-vimeo-unavailable");
    LetGo("share_go");
  };
  RunApplication("share_vimeo_main", true);

  EXPECT_EQ(seen["dialogError"], "");
  EXPECT_EQ(seen["unavailable"],
            "Vimeo cannot be reached to log in just now. Close this dialog and try again later.");
  EXPECT_EQ(seen["activity"], "");
  EXPECT_EQ(seen["pinFormShown"], "false");
  EXPECT_EQ(seen["uploadFormShown"], "false");
  EXPECT_EQ(seen["dialogLeaks"], "none");
  EXPECT_EQ(seen["error"], "") << seen["errors"] << " " << seen["messages"];
  EXPECT_EQ(seen["afterDialog"], "The share dialog has closed.");
}

}  // namespace
