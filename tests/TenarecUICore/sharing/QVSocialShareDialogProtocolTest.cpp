// The share dialog's conversation: each call of the dialog reaches its operation with its
// members, wrong member counts and failures are answered as the dialog expects, tags are
// parsed, and every message to the dialog is exact and carries any text unchanged.
#include "IQVSocialShareCallerSupport.h"
#include "IQVSocialShareYtUIInterface.h"
#include "QVSSYtShareData.h"
#include "QVSocialShareSWFExtIntCallable.h"
#include "QVSocialShareUIEventHandler.h"

#include "AssertRecorder.h"
#include "NamedCases.h"

#include "QVGQFunctionArgumentList.h"
#include "QVGQInvokeText.h"
#include "QVTNException.h"
#include "QVVariant.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The host: records the messages and what the dialog asked of it; an error key's text is
// "text of <key>".
class RecordingSupport : public IQVSocialShareCallerSupport {
 public:
  QVString CallEI(const QVString& xml) override {
    messages.push_back(xml.GetUTF8String());
    return "<string>ok</string>";
  }
  void CloseDialog() override { log.push_back("host.CloseDialog"); }
  void SendDataToUI() override { log.push_back("host.SendDataToUI"); }
  void StoreYtLogin(const QVSSYtShareData&) override { log.push_back("host.StoreYtLogin"); }
  void OpenHelp(int helpId) override { log.push_back("host.OpenHelp(" + std::to_string(helpId) + ")"); }
  void ResizeWindow(float, float) override { log.push_back("host.ResizeWindow"); }
  QVString GetErrorText(QVString key) override { return "text of " + key.GetUTF8String(); }

  std::vector<std::string> messages;
  std::vector<std::string> log;
};

// The logic: records each operation with its values, and what the login data held when the
// login started; `inside` runs within every operation.
class RecordingLogic : public IQVSocialShareYtUIInterface {
 public:
  explicit RecordingLogic(std::vector<std::string>& log, QVSSUserInfo& user)
      : m_log(log), m_user(user) {}
  void ReadyAfterInitialization() override { Note("ReadyAfterInitialization"); }
  void CancelPendingOperation() override { Note("CancelPendingOperation"); }
  void StartYtLogin() override {
    Note("StartYtLogin(" + m_user.m_userName.GetUTF8String() + "," +
         m_user.m_password.GetUTF8String() + "," + (m_user.m_rememberMe ? "1" : "0") + ")");
  }
  void StartUpload() override { Note("StartUpload"); }
  void CloseDialog() override { Note("CloseDialog"); }
  void SetRememberMe(bool rememberMe) override {
    Note(std::string("SetRememberMe(") + (rememberMe ? "1" : "0") + ")");
  }
  void GetAuthUrl() override { Note("GetAuthUrl"); }
  void SetAccessPin(QVString pin) override { Note("SetAccessPin(" + pin.GetUTF8String() + ")"); }
  void UpdateStatus(QVString status) override {
    Note("UpdateStatus(" + status.GetUTF8String() + ")");
  }
  void LaunchEmailClient() override { Note("LaunchEmailClient"); }
  void ResizeWindow(float width, float height) override {
    Note("ResizeWindow(" + std::to_string(width) + "," + std::to_string(height) + ")");
  }
  void OnVimeoAuthorized(QVString verifier) override {
    Note("OnVimeoAuthorized(" + verifier.GetUTF8String() + ")");
  }
  void OnVimeoLogout() override { Note("OnVimeoLogout"); }

  std::function<void()> inside;

 private:
  void Note(const std::string& line) {
    m_log.push_back(line);
    if (inside) {
      inside();
    }
  }
  std::vector<std::string>& m_log;
  QVSSUserInfo& m_user;
};

