// The Vimeo uploader against a local stand-in of Vimeo's OAuth and REST calls over TLS that
// checks every signature: authorisation with a stored token or a PIN, the whole upload with
// its metadata, its failures and cancel, and what reaches the log.
#include "IQVVimeoUploaderCallback.h"
#include "QVTNCurlResponse.h"
#include "QVVimeoUploader.h"

#include "tenareccore/IQVCustomExceptionHandler.h"

#include "LogCapture.h"
#include "NamedCases.h"
#include "TempFiles.h"
#include "TestHome.h"
#include "SilentPeer.h"
#include "VimeoTestPeer.h"

#include "QVTNException.h"
#include "QVTimerService.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Reports : IQVVimeoUploaderCallback {
  void OnAuthorized(const QVString& name, const QVString& token,
                    const QVString& secret) override {
    outcome = "authorized:" + name.GetUTF8String() + "," + token.GetUTF8String() + "," +
              secret.GetUTF8String();
  }
  // The address is kept apart from the outcome, so tests compare "needed" exactly and examine the
  // address piece by piece.
  void OnAuthorizationNeeded(const QVString& url) override {
    outcome = "needed";
    authorizeURL = url.GetUTF8String();
  }
  // Leaves the outcome alone, so the pump in RunUntilReported goes on through any number of
  // progress reports.
  void OnUploadProgress(int percent) override {
    progress.push_back(percent);
    // Most tests set no hook, and calling an empty std::function would throw
    // std::bad_function_call.
    if (onProgress) onProgress();
  }
  void OnUploadFinished(const QVString& url, const QVString& title) override {
    outcome = "finished:" + url.GetUTF8String() + "," + title.GetUTF8String();
  }
  void OnUploadCancelled() override { outcome = "cancelled"; }
  // Keeps the reason key alone; the detail text is dropped, so expectations don't depend on its
  // wording.
  void OnUploadFailed(const QVTNException& e) override {
    outcome = "failed:" + e.GetReason().GetUTF8String();
  }
  // Empty means that no ending report has come yet; RunUntilReported relies on this.
  std::string outcome;
  std::string authorizeURL;
  std::vector<int> progress;
  std::function<void()> onProgress;
};

// Swallows whatever the uploader hands to it, so a test sees a failure through the outcome in
// Reports or not at all.
struct Handler : IQVCustomExceptionHandler {
  void OnUnknownException() override {}
  void OnException(const QVTNException&) override {}
};

class VimeoUploaderTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    // A fatal assertion here makes gtest skip the test body, so no test pumps messages without the
    // timer service.
    ASSERT_TRUE(QVCreateTimerService());
    m_vimeo = std::make_unique<qvtest::VimeoTestPeer>(TempDir() / "vimeo");
    m_vimeo->consumerSecret = "c0nsumer-s3cret";
    setenv("TENAREC_SSL_CA_FILE", m_vimeo->Peer().CAPath().c_str(), 1);
    WriteInstallation(m_vimeo->consumerKey, m_vimeo->consumerSecret);
    m_video = (TempDir() / "Talk.mp4").string();
    std::ofstream out(m_video, std::ios::binary);
    // The values run from 0 to 252 and start again, so the file holds zero bytes and line ends,
    // and its pattern doesn't line up with blocks of 256. The 2000 bytes are seven full runs and
    // 229 more, ending in 228.
    for (int i = 0; i < 2000; ++i) out.put(static_cast<char>(i % 253));
  }
  void TearDown() override { QVStopTimerServiceForTesting(); }

  // Writes the whole file anew; a test that needs a further setting has to add it after this, as
  // the silent endpoint test does.
  void WriteInstallation(const std::string& key, const std::string& secret) {
    qvtest::WriteFileBytes(ResourcesDir() / "installation.ini",
                           "VIMEO_API_BASE = " + m_vimeo->Base() +
                               "\nVIMEO_CALLBACK_PAGE = https://orvane.test/done\n"
                               "VIMEO_CONSUMER_KEY = " + key +
                               "\nVIMEO_CONSUMER_SECRET = " + secret + "\n");
  }

  // The uploader gets pointers into the fixture. A test's local uploader is destroyed before the
  // fixture's members, so they stay valid for its whole life.
  std::unique_ptr<QVVimeoUploader> Make(const char* token = "AT", const char* secret = "ATS") {
    return std::make_unique<QVVimeoUploader>(&m_reports, &m_handler, &m_false,
                                             QVPath(m_video.c_str()), QVString(token),
                                             QVString(secret), &m_false);
  }

  // Pumps the user-interface thread's messages until a report ends the call.
  void RunUntilReported() {
    // Clearing first lets one test wait several times without taking an old report for a new one.
    // It also means that a report made before this call is lost, so the wait depends on reports
    // that arrive while messages are dispatched. A WM_QUIT message ends the loop too, with the
    // outcome still empty.
    m_reports.outcome.clear();
    MSG msg;
    while (m_reports.outcome.empty() && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
  }

  // The uploader lives until the outcome has been reported and is destroyed on return.
  std::string UploadTalk(bool isPrivate = false) {
    auto uploader = Make();
    uploader->Upload("T", "D", isPrivate, {"Talk", "Demo"});
    RunUntilReported();
    return m_reports.outcome;
  }

  std::unique_ptr<qvtest::VimeoTestPeer> m_vimeo;
  std::string m_video;
  Reports m_reports;
  Handler m_handler;
  bool m_false = false;
};

