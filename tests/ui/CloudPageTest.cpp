// The upload to the web-conferencing server, the cloud service's captions, the preferences,
// the diagnostics and help from the page, against the real application: the servers are
// local stand-ins over TLS (nothing leaves the machine), preferences are read back after a
// restart, the diagnostics zip is listed with unzip.
#include "MainUIApplication.h"

#include "CloudTestPeer.h"

#include "QVExceptionUtils.h"
#include "QVLogger.h"
#include "QVSystemUtils.h"
#include "QVWin32Testing.h"
#include "dbt.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <set>

#include <sys/stat.h>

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

  // What follows "action=" in a request's target (the server's API call); "" without one.
  static std::string ActionOf(const qvtest::CloudTestRequest& request) {
    const size_t at = request.target.find("action=");
    return at == std::string::npos ? "" : request.target.substr(at + 7);
  }

  // The server's XML API as the uploader meets it; the first sign-in is refused.
  std::optional<qvtest::CloudTestReply> Answer(const qvtest::CloudTestRequest& request) {
    const std::string action = ActionOf(request);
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
      const std::string action = ActionOf(request);
      if (!action.empty()) actions.push_back(action);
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
  EXPECT_EQ(seen["faultsAfterFailure"], "") << seen["failed"] << " | " << seen["errors"];
  EXPECT_EQ(seen["ended"], "Uploaded.") << seen["states"];
  EXPECT_EQ(seen["faults"], "");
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
  EXPECT_EQ(seen["cloudService"],
            "No cloud service is set up for this installation: captions are made on this "
            "computer (“Make captions from the speech” above).");
  EXPECT_EQ(seen["cloudCaptions"], "false");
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
  EXPECT_EQ(seen["faults"], "");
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
  EXPECT_EQ(seen["faults"], "");

  seen.clear();
  m_finalScreenshot = "cloud-preferences-after-restart";
  EXPECT_EQ(RunApplication("cloud_preferences_kept", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["hw"], "false");
  EXPECT_EQ(seen["gpuWarning"], "false");
  EXPECT_EQ(seen["folder"], fs::weakly_canonical(folder).string());
  EXPECT_EQ(seen["faults"], "");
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
  EXPECT_EQ(seen["faults"], "");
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

// Logging off, as it is by default: the application has written no log of its own. With no
// log anywhere, collecting is refused in words and nothing can be saved; with the device log
// of the dump folder, the zip holds it and the page names the log it lacks. A desktop without
// a mail program refuses the mail in words.
TEST_F(CloudPageTest, WithLoggingOffTheZipHoldsTheLogsThereAreAndNamesTheMissingOne) {
  const fs::path log = gQVLogger.GetLogFilePath().GetUTF8String();
  ASSERT_FALSE(fs::exists(log)) << "logging is on: " << log;
  EXPECT_EQ(RunApplication("diagnostics_missing", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["collected"], "false");
  EXPECT_EQ(seen["state"], "");
  EXPECT_EQ(seen["errors"],
            "There are no logs to collect: logging is off and the application has written "
            "none. Turn logging on (LOG=1 in the settings file) or start the application in "
            "diagnostic mode, then try again.");
  EXPECT_EQ(seen["saveDisabled"], "true");
  EXPECT_EQ(seen["saveTip"], "Collect the logs first: there is nothing to save or send yet");
  EXPECT_EQ(seen["makeAgain"], "true");

  const fs::path dumps = QVExceptionUtils::GetDumpFolderPath().GetUTF8Path();
  fs::create_directories(dumps);
  qvtest::WriteFileBytes(dumps / "qvtn_logex.txt", "devices\n");
  const fs::path mailer = Home() / "xdg-email";
  qvtest::WriteFileBytes(mailer, "#!/bin/sh\necho 'xdg-email: no method available' >&2\nexit 3\n");
  chmod(mailer.c_str(), 0755);
  QVWin32SetLauncherForTesting("xdg-email", mailer.string());
  seen.clear();
  EXPECT_EQ(RunApplication("diagnostics_missing", true), kQVErrSuccess);
  QVWin32SetLauncherForTesting("xdg-email", "xdg-email");
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"];
  EXPECT_EQ(seen["collected"], "true");
  EXPECT_TRUE(Holds(seen["state"], "qvtn_logex.txt")) << seen["state"];
  EXPECT_TRUE(Holds(seen["state"], "Not found, so not in it: qvtn_log.txt")) << seen["state"];
  const std::string prefix = "Saved as ";
  ASSERT_EQ(seen["saved"].rfind(prefix, 0), 0u) << seen["saved"];
  const fs::path zip = seen["saved"].substr(prefix.size(), seen["saved"].size() - prefix.size() - 1);
  const std::string listing = qvtest::RunTool("unzip -l " + qvtest::ShellQuoted(zip));
  EXPECT_TRUE(Holds(listing, "qvtn_logex.txt")) << listing;
  EXPECT_EQ(seen["mailTaken"], "false");
  EXPECT_EQ(seen["errors"],
            "Unable to launch your email program. Check if you have configured it correctly");
}

// An installation with a cloud service: the settings file makes the application a cloud
// client and the installation file points it at the stand-in, which shakes hands, takes the
// project's files (the large ones through its S3), refuses the first caption request and
// accepts the next, and reports the caption job completed with its text.
class CloudServicePageTest : public CloudPageTest {
 protected:
  void SetUp() override {
    CloudPageTest::SetUp();
    qvtest::WriteFileBytes(ResourcesDir() / "qvtn.ini",
                           // The camera records WMV (a settings file that does not say
                           // so asks for MP4, which the camera capture does not write).
                           "PRESENTATION_FPS=10\nPRESENTER_VIDEO_CAPTURE_FORMAT=WMV\n"
                           "CLOUD_JOB_REQUEST_QUEUE_SLEEP_TIME_MS=50\n"
                           "CLOUD_JOB_STATUS_POLL_TIME_MS=100\nCLOUD_WAIT_FOR_RESUME_TIME_MS=50\n"
                           // The talk's sound goes to S3 in parts.
                           "CLOUD_MULTIPART_UPLOAD_THRESHOLD_BYTES=262144\n"
                           "CLOUD_MULTIPART_UPLOAD_PART_SIZE_BYTES=262144\n");
    qvtest::WriteFileBytes(ResourcesDir() / "installation.ini",
                           "CLOUD_PRODUCTION_HOST=127.0.0.1\nCLOUD_SERVER_PORT=" +
                               std::to_string(m_peer->Port()) + "\n");
    m_peer->EnableS3(qvtest::CloudTestS3{});
    m_peer->Respond([this](const qvtest::CloudTestRequest& request) { return Serve(request); });
  }

  std::optional<qvtest::CloudTestReply> Serve(const qvtest::CloudTestRequest& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    qvtest::CloudTestReply reply;
    if (request.method == "GET" && request.path == "/handshake") {
      reply.body = m_peer->AcceptedHandshake();
      return reply;
    }
    if (request.method == "PUT" && request.path.rfind("/projectupload/upload/", 0) == 0) {
      m_stored.insert(request.Header("key"));
      return std::nullopt;
    }
    if (request.method == "POST" && request.path == "/projectupload/projectuploadtest") {
      return qvtest::CloudTestPeer::UploadTestReply(request.body, m_stored);
    }
    if (request.method == "POST" && request.path.rfind("/stt/", 0) == 0) {
      m_sttGuid = request.path.substr(5);
      ++m_sttRequests;
      reply.body = m_refuseCaptions ? R"({"result":"failure"})"
                                    : R"({"result":"success","jobId":"job-1"})";
      return reply;
    }
    if (request.method == "POST" && request.path == "/jobstatus") {
      reply.body = R"({"result":"success","jobs":[{"id":"job-1","jobType":"CloudJobTypeSTT",)"
                   R"("jobStatus":"CloudJobStatusCompleted","sttOutput":")" +
                   std::string(kCloudCaptions) + "\"}]}";
      return reply;
    }
    return std::nullopt;
  }

  // The bytes the service received under `key`: through S3, else in one upload.
  std::string Received(const std::string& key) const {
    const std::string object = m_peer->S3Object(key);
    if (!object.empty()) return object;
    for (const auto& request : m_peer->Requests()) {
      if (request.method == "PUT" && request.Header("key") == key) return request.body;
    }
    return std::string();
  }

  // The last of the states a script reported, joined by " | ".
  static std::string LastState(const std::string& states) {
    const size_t last = states.rfind(" | ");
    return states.substr(last == std::string::npos ? 0 : last + 3);
  }

  // "METHOD path" of every request the service received, one a line.
  std::string Lines() const {
    std::string lines;
    for (const auto& request : m_peer->Requests()) {
      lines += request.method + " " + request.path + "\n";
    }
    return lines;
  }

  // The caption file the service's speech to text gives back, as JSON text.
  static constexpr const char* kCloudCaptions =
      "500\\t1500\\tHello from the cloud\\n2000\\t3200\\tCaptions made far away\\n";

  std::mutex m_mutex;
  std::string m_sttGuid;  // the project the caption requests named
  std::set<std::string> m_stored;  // keys of the files the service holds
  std::atomic<int> m_sttRequests{0};
  bool m_refuseCaptions = true;  // until the page has shown the refusal
};

// Captions asked for on the page come back from the cloud service: the panel says the
// service is set up, shows the request and the service's refusal while it lasts; once the
// service takes the request the problem goes and the captions, when the job is done, are
// in the list and the project's caption file. The talk's sound reached the service through
// its S3, byte for byte.
TEST_F(CloudServicePageTest, CaptionsRequestedFromThePageComeBackFromTheCloudService) {
  m_finalScreenshot = "cloud-captions-ready";
  EXPECT_EQ(RunApplication("cloud_captions", true,
                           [this] {
                             std::lock_guard<std::mutex> lock(m_mutex);
                             m_refuseCaptions = false;
                           }),
            kQVErrSuccess);
  EXPECT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"] << "\n"
                               << seen["states"] << "\n" << seen["problems"] << "\n" << Lines();
  EXPECT_EQ(seen["service"],
            "Opened talks are uploaded to this installation's cloud service, which can make "
            "their captions.");
  const std::string requested =
      "Captions requested: the talk goes to the cloud service, which turns its speech into text…";
  EXPECT_EQ(seen["requested"], requested);
  EXPECT_EQ(LastState(seen["states"]), "Captions are ready.") << seen["states"];
  const std::string problem =
      "The cloud service has not taken this talk's upload or captions yet; it is tried again.";
  EXPECT_EQ(seen["problem"], problem);
  EXPECT_EQ(seen["problemAtEnd"], "") << "the refusal is over once the service took the request";
  EXPECT_EQ(seen["captions"],
            "0.500|1.000|Hello from the cloud ; 2.000|1.200|Captions made far away");
  EXPECT_EQ(seen["leaked"], "");

  EXPECT_GE(m_sttRequests.load(), 2) << "refused, then taken";
  // Written as every save writes the file: with each caption's recording.
  EXPECT_EQ(qvtest::ReadFileBytes(project->Folder() / "ClosedCaption.txt"),
            "500\t1500\tHello from the cloud\t1\n2000\t3200\tCaptions made far away\t1\n");
  // The talk's sound (all a recording with sound sends besides captions) went through S3
  // in parts, byte for byte.
  const fs::path sound = project->Folder() / "mt" / "presentation_video1" / "SubAudioData.wav";
  ASSERT_GT(fs::file_size(sound), 262144u);
  const std::string key = QVSystemUtils::GetMachineGuid().GetUTF8String() + "/" + m_sttGuid +
                          "/mt/presentation_video1/SubAudioData.wav";
  EXPECT_TRUE(m_peer->S3Object(key) == qvtest::ReadFileBytes(sound)) << key << "\n" << Lines();
}

// A talk recorded with the cloud's captions chosen in the recording panel: once it ends, the
// new project's sound goes to the service and its captions come back to the page on their
// own (the cloud services are paused while the recording is made and resumed after).
TEST_F(CloudServicePageTest, ANewRecordingsCloudCaptionsComeBackOnTheirOwn) {
  UseSyntheticDevices();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refuseCaptions = false;
  }
  m_finalScreenshot = "cloud-recording-captions-ready";
  EXPECT_EQ(RunApplication("cloud_record", true), kQVErrSuccess);
  ASSERT_EQ(seen["error"], "") << seen["errors"] << "\n" << seen["messages"] << "\n" << Lines();
  EXPECT_EQ(seen["choice"], "Make captions in the cloud once recorded");
  EXPECT_EQ(seen["choiceWhileRecording"], "true") << "disabled while recording";
  EXPECT_NE(seen["states"].find("Captions requested: "), std::string::npos) << seen["states"];
  EXPECT_EQ(LastState(seen["states"]), "Captions are ready.") << seen["states"];
  EXPECT_EQ(seen["captions"],
            "0.500|1.000|Hello from the cloud ; 2.000|1.200|Captions made far away");
  EXPECT_EQ(seen["captionsOn"], "true");
  EXPECT_EQ(seen["leaked"], "");

  // The new project holds the cloud's captions, and every sound file of it reached the
  // service as it is on disk.
  fs::path folder;
  for (const auto& entry : fs::recursive_directory_iterator(Home())) {
    if (entry.path().filename() == "ClosedCaption.txt") folder = entry.path().parent_path();
  }
  ASSERT_FALSE(folder.empty()) << "no project holds the cloud's captions";
  EXPECT_NE(folder, project->Folder());
  int sounds = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().extension() != ".wav") continue;
    ++sounds;
    const std::string key = QVSystemUtils::GetMachineGuid().GetUTF8String() + "/" + m_sttGuid +
                            "/" + fs::relative(entry.path(), folder).string();
    EXPECT_TRUE(Received(key) == qvtest::ReadFileBytes(entry.path())) << key << "\n" << Lines();
  }
  EXPECT_GE(sounds, 1);
}

}  // namespace