// The call as the dialog makes it: its values as one array with members "0", "1", ...
QVGQFunctionArgumentList DialogCall(const char* name, const std::vector<QVVariant>& members) {
  if (members.empty()) {
    return QVGQFunctionArgumentList(QVGQWriteInvoke(name, {}));
  }
  QVVariant::AssocArray array;
  for (size_t i = 0; i < members.size(); ++i) {
    array[QVString(std::to_string(i))] = members[i];
  }
  return QVGQFunctionArgumentList(QVGQWriteInvoke(name, {QVVariant(std::move(array))}));
}

class DialogProtocolTest : public ::testing::Test {
 protected:
  bool Call(const char* name, const std::vector<QVVariant>& members = {}) {
    reply.clear();
    QVString text;
    const bool result = receiver.Call(DialogCall(name, members), text);
    reply = text.GetUTF8String();
    return result;
  }

  RecordingSupport support;
  QVSSYtUploadInfo upload;
  QVSSUserInfo user;
  RecordingLogic logic{support.log, user};
  QVSocialShareUIEventHandler handler{support, support, logic, upload, user};
  QVSocialShareSWFExtIntCallable receiver{handler};
  std::string reply;
};

struct DialogCallCase {
  const char* name;
  const char* call;
  std::vector<QVVariant> members;
  std::vector<std::string> reached;
};
QV_PRINT_CASE_NAME(DialogCallCase)

const DialogCallCase kDialogCallCases[] = {
    {"ready", "readyAfterInitialization", {}, {"ReadyAfterInitialization"}},
    {"ready_ignores_a_value", "readyAfterInitialization", {QVVariant(5)}, {"ReadyAfterInitialization"}},
    {"login_then_remember_me",
     "startYtLogin",
     {QVVariant("dana"), QVVariant("pw"), QVVariant(false)},
     {"StartYtLogin(dana,pw,1)", "SetRememberMe(0)"}},
    {"cancel", "cancelPendingOperation", {}, {"CancelPendingOperation"}},
    {"close", "closeDialog", {}, {"CloseDialog"}},
    {"auth_url", "GetAuthUrl", {}, {"GetAuthUrl"}},
    {"access_pin", "SetAccessPin", {QVVariant("0042")}, {"SetAccessPin(0042)"}},
    {"status", "UpdateStatus", {QVVariant("New video")}, {"UpdateStatus(New video)"}},
    {"mail", "LaunchEmailClient", {}, {"LaunchEmailClient"}},
    {"help_id_truncated", "OpenHelpDoc", {QVVariant(1153.9)}, {"host.OpenHelp(1153)"}},
    {"help_id_out_of_range_held", "OpenHelpDoc", {QVVariant(1e12)}, {"host.OpenHelp(2147483647)"}},
    {"resize_as_floats",
     "ResizeWindow",
     {QVVariant(435.5), QVVariant(431.25)},
     {"ResizeWindow(435.500000,431.250000)"}},
    {"vimeo_verifier", "onVimeoAuthorized", {QVVariant("v3r")}, {"OnVimeoAuthorized(v3r)"}},
    {"vimeo_logout", "onVimeoLogout", {}, {"OnVimeoLogout"}},
    {"unknown_name_runs_nothing", "shareOnFacebook", {QVVariant(1)}, {}},
    {"names_keep_their_case", "startupload", {}, {}},
};

class DialogCallTest : public DialogProtocolTest,
                       public ::testing::WithParamInterface<DialogCallCase> {};

