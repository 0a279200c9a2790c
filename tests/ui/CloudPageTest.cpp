// The upload to the web-conferencing server, the preferences, the diagnostics and help from
// the page, against the real application: the server is a local stand-in over TLS (nothing
// leaves the machine), preferences are read back after a restart, the diagnostics zip is
// listed with unzip.
#include "MainUIApplication.h"

#include "CloudTestPeer.h"

#include "QVExceptionUtils.h"
#include "QVLogger.h"
#include "dbt.h"

#include <atomic>
#include <optional>

namespace {

class CloudPageTest : public MainUIApplicationTest {
 protected:
  void SetUp() override {
    MainUIApplicationTest::SetUp();
    m_peer = std::make_unique<qvtest::CloudTestPeer>(TempDir() / "peer");
    setenv("TENAREC_SSL_CA_FILE", m_peer->CAPath().c_str(), 1);
    m_peer->Respond([this](const qvtest::CloudTestRequest& request) { return Answer(request); });
  }
  void TearDown() override {
    // The server answers through this fixture: its threads end before the fixture's members,
    // or a request still held at the test's end is answered into them after they are gone.
    m_peer.reset();
    unsetenv("TENAREC_SSL_CA_FILE");
    MainUIApplicationTest::TearDown();
  }

  // The server's XML API as the uploader meets it; the first sign-in is refused.
  std::optional<qvtest::CloudTestReply> Answer(const qvtest::CloudTestRequest& request) {
    const size_t at = request.target.find("action=");
    const std::string action = at == std::string::npos ? "" : request.target.substr(at + 7);
    qvtest::CloudTestReply reply;
    auto xml = [&](const std::string& body) { reply.body = "<results>" + body + "</results>"; };
    if (action.rfind("login", 0) == 0) {
      const bool refused = m_logins++ == 0 && m_refuseFirstLogin;
      xml(std::string("<status code=\"") + (refused ? "no-data" : "ok") + "\"/>");
    } else if (action == "sco-shortcuts") {
      xml("<shortcuts><sco type=\"my-content\" sco-id=\"100\"><domain-name>https://lib.test"
          "</domain-name></sco></shortcuts>");
    } else if (action.rfind("sco-update&&icon=folder", 0) == 0) {
      xml("<sco sco-id=\"200\"/>");
    } else if (action.rfind("sco-update&&icon=content", 0) == 0) {
      xml("<sco sco-id=\"300\"><url-path>/p300/</url-path></sco>");
    } else if (action.rfind("sco-upload", 0) == 0) {
      const auto part = request.formParts.find("filename");
      if (part != request.formParts.end()) m_uploaded = part->second;
      xml("<status code=\"ok\"/>");
    } else if (action.rfind("sco-contents", 0) == 0) {
      xml("<scos/>");
    } else {
      xml("");
    }
    return reply;
  }

  // The sign-in the next run starts with: the stand-in as the remembered server.
  void RememberSignIn() {
    ChangePreferences([this](QVTNApplicationPreferences& p) {
      p.m_preferredAssemblonServer = QVString(m_peer->URL(""));
      p.m_assemblonUserName = QVString("ada");
      p.m_assemblonPassword = QVString("secret");
      p.m_assemblonRememberMe = true;
    });
  }

  std::vector<std::string> Actions() const {
    std::vector<std::string> actions;
    for (const auto& request : m_peer->Requests()) {
      const size_t at = request.target.find("action=");
      if (at != std::string::npos) actions.push_back(request.target.substr(at + 7));
    }
    return actions;
  }

  std::unique_ptr<qvtest::CloudTestPeer> m_peer;
  std::atomic<int> m_logins{0};
  std::atomic<bool> m_refuseFirstLogin{true};
  // The file the server received: its name and bytes.
  std::pair<std::string, std::string> m_uploaded;
};

// A refused sign-in is reported in words; the next upload makes the video, uploads it and
// shows its address. The upload's states follow one another on the page.
TEST_F(CloudPageTest, AnUploadIsRefusedInWordsThenGoesThroughAndShowsItsAddress) {
  RememberSignIn();
  m_finalScreenshot = "cloud-uploaded";
  EXPECT_EQ(RunApplication("cloud_upload", true, [this] { SaveScreenshot("cloud-refused"); }),
            kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["signIn"], "Signed in as ada on " + m_peer->URL("") + " (remembered).");
  EXPECT_EQ(seen["server"], m_peer->URL(""));
  EXPECT_EQ(seen["failed"].rfind("The upload failed: ", 0), 0u) << seen["failed"];
  EXPECT_GT(seen["failed"].size(), std::string("The upload failed: ").size());
  EXPECT_EQ(seen["faultsAfterFailure"], "false") << seen["failed"] << " | " << seen["errors"];
  EXPECT_EQ(seen["ended"], "Uploaded.") << seen["states"];
  EXPECT_EQ(seen["faults"], "false");
  EXPECT_EQ(seen["passwordInMessages"], "false");
  // Made, then uploaded with its progress, then done.
  const std::string& states = seen["states"];
  const size_t making = states.find("Making the video for the upload…");
  const size_t uploading = states.find("Uploading…", states.find("The upload failed"));
  const size_t done = states.rfind("Uploaded.");
  ASSERT_NE(making, std::string::npos) << states;
  ASSERT_NE(uploading, std::string::npos) << states;
  ASSERT_NE(done, std::string::npos) << states;
  EXPECT_LT(uploading, done) << states;
  EXPECT_EQ(seen["link"], "https://lib.test/p300/");
  EXPECT_EQ(seen["href"], "https://lib.test/p300/");
  EXPECT_EQ(seen["uploadEnabledAgain"], "true");
  EXPECT_EQ(m_logins.load(), 2);
  // The server received the video made for it: a playable MP4 of the project's length.
  ASSERT_FALSE(m_uploaded.second.empty());
  EXPECT_EQ(m_uploaded.first, std::string(kProjectName) + ".mp4");
  const fs::path received = TempDir() / "received.mp4";
  qvtest::WriteFileBytes(received, m_uploaded.second);
  const std::map<std::string, std::string> video = qvtest::ProbeStream(received, "v:0");
  ASSERT_TRUE(video.count("duration")) << received;
  EXPECT_NEAR(std::stod(video.at("duration")) * 1000.0, kRecordingMS, 300.0);
}

// An upload the server holds is cancelled from the page: the panel says so, the server's
// half-made item is deleted and a new upload may start.
TEST_F(CloudPageTest, AnUploadCancelledFromThePageEndsAndItsItemIsDeleted) {
  m_refuseFirstLogin = false;
  m_peer->HoldTarget("sco-upload");
  RememberSignIn();
  m_finalScreenshot = "cloud-upload-cancelled";
  EXPECT_EQ(RunApplication("cloud_upload_cancel", true), kQVErrSuccess);
  m_peer->Release();
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["ended"], "Upload cancelled.");
  EXPECT_EQ(seen["cancelDisabled"], "true");
  EXPECT_EQ(seen["uploadEnabled"], "true");
  EXPECT_EQ(seen["faults"], "false");
  // The cancel may come before the transfer began (no item yet) or during it.
  const std::vector<std::string> actions = Actions();
  const bool transferring = std::any_of(actions.begin(), actions.end(), [](const std::string& a) {
    return a.rfind("sco-upload", 0) == 0;
  });
  if (transferring) {
    EXPECT_EQ(actions.back(), "sco-delete&sco-id=300");
  }
}

