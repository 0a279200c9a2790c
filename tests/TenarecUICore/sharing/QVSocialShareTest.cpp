// The share logic played through the dialog's scripted movie: the YouTube, Twitter and Vimeo
// flows through their states, the 1000 ms poll under the test clock, failures and their
// rolled-back states, the share mail, and what the host gets back (login, OAuth tokens).
// Publishers and uploader are fakes that hold whatever state a test gives them.
#include "IQVSocialShareCallerSupport.h"
#include "IQVVimeoUploaderCallback.h"
#include "QVSSCommonJNI.h"
#include "QVSSYtShareData.h"
#include "QVSocialShare.h"
#include "../QVSocialShareFakes.h"
#include "QVSocialShareParts.h"
#include "QVSocialShareStrings.h"

#include "tenareccore/IQVCustomExceptionHandler.h"

#include "AssertRecorder.h"
#include "ExpectKey.h"
#include "LauncherRecorder.h"
#include "ScriptedMovie.h"
#include "TempFiles.h"
#include "TestHome.h"

#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"
#include "QVSWFPlayer.h"
#include "QVStringDictionary.h"
#include "QVTNException.h"
#include "QVTimerService.h"

#include "QVWin32Testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::FakeParts;
using qvtest::NoExceptions;

// The host: its dialog is a player with the scripted "SocialUpload" movie, which records
// every message; keys become texts through the dictionary.
class TestHost : public IQVSocialShareCallerSupport {
 public:
  explicit TestHost(IQVStringDictionary& dictionary) : m_dictionary(dictionary) {
    movie = qvtest::RegisterScriptedMovie("SocialUpload");
    player = std::make_unique<QVSWFPlayer>(QVRect(0, 0, 435, 431),
                                           qvtest::CreateMovieParentWindow(), 0, 0, false);
    EXPECT_EQ(player->LoadSWFAndPlay(QVFile("/install/swf_components/SocialUpload")), 0);
  }
  QVString CallEI(const QVString& xml) override { return player->CallGlintscriptFunction(xml); }
  void CloseDialog() override { ++closed; }
  void SendDataToUI() override { ++startData; }
  void StoreYtLogin(const QVSSYtShareData& data) override { stored.push_back(data); }
  void OpenHelp(int) override {}
  void ResizeWindow(float, float) override {}
  QVString GetErrorText(QVString key) override { return m_dictionary.GetKeyValue(key); }

  // The messages the dialog got since the last look.
  std::vector<std::string> Take() {
    std::vector<std::string> texts;
    for (const QVString& call : movie->calls) {
      texts.push_back(call.GetUTF8String());
    }
    movie->calls.clear();
    return texts;
  }

  std::shared_ptr<qvtest::ScriptedMovie> movie;
  std::unique_ptr<QVSWFPlayer> player;
  int closed = 0;
  int startData = 0;
  std::vector<QVSSYtShareData> stored;

 private:
  IQVStringDictionary& m_dictionary;
};

std::string Message(const std::string& name, const std::string& arguments) {
  return "<invoke name=\"" + name + "\" returntype=\"void\">" + arguments + "</invoke>";
}
std::string Text(const std::string& text) {
  return "<arguments><string>" + text + "</string></arguments>";
}
std::string Progress(int percent) {
  return Message("OnUploadProgress", "<arguments><number>" + std::to_string(percent) +
                                         "</number></arguments>");
}

class SocialShareTest : public qvtest::TestHome {
 protected:
  void SetUp() override {
    QVWin32UseManualClockForTesting(1000);
    ASSERT_TRUE(QVCreateTimerService());
    IQVSocialSharePartsFactory::SetForTesting(&parts);
    RegisterSocialShareStrings(dictionary, nullptr);
    dictionary.RegisterKeyValue("kQVErrorInternal", "Internal error.");
  }
  void TearDown() override {
    share.reset();
    host.reset();
    IQVSocialSharePartsFactory::SetForTesting(nullptr);
    QVStopTimerServiceForTesting();
  }

  void Open(QVSSService chosen) {
    service = chosen;
    host = std::make_unique<TestHost>(dictionary);
    share = std::make_unique<QVSocialShare>("Orvane Dolvera", "9.0.0.130", dictionary,
                                            host.get(), exceptions,
                                            QVFile("/projects/p/publish/talk.mp4"), &service,
                                            "stored-token", "stored-secret", &hd);
    share->Init();
    host->player->RegisterForEICall(share->GetEICallable());
  }
  // A call of the dialog; its reply.
  std::string Call(const char* name, const std::vector<QVVariant>& values = {}) {
    return host->player->CallCore(name, values).GetUTF8String();
  }
  void Tick() {
    QVWin32AdvanceClockForTesting(1000);
    qvtest::PumpMessages();
  }
  std::string TextOf(const char* key) { return dictionary.GetKeyValue(key).GetUTF8String(); }
  // The reply as the protocol writes it: the message's line breaks cross as character references.
  std::string Failure(const char* key) {
    return QVGQWriteValue(QVVariant(dictionary.GetKeyValue(key))).GetUTF8String();
  }
  int State() const { return share->GetStateForTesting(); }