TEST_P(DialogCallTest, ReachesItsOperationAndIsAnsweredSuccess) {
  const DialogCallCase& row = GetParam();
  qvtest::AssertRecorder asserts;
  EXPECT_TRUE(Call(row.call, row.members));
  EXPECT_EQ(reply, "<string>success</string>");
  EXPECT_EQ(support.log, row.reached);
  EXPECT_TRUE(support.messages.empty());
  EXPECT_EQ(asserts.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogCallTest, ::testing::ValuesIn(kDialogCallCases),
                         qvtest::CaseName());

struct MemberCountCase {
  const char* name;
  const char* call;
  std::vector<QVVariant> members;
};
QV_PRINT_CASE_NAME(MemberCountCase)

const MemberCountCase kMemberCountCases[] = {
    {"login_with_two", "startYtLogin", {QVVariant("dana"), QVVariant("pw")}},
    {"login_with_four", "startYtLogin", {QVVariant("dana"), QVVariant("pw"), QVVariant(true), QVVariant(1)}},
    {"upload_with_none", "StartUpload", {}},
    {"pin_with_two", "SetAccessPin", {QVVariant("1"), QVVariant("2")}},
    {"help_with_none", "OpenHelpDoc", {}},
    {"resize_with_one", "ResizeWindow", {QVVariant(400)}},
};

class MemberCountTest : public DialogProtocolTest,
                        public ::testing::WithParamInterface<MemberCountCase> {};

TEST_P(MemberCountTest, AnotherCountIsAnInternalErrorBeforeAnythingIsWritten) {
  const MemberCountCase& row = GetParam();
  qvtest::AssertRecorder asserts;
  EXPECT_FALSE(Call(row.call, row.members));
  EXPECT_EQ(reply, "<string>text of kQVErrorInternal</string>");
  EXPECT_TRUE(asserts.Saw("few arguments provided"));
  EXPECT_TRUE(support.log.empty());
  EXPECT_EQ(user.m_userName, "");
  EXPECT_EQ(upload.m_category, "Education");
}

INSTANTIATE_TEST_SUITE_P(Cases, MemberCountTest, ::testing::ValuesIn(kMemberCountCases),
                         qvtest::CaseName());

TEST_F(DialogProtocolTest, StartUploadFillsTheUploadInfoAndThenStartsTheUpload) {
  upload.m_videoPath = "/v/talk.mp4";
  logic.inside = [this] {
    EXPECT_EQ(upload.m_title, "T");
    EXPECT_EQ(upload.m_description, "D");
    EXPECT_EQ(upload.m_tags, std::vector<QVString>{"x"});
    EXPECT_TRUE(upload.m_private);
    EXPECT_EQ(upload.m_category, "Music");
  };
  EXPECT_TRUE(Call("StartUpload", {QVVariant("T"), QVVariant("D"), QVVariant("x"), QVVariant(true),
                                   QVVariant("Music")}));
  EXPECT_EQ(support.log, std::vector<std::string>{"StartUpload"});
  EXPECT_EQ(upload.m_videoPath, "/v/talk.mp4");
  EXPECT_EQ(upload.m_fixedInteger, 1000);
}

TEST_F(DialogProtocolTest, AFailureIsAnsweredWithItsTextAndFalse) {
  logic.inside = [] { QVTN_THROW("kQVSSErrorInvaidState"); };
  {
    qvtest::AssertRecorder asserts;
    EXPECT_FALSE(Call("GetAuthUrl"));
    EXPECT_EQ(reply, "<string>text of kQVSSErrorInvaidState</string>");
    EXPECT_EQ(asserts.Count(), 0u);
  }
  logic.inside = [] { throw std::runtime_error("bad"); };
  {
    qvtest::AssertRecorder asserts;
    EXPECT_FALSE(Call("UpdateStatus", {QVVariant("hi")}));
    EXPECT_EQ(reply, "<string>text of kQVErrorInternal</string>");
    EXPECT_TRUE(asserts.Saw("EICallFunction:(...)"));
  }
  // The login data was written before the login failed; the flag never was.
  logic.inside = [] { QVTN_THROW("kQVSSErrorLogin"); };
  user.m_rememberMe = true;
  EXPECT_FALSE(Call("startYtLogin", {QVVariant("dana"), QVVariant("pw"), QVVariant(false)}));
  EXPECT_EQ(user.m_userName, "dana");
  EXPECT_TRUE(user.m_rememberMe);
}

struct TagCase {
  const char* name;
  const char16_t* text;
  std::vector<QVString> tags;
};
QV_PRINT_CASE_NAME(TagCase)

const TagCase kTagCases[] = {
    {"separators_and_spaces", u"a, b;;c ,", {"a", "b", "c"}},
    {"empty_text", u"", {}},
    {"lone_colon", u":", {}},
    {"only_spaces", u"   ", {}},
    {"colon_with_spaces_is_dropped", u" : ;x", {"x"}},
    {"brackets_and_quotes_removed", u"<a>, \"b\"", {"a", "b"}},
    {"only_brackets_give_an_empty_tag", u"<>", {""}},
    {"tabs_are_not_spaces", u"\ta b\t", {"\ta b\t"}},
    {"inner_spaces_kept", u"  two words  ;three", {"two words", "three"}},
    {"last_segment_without_separator", u"x;y", {"x", "y"}},
};

class TagTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(TagTest, TagTextBecomesTheTagList) {
  EXPECT_EQ(QVSocialShareUIEventHandler::ParseTags(QVString(GetParam().text)), GetParam().tags);
}

INSTANTIATE_TEST_SUITE_P(Cases, TagTest, ::testing::ValuesIn(kTagCases), qvtest::CaseName());

struct MessageCase {
  const char* name;
  std::function<void(QVSocialShareUIEventHandler&)> send;
  const char* expected;  // "" when nothing is sent
};
QV_PRINT_CASE_NAME(MessageCase)

const MessageCase kMessageCases[] = {
    {"progress_minus_one", [](auto& h) { h.SendUploadProgress(-1); },
     R"(<invoke name="OnUploadProgress" returntype="void"><arguments><number>-1</number></arguments></invoke>)"},
    {"categories_joined", [](auto& h) { h.SendCategoryDownloadSuccess({"Education", "Music"}); },
     R"(<invoke name="OnCategoryDownloadSuccess" returntype="void"><arguments><string>Education,Music</string></arguments></invoke>)"},
    {"category_with_ampersand_escaped",
     [](auto& h) { h.SendCategoryDownloadSuccess({"Film & Animation"}); },
     R"(<invoke name="OnCategoryDownloadSuccess" returntype="void"><arguments><string>Film &amp; Animation</string></arguments></invoke>)"},
    {"no_categories_nothing_sent", [](auto& h) { h.SendCategoryDownloadSuccess({}); }, ""},
    {"resource", [](auto& h) { h.SendInitializeResource("<resources/>"); },
     R"(<invoke name="InitializeResource" returntype="void"><arguments><string>&lt;resources/&gt;</string></arguments></invoke>)"},
    {"initialize_ui", [](auto& h) { h.SendInitializeUI(1); },
     R"(<invoke name="initializeUI" returntype="void"><arguments><number>1</number></arguments></invoke>)"},
    {"category_failure_text", [](auto& h) { h.SendCategoryDownloadFailure("kQVSSErrorCategoryDownload"); },
     R"(<invoke name="OnCategoryDownloadFailure" returntype="void"><arguments><string>text of kQVSSErrorCategoryDownload</string></arguments></invoke>)"},
    {"login_success_no_arguments", [](auto& h) { h.SendLoginSuccess(); },
     R"(<invoke name="OnLoginSuccess" returntype="void"></invoke>)"},
    {"login_failure_text", [](auto& h) { h.SendLoginFailure("kQVSSErrorLogin"); },
     R"(<invoke name="OnLoginFailure" returntype="void"><arguments><string>text of kQVSSErrorLogin</string></arguments></invoke>)"},
    {"upload_success_two_texts", [](auto& h) { h.SendUploadSuccess("https://v.example/1", ""); },
     R"(<invoke name="OnUploadSuccess" returntype="void"><arguments><string>https://v.example/1</string><string></string></arguments></invoke>)"},
    {"upload_failure_text", [](auto& h) { h.SendUploadFailure("kQVSSErrorUpload"); },
     R"(<invoke name="OnUploadFailure" returntype="void"><arguments><string>text of kQVSSErrorUpload</string></arguments></invoke>)"},
    {"upload_cancelled", [](auto& h) { h.SendUploadCancelled(); },
     R"(<invoke name="OnUploadCancelled" returntype="void"></invoke>)"},
    {"auth_url", [](auto& h) { h.SendGetAuthUrlSuccess("https://t.example/a?x=1&y=2"); },
     R"(<invoke name="GetAuthUrlSuccess" returntype="void"><arguments><string>https://t.example/a?x=1&amp;y=2</string></arguments></invoke>)"},
    {"auth_url_failure", [](auto& h) { h.SendGetAuthUrlFailure("kQVSSErrorNetworkError"); },
     R"(<invoke name="GetAuthUrlFailure" returntype="void"><arguments><string>text of kQVSSErrorNetworkError</string></arguments></invoke>)"},
    {"screen_name_cannot_inject", [](auto& h) { h.SendSetAccessPinSuccess("a</string><string>b"); },
     R"(<invoke name="SetAccessPinSuccess" returntype="void"><arguments><string>a&lt;/string&gt;&lt;string&gt;b</string></arguments></invoke>)"},
    {"pin_failure", [](auto& h) { h.SendSetAccessPinFailure("kQVSSErrorTwWrongAccessPin"); },
     R"(<invoke name="SetAccessPinFailure" returntype="void"><arguments><string>text of kQVSSErrorTwWrongAccessPin</string></arguments></invoke>)"},
    {"status_success_empty_arguments", [](auto& h) { h.SendUpdateStatusSuccess(); },
     R"(<invoke name="UpdateStatusSuccess" returntype="void"><arguments></arguments></invoke>)"},
    {"status_failure", [](auto& h) { h.SendUpdateStatusFailure("kQVSSTwStatusUpdateError"); },
     R"(<invoke name="UpdateStatusFailure" returntype="void"><arguments><string>text of kQVSSTwStatusUpdateError</string></arguments></invoke>)"},
    {"vimeo_login", [](auto& h) { h.SendVimeoLoginSucceeded("Dana", "talk"); },
     R"(<invoke name="OnLoginSucceded" returntype="void"><arguments><string>Dana</string><string>talk</string></arguments></invoke>)"},
    {"vimeo_login_failed_address_not_text", [](auto& h) { h.SendVimeoLoginFailed("https://vimeo.example/oauth?t=\"1\""); },
     R"(<invoke name="OnLoginFailed" returntype="void"><arguments><string>https://vimeo.example/oauth?t=&quot;1&quot;</string></arguments></invoke>)"},
};

class DialogMessageTest : public DialogProtocolTest,
                          public ::testing::WithParamInterface<MessageCase> {};

TEST_P(DialogMessageTest, IsSentExactly) {
  GetParam().send(handler);
  if (GetParam().expected[0] == '\0') {
    EXPECT_TRUE(support.messages.empty());
    return;
  }
  EXPECT_EQ(support.messages, std::vector<std::string>{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogMessageTest, ::testing::ValuesIn(kMessageCases),
                         qvtest::CaseName());

// Whatever a downloaded or typed text holds, the dialog reads back exactly that text and
// nothing more.
TEST_F(DialogProtocolTest, TextsReachTheDialogUnchanged) {
  const QVString texts[] = {"Film & Animation", "a</string><string>b", "x<y>\"z\"", "Ünïcødé ✓"};
  for (const QVString& text : texts) {
    support.messages.clear();
    handler.SendUploadSuccess(text, text);
    ASSERT_EQ(support.messages.size(), 1u);
    const QVGQFunctionArgumentList parsed(support.messages[0]);
    ASSERT_TRUE(parsed.IsValid()) << support.messages[0];
    ASSERT_EQ(parsed.GetNumArguments(), 2);
    for (int i = 0; i < 2; ++i) {
      QVVariant value;
      ASSERT_TRUE(parsed.GetNthArgument(i, value));
      EXPECT_EQ(value.GetString(), text) << support.messages[0];
    }
  }
}

}  // namespace
