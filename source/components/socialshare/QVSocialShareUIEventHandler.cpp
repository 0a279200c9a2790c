/*
 * Links the share dialog and the share logic in both directions. Calls from the dialog go on to
 * the logic, or to the host's support for help pages and message texts; login and upload arguments
 * are first stored in the shared m_userInfo and m_uploadInfo, because the logic's start methods
 * take none. In the other direction, the Send methods build an invoke message with DialogMessage
 * and pass it to m_caller. SendText covers messages with a single text, and SendKey adds the
 * lookup from error key to message text.
 */
#include "QVSocialShareUIEventHandler.h"

#include "IQVSocialShareCallerSupport.h"
#include "IQVSocialShareYtUIInterface.h"
#include "QVSSYtShareData.h"

#include "QVGQInvokeText.h"

namespace {

// One message to the dialog: the fixed opening, the argument elements, the closing.
class DialogMessage {
 public:
  // The name goes in unescaped, so it must be a plain literal, as it is throughout this file.
  // Finish returns a reference to the builder's own text, valid only until the end of the full
  // expression when the builder is a temporary.
  explicit DialogMessage(const char* name) {
    m_text += "<invoke name=\"";
    m_text += name;
    m_text += "\" returntype=\"void\">";
  }
  // Kept apart from the constructor because some messages, such as OnLoginSuccess, carry no
  // arguments element at all, while UpdateStatusSuccess carries an empty one.
  DialogMessage& Open() {
    m_text += "<arguments>";
    return *this;
  }
  DialogMessage& String(const QVString& text) {
    m_text += "<string>";
    m_text += QVGQEscapeText(text);
    m_text += "</string>";
    return *this;
  }
  DialogMessage& Number(int value) {
    m_text += "<number>";
    m_text.AppendNumber(value);
    m_text += "</number>";
    return *this;
  }
  DialogMessage& Close() {
    m_text += "</arguments>";
    return *this;
  }
  const QVString& Finish() {
    m_text += "</invoke>";
    return m_text;
  }

 private:
  QVString m_text;
};

bool IsTagSpace(char16_t unit) { return unit == u' '; }

void AppendTag(std::u16string segment, std::vector<QVString>& tags) {
  size_t begin = 0;
  while (begin < segment.size() && IsTagSpace(segment[begin])) {
    ++begin;
  }
  size_t end = segment.size();
  // Stopping at begin keeps an all-space segment in range: for three spaces both indexes are 3,
  // and the substring is empty.
  while (end > begin && IsTagSpace(segment[end - 1])) {
    --end;
  }
  segment = segment.substr(begin, end - begin);
  // Tested after trimming, so a colon with spaces around it is dropped too, while "a:b" is kept
  // whole.
  if (segment.empty() || segment == u":") {
    return;
  }
  // Only the three listed characters go; spaces inside the tag stay, so my "best" clip becomes my
  // best clip.
  std::u16string clean;
  for (char16_t unit : segment) {
    if (unit != u'<' && unit != u'>' && unit != u'"') {
      clean += unit;
    }
  }
  tags.emplace_back(std::move(clean));
}

}  // namespace

QVSocialShareUIEventHandler::QVSocialShareUIEventHandler(IQVEICaller& caller,
                                                         IQVSocialShareCallerSupport& support,
                                                         IQVSocialShareYtUIInterface& logic,
                                                         QVSSYtUploadInfo& uploadInfo,
                                                         QVSSUserInfo& userInfo)
    : m_caller(caller),
      m_support(support),
      m_logic(logic),
      m_uploadInfo(uploadInfo),
      m_userInfo(userInfo) {}

QVSocialShareUIEventHandler::~QVSocialShareUIEventHandler() = default;

void QVSocialShareUIEventHandler::ReadyAfterInitialization() { m_logic.ReadyAfterInitialization(); }

void QVSocialShareUIEventHandler::StartYtLogin(const QVString& userName, const QVString& password,
                                               bool rememberMe) {
  // Both fields must be filled before StartYtLogin, which receives no arguments and so can't be
  // handed the credentials directly.
  m_userInfo.m_userName = userName;
  m_userInfo.m_password = password;
  m_logic.StartYtLogin();
  m_logic.SetRememberMe(rememberMe);
}

void QVSocialShareUIEventHandler::StartUpload(const QVString& title, const QVString& description,
                                              const QVString& tags, bool isPrivate,
                                              const QVString& category) {
  // The five fields are replaced together before StartUpload, so nothing from an earlier attempt
  // remains in them. The tag text is stored already split into a list.
  m_uploadInfo.m_category = category;
  m_uploadInfo.m_description = description;
  m_uploadInfo.m_title = title;
  m_uploadInfo.m_tags = ParseTags(tags);
  m_uploadInfo.m_private = isPrivate;
  m_logic.StartUpload();
}

void QVSocialShareUIEventHandler::CancelPendingOperation() { m_logic.CancelPendingOperation(); }

void QVSocialShareUIEventHandler::CloseDialog() { m_logic.CloseDialog(); }

void QVSocialShareUIEventHandler::GetAuthUrl() { m_logic.GetAuthUrl(); }

void QVSocialShareUIEventHandler::SetAccessPin(const QVString& pin) { m_logic.SetAccessPin(pin); }

void QVSocialShareUIEventHandler::UpdateStatus(const QVString& status) {
  m_logic.UpdateStatus(status);
}

void QVSocialShareUIEventHandler::LaunchEmailClient() { m_logic.LaunchEmailClient(); }

// Goes straight to the host's support; the share logic takes no part in it.
void QVSocialShareUIEventHandler::OpenHelpDoc(int helpId) { m_support.OpenHelp(helpId); }

void QVSocialShareUIEventHandler::ResizeWindow(float width, float height) {
  m_logic.ResizeWindow(width, height);
}