// Tests the checker itself: the other tests take zero bad signatures as proof, which means nothing
// unless a wrong secret is refused. The second call differs from the first in the last character
// of the consumer secret.
TEST(OAuthSignatureCheck, PassesTheOAuthCoreExampleAndRefusesAnotherSecret) {
  const std::multimap<std::string, std::string> parameters = {
      {"file", "vacation.jpg"},
      {"size", "original"},
      {"oauth_consumer_key", "dpf43f3p2l4k3l03"},
      {"oauth_token", "nnpp935s01sl7vtp"},
      {"oauth_signature_method", "HMAC-SHA1"},
      {"oauth_timestamp", "1191242096"},
      {"oauth_nonce", "kllo9940pd9333jh"},
      {"oauth_version", "1.0"}};
  const char* url = "http://photos.example.net/photos";
  EXPECT_TRUE(qvtest::OAuthSignatureMatches("GET", url, parameters, "kd94hf93k423kf44",
                                            "pfkkdhi9sl3r4s00", "tR3+Ty81lMeYAr/Fid0kMTYa/WM="));
  EXPECT_FALSE(qvtest::OAuthSignatureMatches("GET", url, parameters, "kd94hf93k423kf45",
                                             "pfkkdhi9sl3r4s00", "tR3+Ty81lMeYAr/Fid0kMTYa/WM="));
}

TEST_F(VimeoUploaderTest, StoredTokenWithDeletePermissionIsAuthorized) {
  auto uploader = Make();
  uploader->Authorize();
  RunUntilReported();
  EXPECT_EQ(m_reports.outcome, "authorized:Dana,AT,ATS");
  // Comparing the whole list also shows that no request token was fetched.
  EXPECT_EQ(m_vimeo->Calls(), std::vector<std::string>{"vimeo.oauth.checkAccessToken"});
  EXPECT_EQ(m_vimeo->BadSignatures(), 0);
}

TEST_F(VimeoUploaderTest, ReadOnlyTokenAsksForAuthorizationAndAGoodPinAuthorizes) {
  m_vimeo->permission = "read";
  auto uploader = Make();
  uploader->Authorize();
  RunUntilReported();
  ASSERT_EQ(m_reports.outcome, "needed");
  const std::string prefix = m_vimeo->Base() + "/oauth/authorize?";
  // Searching backwards from position 0 can match at the start alone, so this is a "starts with"
  // test.
  EXPECT_EQ(m_reports.authorizeURL.rfind(prefix, 0), 0u) << m_reports.authorizeURL;
  for (const char* piece : {"permission=delete", "oauth_token=RT", "oauth_signature="}) {
    EXPECT_NE(m_reports.authorizeURL.find(piece), std::string::npos) << piece;
  }
  // The address is for the user's browser: the stand-in checks its signature when opened.
  EXPECT_EQ(m_vimeo->Calls().back(), "request_token");

  // Raised before the PIN is given, so that the token gained with it is found to have enough
  // permission.
  m_vimeo->permission = "delete";
  uploader->SetVerifier("4711");
  RunUntilReported();
  EXPECT_EQ(m_reports.outcome, "authorized:Dana,AT,ATS");
  EXPECT_EQ(m_vimeo->BadSignatures(), 0);

  // A wrong PIN: a fresh address, no error.
  uploader->SetVerifier("0000");
  // The wait clears the earlier "authorized" outcome, so "needed" below comes from the wrong PIN.
  RunUntilReported();
  EXPECT_EQ(m_reports.outcome, "needed");
  EXPECT_FALSE(m_reports.authorizeURL.empty());
}