  FakeParts parts;
  QVStringDictionary dictionary;
  NoExceptions exceptions;
  QVSSService service = kQVSSServiceYouTube;
  bool hd = false;
  std::unique_ptr<TestHost> host;
  std::unique_ptr<QVSocialShare> share;
};

const char kSuccess[] = "<string>success</string>";

TEST_F(SocialShareTest, YoutubeOpensDownloadsCategoriesLogsInAndUploads) {
  Open(kQVSSServiceYouTube);
  ASSERT_EQ(Call("readyAfterInitialization"), kSuccess);
  std::vector<std::string> sent = host->Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].rfind("<invoke name=\"InitializeResource\" returntype=\"void\"><arguments>"
                          "<string>&lt;resources&gt;&lt;string key=&quot;kYtReadTermsMsg&quot;&gt;",
                          0),
            0u);
  EXPECT_EQ(sent[1], Message("initializeUI", "<arguments><number>0</number></arguments>"));
  EXPECT_EQ(host->startData, 1);
  EXPECT_EQ(parts.yt->calls, std::vector<std::string>{"DownloadCategories"});
  EXPECT_EQ(State(), 1);

  Tick();
  Tick();
  EXPECT_EQ(host->Take(), (std::vector<std::string>{Progress(-1), Progress(-1)}));
  parts.yt->outcome = {"CAT_DWNLD_COMPLETE", "NO_ERROR"};
  parts.yt->categories = {"Education", "Film & Animation"};
  Tick();
  EXPECT_EQ(State(), 2);
  EXPECT_EQ(host->Take(), std::vector<std::string>{Message(
                              "OnCategoryDownloadSuccess", Text("Education,Film &amp; Animation"))});
  Tick();
  EXPECT_TRUE(host->Take().empty()) << "the poll stops with the download";

  // An upload before the login is refused and changes nothing.
  {
    qvtest::AssertRecorder asserts;
    EXPECT_EQ(Call("StartUpload", {"T", "D", "x", true, "Music"}), Failure("kQVSSErrorInvaidState"));
    EXPECT_EQ(asserts.Count(), 1u);
  }
  EXPECT_EQ(State(), 2);

  // A refused login goes back to state 2 with the login text.
  EXPECT_EQ(Call("startYtLogin", {"dana", "s3cret", false}), kSuccess);
  EXPECT_EQ(State(), 3);
  parts.yt->outcome = {"RUNNING_STILL", "NO_ERROR"};
  Tick();
  parts.yt->outcome = {"AUTH_COMPLETE", "AUTH_ERROR"};
  Tick();
  EXPECT_EQ(host->Take(), (std::vector<std::string>{
                              Progress(-1), Message("OnLoginFailure", Text(TextOf("kQVSSErrorLogin")))}));
  EXPECT_EQ(State(), 2);

  EXPECT_EQ(Call("startYtLogin", {"dana", "s3cret", true}), kSuccess);
  parts.yt->outcome = {"AUTH_COMPLETE", "NO_ERROR"};
  Tick();
  EXPECT_EQ(host->Take(), std::vector<std::string>{Message("OnLoginSuccess", "")});
  EXPECT_EQ(State(), 4);
  EXPECT_TRUE(host->stored.empty()) << "a login alone is not stored";

  EXPECT_EQ(Call("StartUpload", {"T", "D", "x, y", true, "Music"}), kSuccess);
  EXPECT_EQ(parts.yt->calls.back(), "Upload(/projects/p/publish/talk.mp4,1,1000,T,D,Music,2)");
  parts.yt->percent = 40;
  Tick();
  parts.yt->outcome = {"UPLOAD_COMPLETE", "NO_ERROR"};
  Tick();
  EXPECT_EQ(host->Take(),
            (std::vector<std::string>{
                Progress(40), Message("OnUploadSuccess",
                                      "<arguments><string>https://yt.example/watch?v=1&amp;t=2"
                                      "</string><string></string></arguments>")}));
  EXPECT_EQ(State(), 6);
  ASSERT_EQ(host->stored.size(), 1u);
  EXPECT_EQ(host->stored[0].m_userInfo.m_userName, "dana");
  EXPECT_EQ(host->stored[0].m_userInfo.m_password, "s3cret");
  EXPECT_TRUE(host->stored[0].m_userInfo.m_rememberMe);
  EXPECT_EQ(share->GetOAuthToken(), "stored-token") << "YouTube leaves the Vimeo token alone";
  EXPECT_TRUE(parts.vimeo->calls.empty());
}