void QVSocialShareUIEventHandler::OnVimeoAuthorized(const QVString& verifier) {
  m_logic.OnVimeoAuthorized(verifier);
}

void QVSocialShareUIEventHandler::OnVimeoLogout() { m_logic.OnVimeoLogout(); }

QVString QVSocialShareUIEventHandler::GetErrorText(const QVString& key) {
  return m_support.GetErrorText(key);
}

// Splits first and leaves trimming and dropping to AppendTag. For "cats, dogs ;:;" the segments
// are "cats", " dogs ", ":" and an empty last one, which gives the tags "cats" and "dogs".
std::vector<QVString> QVSocialShareUIEventHandler::ParseTags(const QVString& text) {
  std::vector<QVString> tags;
  std::u16string segment;
  // Working on single UTF-16 units is enough: both separators are ASCII, and no half of a
  // surrogate pair can equal them.
  for (char16_t unit : text.GetUTF16String()) {
    if (unit == u',' || unit == u';') {
      AppendTag(segment, tags);
      segment.clear();
    } else {
      segment += unit;
    }
  }
  // The last segment has no separator after it, so the loop never hands it over: in "a,b" the loop
  // adds "a" and this call adds "b".
  if (!text.IsEmpty()) {
    AppendTag(segment, tags);
  }
  return tags;
}

void QVSocialShareUIEventHandler::SendText(const char* name, const QVString& text) {
  m_caller.CallEI(DialogMessage(name).Open().String(text).Close().Finish());
}

// Looks up the message text at the moment of sending, so the dialog never sees the key itself
// unless the host returns it as the text.
void QVSocialShareUIEventHandler::SendKey(const char* name, const QVString& key) {
  SendText(name, GetErrorText(key));
}

void QVSocialShareUIEventHandler::SendInitializeResource(const QVString& texts) {
  SendText("InitializeResource", texts);
}

void QVSocialShareUIEventHandler::SendInitializeUI(int vimeo) {
  m_caller.CallEI(DialogMessage("initializeUI").Open().Number(vimeo).Close().Finish());
}

void QVSocialShareUIEventHandler::SendCategoryDownloadSuccess(
    const std::vector<QVString>& categories) {
  if (categories.empty()) {
    return;
  }
  // The dialog gets one string rather than a list: "Music" and "Sports" are sent as
  // "Music,Sports". The comma is written before each item but the first, so none trails.
  QVString joined;
  for (size_t i = 0; i < categories.size(); ++i) {
    if (i) {
      joined += ",";
    }
    joined += categories[i];
  }
  SendText("OnCategoryDownloadSuccess", joined);
}

void QVSocialShareUIEventHandler::SendCategoryDownloadFailure(const QVString& key) {
  SendKey("OnCategoryDownloadFailure", key);
}

void QVSocialShareUIEventHandler::SendLoginSuccess() {
  m_caller.CallEI(DialogMessage("OnLoginSuccess").Finish());
}

void QVSocialShareUIEventHandler::SendLoginFailure(const QVString& key) {
  SendKey("OnLoginFailure", key);
}

void QVSocialShareUIEventHandler::SendUploadProgress(int percent) {
  m_caller.CallEI(DialogMessage("OnUploadProgress").Open().Number(percent).Close().Finish());
}

void QVSocialShareUIEventHandler::SendUploadSuccess(const QVString& address,
                                                    const QVString& secondText) {
  // The two strings are told apart only by position, so their order is part of the message.
  m_caller.CallEI(
      DialogMessage("OnUploadSuccess").Open().String(address).String(secondText).Close().Finish());
}

void QVSocialShareUIEventHandler::SendUploadFailure(const QVString& key) {
  SendKey("OnUploadFailure", key);
}

void QVSocialShareUIEventHandler::SendUploadCancelled() {
  m_caller.CallEI(DialogMessage("OnUploadCancelled").Finish());
}

void QVSocialShareUIEventHandler::SendGetAuthUrlSuccess(const QVString& address) {
  SendText("GetAuthUrlSuccess", address);
}

void QVSocialShareUIEventHandler::SendGetAuthUrlFailure(const QVString& key) {
  SendKey("GetAuthUrlFailure", key);
}

void QVSocialShareUIEventHandler::SendSetAccessPinSuccess(const QVString& screenName) {
  SendText("SetAccessPinSuccess", screenName);
}

void QVSocialShareUIEventHandler::SendSetAccessPinFailure(const QVString& key) {
  SendKey("SetAccessPinFailure", key);
}

void QVSocialShareUIEventHandler::SendUpdateStatusSuccess() {
  // Open followed directly by Close sends an empty arguments element, unlike OnLoginSuccess and
  // OnUploadCancelled, which have none.
  m_caller.CallEI(DialogMessage("UpdateStatusSuccess").Open().Close().Finish());
}

void QVSocialShareUIEventHandler::SendUpdateStatusFailure(const QVString& key) {
  SendKey("UpdateStatusFailure", key);
}

void QVSocialShareUIEventHandler::SendVimeoLoginSucceeded(const QVString& userName,
                                                          const QVString& videoFileName) {
  // The name is sent exactly as spelled here. It and OnLoginFailed differ from the OnLoginSuccess
  // and OnLoginFailure sent by the other login methods, which keeps the two pairs distinct.
  m_caller.CallEI(DialogMessage("OnLoginSucceded")
                      .Open()
                      .String(userName)
                      .String(videoFileName)
                      .Close()
                      .Finish());
}

// Uses SendText rather than SendKey because the address must arrive as it is, without a message
// lookup.
void QVSocialShareUIEventHandler::SendVimeoLoginFailed(const QVString& address) {
  SendText("OnLoginFailed", address);
}