TEST_F(VimeoUploaderTest, WithoutConsumerKeyAuthorizationNeedsAnEmptyAddressAndSaysWhy) {
  WriteInstallation("", "");
  // Created before the uploader, so that nothing it logs is missed.
  qvtest::LogCapture log;
  auto uploader = Make();
  uploader->Authorize();
  RunUntilReported();
  EXPECT_EQ(m_reports.outcome, "needed");
  EXPECT_EQ(m_reports.authorizeURL, "");
  EXPECT_TRUE(m_vimeo->Calls().empty());
  EXPECT_TRUE(log.Contains("names no Vimeo consumer key"));
}

TEST_F(VimeoUploaderTest, PublicUploadRunsEveryStepWithItsMetadata) {
  EXPECT_EQ(UploadTalk(), "finished:https://vimeo.test/V1,T");
  // The order matters as well as the names: the range check comes between the PUT and the
  // completion, and the metadata calls follow once the video's information has been asked for.
  const std::vector<std::string> expected = {
      "vimeo.videos.upload.getQuota", "vimeo.videos.upload.getTicket",
      "vimeo.videos.upload.checkTicket", "PUT", "PUT range", "vimeo.videos.upload.complete",
      "vimeo.videos.getInfo", "vimeo.videos.setTitle", "vimeo.videos.setDescription",
      "vimeo.videos.setPrivacy", "vimeo.videos.addTags"};
  EXPECT_EQ(m_vimeo->Calls(), expected);
  std::ifstream in(m_video, std::ios::binary);
  EXPECT_EQ(m_vimeo->PutBody(),
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  EXPECT_EQ(m_vimeo->Parameters("vimeo.videos.setPrivacy")["privacy"], "anybody");
  // Both tags travel in one parameter, joined by a comma that shows here as %2C.
  EXPECT_EQ(m_vimeo->Parameters("vimeo.videos.addTags")["tags"], "Talk%2CDemo");
  EXPECT_EQ(m_vimeo->Parameters("vimeo.videos.setTitle")["video_id"], "V1");
  EXPECT_EQ(m_vimeo->BadSignatures(), 0);
  // Certificate checks stay on for everything else in the process too.
  EXPECT_EQ(std::getenv("CURLOPT_SSL_VERIFYPEER"), nullptr);
  EXPECT_EQ(std::getenv("CURLOPT_SSL_VERIFYHOST"), nullptr);
  for (int percent : m_reports.progress) {
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
  }
}

TEST_F(VimeoUploaderTest, PrivateUploadIsSeenByNobody) {
  EXPECT_EQ(UploadTalk(true), "finished:https://vimeo.test/V1,T");
  EXPECT_EQ(m_vimeo->Parameters("vimeo.videos.setPrivacy")["privacy"], "nobody");
}

struct UploadFailureCase {
  const char* name;
  std::function<void(qvtest::VimeoTestPeer&)> script;
  const char* outcome;
};

// The numbers play against the 2000-byte video: a quota of 1000 is too small, and a range short by
// 1 accounts for 1999 bytes. In the last row the digits alone fill the 8388608 bytes a reply may
// have, so the text around them takes it over the limit.
const UploadFailureCase kUploadFailures[] = {
    {"refused_info_call",
     [](qvtest::VimeoTestPeer& v) { v.failing.insert("vimeo.videos.getInfo"); },
     "failed:kQVSSErrorVimeoUploadFailed"},
    {"quota_below_the_file",
     [](qvtest::VimeoTestPeer& v) { v.freeBytes = "1000"; },
     "failed:kQVSSErrorVimeoInsufficientQuota"},
    {"range_check_answered_200", [](qvtest::VimeoTestPeer& v) { v.rangeStatus = 200; },
     "failed:kQVSSErrorVimeoUploadFailed"},
    {"range_one_byte_short", [](qvtest::VimeoTestPeer& v) { v.rangeShortBy = 1; },
     "failed:kQVErrorInternal"},
    // A quota reply past any sane answer is refused, not read (its huge number would pass).
    {"oversized_quota_reply",
     [](qvtest::VimeoTestPeer& v) { v.freeBytes = std::string(QVTNCurlResponse::kMaxBytes, '9'); },
     "failed:kQVSSErrorVimeoUploadFailed"},
};

class VimeoUploadFailureTest : public VimeoUploaderTest,
                               public ::testing::WithParamInterface<UploadFailureCase> {};

TEST_P(VimeoUploadFailureTest, EndsInItsKey) {
  GetParam().script(*m_vimeo);
  EXPECT_EQ(UploadTalk(), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(Cases, VimeoUploadFailureTest, ::testing::ValuesIn(kUploadFailures),
                         qvtest::CaseName());

// libcurl can write to a file address on a PUT, so the victim's content is checked as well as the
// failure.
TEST_F(VimeoUploaderTest, FileEndpointFailsAndLeavesTheFileAlone) {
  const std::string victim = (TempDir() / "victim.txt").string();
  qvtest::WriteFileBytes(victim, "keep me");
  m_vimeo->endpoint = "file://" + victim;
  EXPECT_EQ(UploadTalk(), "failed:kQVTNCurlError");
  EXPECT_EQ(qvtest::ReadFileBytes(victim), "keep me");
}

// An upload endpoint that takes the video and never answers: the response time-out,
// shortened to a second by the installation, ends the upload as failed.
TEST_F(VimeoUploaderTest, SilentEndpointFailsAtTheResponseTimeOut) {
  qvtest::SilentPeer silent;
  m_vimeo->endpoint = silent.URL("/up");
  // Read back and extended, because the server address and consumer key written by SetUp are still
  // needed.
  std::string ini = qvtest::ReadFileBytes(ResourcesDir() / "installation.ini");
  qvtest::WriteFileBytes(ResourcesDir() / "installation.ini",
                         ini + "SHARE_RESPONSE_TIMEOUT_MS = 1000\n");
  EXPECT_EQ(UploadTalk(), "failed:kQVTNCurlError");
  // One connection means the time-out did not lead to a second try.
  EXPECT_EQ(silent.Accepted(), 1u);
}

TEST_F(VimeoUploaderTest, CancelDuringThePutIsReportedAsCancelled) {
  m_vimeo->Peer().Hold("PUT", "/up/T1");
  auto uploader = Make();
  bool cancelled = false;
  m_reports.onProgress = [&] {
    if (!cancelled && m_vimeo->Peer().Holding() > 0) {
      uploader->CancelUpload();
      cancelled = true;
    }
  };
  uploader->Upload("T", "D", false, {});
  RunUntilReported();
  // Released after the outcome is in, which shows that the cancel did not have to wait for the
  // server's answer.
  m_vimeo->Peer().Release();
  EXPECT_EQ(m_reports.outcome, "cancelled");
  // Nothing after the PUT: no range check, no completion.
  EXPECT_EQ(m_vimeo->Peer().Requests().back().method, "PUT");
  const std::vector<std::string> calls = m_vimeo->Calls();
  for (const char* later : {"PUT range", "vimeo.videos.upload.complete"}) {
    EXPECT_EQ(std::count(calls.begin(), calls.end(), later), 0) << later;
  }
}

TEST_F(VimeoUploaderTest, NoCredentialReachesTheLog) {
  qvtest::LogCapture log;
  // Fails a late step, so the log covers authorisation, the PUT and an error.
  m_vimeo->failing.insert("vimeo.videos.upload.complete");
  {
    auto uploader = Make();
    uploader->Authorize();
    RunUntilReported();
    uploader->Upload("T", "D", false, {});
    RunUntilReported();
    EXPECT_EQ(m_reports.outcome, "failed:kQVSSErrorVimeoUploadFailed");
  }
  // A host that cannot be reached logs its failures too.
  setenv("TENAREC_SSL_CA_FILE", m_vimeo->Peer().OtherCAPath().c_str(), 1);
  {
    auto uploader = Make();
    uploader->Authorize();
    RunUntilReported();
  }
  const std::string text = log.Text();
  // Without this an empty log would pass the search for secrets below.
  EXPECT_NE(text.find("QVVimeoUploader"), std::string::npos) << text;
  // The parameter name is searched for too, since it would show up if a signed address or header
  // were logged whole.
  for (const char* secret : {"ATS", "RTS", m_vimeo->consumerSecret.c_str(), "oauth_signature"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in:\n" << text;
  }
}

}  // namespace