TEST_F(SocialShareTest, TwitterGetsTheAddressTakesThePinAndPostsTheStatus) {
  Open(kQVSSServiceYouTube);
  EXPECT_EQ(Call("GetAuthUrl"), kSuccess);
  EXPECT_EQ(State(), 7);
  Tick();
  parts.tw->outcome = {"GET_AUTHORIZATION_URL_COMPLETE", "NO_ERROR"};
  Tick();
  EXPECT_EQ(State(), 8);
  EXPECT_EQ(Call("SetAccessPin", {"1234"}), kSuccess);
  parts.tw->outcome = {"INIT_COMPLETE", "NO_ERROR"};
  Tick();
  EXPECT_EQ(State(), 9);
  EXPECT_EQ(Call("UpdateStatus", {"New video"}), kSuccess);
  parts.tw->outcome = {"STATUS_UPDATE_COMPLETE", "NO_ERROR"};
  Tick();
  EXPECT_EQ(State(), 11);
  EXPECT_EQ(host->Take(),
            (std::vector<std::string>{
                Progress(-1), Message("GetAuthUrlSuccess", Text("https://tw.example/auth?t=9")),
                Message("SetAccessPinSuccess", Text("dana_&lt;3")),
                Message("UpdateStatusSuccess", "<arguments></arguments>")}));
  EXPECT_EQ(parts.tw->calls, (std::vector<std::string>{"GetAuthorizationURL", "SetAccessPin(1234)",
                                                      "UpdateStatus(New video)"}));

  // A failed update goes back to 9 with the error's text; another update is accepted.
  EXPECT_EQ(Call("UpdateStatus", {"Again"}), kSuccess);
  parts.tw->outcome = {"STATUS_UPDATE_COMPLETE", "STATUS_UPDATE_ERROR"};
  Tick();
  EXPECT_EQ(State(), 9);
  const std::vector<std::string> sent = host->Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rfind("<invoke name=\"UpdateStatusFailure\" returntype=\"void\"><arguments><string>", 0), 0u);
  EXPECT_EQ(Call("SetAccessPin", {"1"}), Failure("kQVSSErrorInvaidState"));
}

TEST_F(SocialShareTest, AJavaStartThatThrowsRollsTheStateBackWithoutPolling) {
  Open(kQVSSServiceYouTube);
  Call("readyAfterInitialization");
  parts.yt->outcome = {"CAT_DWNLD_COMPLETE", "NO_ERROR"};
  Tick();
  host->Take();
  parts.yt->failStartWith = "kQVSSErrorNetworkError";
  EXPECT_EQ(Call("startYtLogin", {"dana", "pw", true}), Failure("kQVSSErrorNetworkError"));
  EXPECT_EQ(State(), 2);
  Tick();
  EXPECT_TRUE(host->Take().empty());
}

TEST_F(SocialShareTest, CategoryDownloadFailureAndCancelledUpload) {
  Open(kQVSSServiceYouTube);
  Call("readyAfterInitialization");
  host->Take();
  parts.yt->outcome = {"INIT_COMPLETE", "NETWORK_ERROR"};
  Tick();
  EXPECT_EQ(State(), 0);
  // The Java error name becomes its message key through the publishers' table.
  const std::string key = QVSSCommonJNI::MapJavaErrorCode("NETWORK_ERROR").GetUTF8String();
  EXPECT_EQ(host->Take(), std::vector<std::string>{Message("OnCategoryDownloadFailure",
                                                           Text(TextOf(key.c_str())))});
  EXPECT_EQ(Call("cancelPendingOperation"), Failure("kQVSSErrorInvaidState"))
      << "YouTube cancels only an upload";
}