// Preferences changed in the dialog are saved by the application and shown again after a
// restart; a camera connected while the application runs reaches the recording panel through
// the application's device-change path.
TEST_F(CloudPageTest, PreferencesChangedOnThePageAreShownAgainAfterARestart) {
  const fs::path folder = Home() / "Projekte „neu“";
  fs::create_directories(folder);
  ChangePreferences([](QVTNApplicationPreferences& p) {
    p.m_hardwareAcceleration = true;
    for (bool& shown : p.m_showHelpDialog) shown = true;
  });
  m_finalScreenshot = "cloud-preferences-changed";
  EXPECT_EQ(RunApplication("cloud_preferences_change", true, [] {
              UseSyntheticDevices();
              PostMessageW(FindWindowW(u"QVTNUIWindowClass", nullptr), WM_DEVICECHANGE,
                           DBT_DEVICEARRIVAL, 0);
            }),
            kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["hwBefore"], "true");
  EXPECT_EQ(seen["gpuWarningBefore"], "true");
  EXPECT_EQ(seen["hwReply"], "<string>success</string>");
  EXPECT_EQ(seen["gpuReply"], "<string>success</string>");
  EXPECT_EQ(seen["folder"], fs::weakly_canonical(folder).string());
  EXPECT_EQ(seen["camerasBefore"], "1") << "only None before the camera arrives";
  EXPECT_EQ(seen["camera"], "a synthetic camera");
  EXPECT_EQ(seen["faults"], "false");

  seen.clear();
  m_finalScreenshot = "cloud-preferences-after-restart";
  EXPECT_EQ(RunApplication("cloud_preferences_kept", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["hw"], "false");
  EXPECT_EQ(seen["gpuWarning"], "false");
  EXPECT_EQ(seen["folder"], fs::weakly_canonical(folder).string());
  EXPECT_EQ(seen["faults"], "false");
}

// The logs are collected once and saved where the person chose; the zip holds the
// application's log, the time-stamp fix log beside it and the extended device log of the
// crash-dump folder.
TEST_F(CloudPageTest, TheLogsZipIsSavedWhereChosenAndHoldsTheLogs) {
  const fs::path log = gQVLogger.GetLogFilePath().GetUTF8String();
  fs::create_directories(log.parent_path());
  if (!fs::exists(log)) qvtest::WriteFileBytes(log, "a log line\n");
  qvtest::WriteFileBytes(log.parent_path() / "qvtn_fixts.txt", "time stamps fixed\n");
  const fs::path dumps = QVExceptionUtils::GetDumpFolderPath().GetUTF8Path();
  fs::create_directories(dumps);
  qvtest::WriteFileBytes(dumps / "qvtn_logex.txt", "devices\n");

  m_finalScreenshot = "cloud-diagnostics-saved";
  EXPECT_EQ(RunApplication("cloud_diagnostics", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["makeAgain"], "false") << "one zip a run";
  EXPECT_EQ(seen["faults"], "false");
  const std::string prefix = "Saved as ";
  ASSERT_EQ(seen["saved"].rfind(prefix, 0), 0u) << seen["saved"];
  const fs::path zip = seen["saved"].substr(prefix.size(), seen["saved"].size() - prefix.size() - 1);
  EXPECT_EQ(fs::weakly_canonical(zip.parent_path()), fs::weakly_canonical(Home()));
  EXPECT_NE(seen["made"].find(zip.filename().string()), std::string::npos) << seen["made"];
  ASSERT_TRUE(fs::exists(zip)) << zip;
  const std::string listing = qvtest::RunTool("unzip -l " + qvtest::ShellQuoted(zip));
  for (const char* name : {"qvtn_log.txt", "qvtn_fixts.txt", "qvtn_logex.txt"}) {
    EXPECT_NE(listing.find(name), std::string::npos) << name << " missing from\n" << listing;
  }
}

}  // namespace