TEST_F(SocialShareTest, VimeoAuthorisesUploadsAndHandsTheTokensBack) {
  hd = true;
  Open(kQVSSServiceVimeo);
  EXPECT_EQ(parts.vimeo->token, "stored-token");
  ASSERT_EQ(Call("readyAfterInitialization"), kSuccess);
  EXPECT_EQ(parts.vimeo->calls, std::vector<std::string>{"Authorize"});
  std::vector<std::string> sent = host->Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], Message("initializeUI", "<arguments><number>1</number></arguments>"));
  EXPECT_EQ(State(), 0);

  parts.vimeo->callback->OnAuthorizationNeeded("https://vimeo.example/oauth?a=1&b=2");
  EXPECT_EQ(share->GetOAuthToken(), "");
  EXPECT_EQ(share->GetOAuthSecret(), "");
  EXPECT_EQ(Call("onVimeoAuthorized", {"pin77"}), kSuccess);
  parts.vimeo->callback->OnAuthorized("Dana", "new-token", "new-secret");
  EXPECT_EQ(share->GetOAuthToken(), "new-token");
  EXPECT_EQ(share->GetOAuthSecret(), "new-secret");

  EXPECT_EQ(Call("StartUpload", {"My talk", "About it", "a;b", false, "Music"}), kSuccess);
  parts.vimeo->callback->OnUploadProgress(55);
  parts.vimeo->callback->OnUploadFinished("https://vimeo.example/42", "My talk");
  EXPECT_EQ(State(), 6);
  EXPECT_EQ(host->Take(),
            (std::vector<std::string>{
                Message("OnLoginFailed", Text("https://vimeo.example/oauth?a=1&amp;b=2")),
                Message("OnLoginSucceded",
                        "<arguments><string>Dana</string><string>talk</string></arguments>"),
                Progress(55),
                Message("OnUploadSuccess", "<arguments><string>https://vimeo.example/42</string>"
                                           "<string>My talk</string></arguments>")}));
  EXPECT_EQ(parts.vimeo->calls, (std::vector<std::string>{"Authorize", "SetVerifier(pin77)",
                                                         "Upload(My talk,About it,0,2)"}));
  EXPECT_TRUE(host->stored.empty());
  EXPECT_EQ(Call("readyAfterInitialization"), Failure("kQVSSErrorInvaidState"));
}

TEST_F(SocialShareTest, ShareMailCarriesTheTitleAndTheAddressOrFailsWithItsText) {
  Open(kQVSSServiceVimeo);
  const auto args = qvtest::InstallLauncherRecorder("xdg-email", TempDir());
  Call("StartUpload", {"My talk", "", "", false, ""});
  parts.vimeo->callback->OnUploadFinished("https://vimeo.example/42", "My talk");
  ASSERT_EQ(Call("LaunchEmailClient"), kSuccess);
  EXPECT_EQ(qvtest::RecordedLauncherArguments(args),
            (std::vector<std::string>{"--subject", "Sharing: My talk", "--body",
                                      "Hello ! ", "\rI would like to share the following with you:",
                                      "\r https://vimeo.example/42", "\r ", "\rThank You!"}))
      << "the body's line feeds split the recorder's lines";

  // A mail program that cannot start.
  qvtest::WriteFileBytes(TempDir() / "broken-mail", "#!/nonexistent/interpreter\n");
  chmod((TempDir() / "broken-mail").c_str(), 0755);
  QVWin32SetLauncherForTesting("xdg-email", (TempDir() / "broken-mail").string());
  EXPECT_EQ(Call("LaunchEmailClient"), Failure("kQVSSErrorMail"));

  // No mail program at all.
  QVWin32SetLauncherForTesting("xdg-email", (TempDir() / "missing").string());
  qvtest::AssertRecorder asserts;
  EXPECT_EQ(Call("LaunchEmailClient"), "<string>Internal error.</string>");
  EXPECT_TRUE(asserts.Saw("QVSendMail::GetSendMailHandler() == NULL"));
}

TEST_F(SocialShareTest, WithoutJavaInitFailsAndTheReceiverIsAskedForFirst) {
  parts.noJava = true;
  host = std::make_unique<TestHost>(dictionary);
  share = std::make_unique<QVSocialShare>("Orvane Dolvera", "9.0.0.130", dictionary, host.get(),
                                          exceptions, QVFile("/v/talk.mp4"), &service, "", "", &hd);
  {
    qvtest::AssertRecorder asserts;
    QV_EXPECT_KEY(share->GetEICallable(), "kQVErrorInternal");
    EXPECT_TRUE(asserts.Saw("! m_pEICallable"));
  }
  QV_EXPECT_KEY(share->Init(), "kQVSSErrorInsufficientHeap");
  EXPECT_EQ(share->GetSWFName(), "SocialUpload");
  EXPECT_EQ(share->GetDialogRect().right, 435);
  EXPECT_EQ(share->GetDialogRect().bottom, 431);
}

TEST_F(SocialShareTest, DestroyingTheLogicStopsItsPollTimer) {
  Open(kQVSSServiceYouTube);
  Call("readyAfterInitialization");
  host->Take();
  share.reset();
  Tick();
  Tick();
  EXPECT_TRUE(host->Take().empty());

  qvtest::AssertRecorder asserts;
  QVSocialShare::Timer(1, nullptr);
  EXPECT_TRUE(asserts.Saw("QVSocialShare::Timer userdata is NULL"));
}

}  // namespace
