// The share dialog's side of the share logic: forwards the dialog's calls to the logic,
// writing the dialog's login and upload arguments into the logic's YouTube data first, and
// builds every message the logic sends the dialog. Owns nothing; user-interface thread only.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVString.h"

#include <vector>

class IQVEICaller;
class IQVSocialShareCallerSupport;
class IQVSocialShareYtUIInterface;
struct QVSSUserInfo;
struct QVSSYtUploadInfo;

class TENARECUICORE_EXPORT QVSocialShareUIEventHandler {
 public:
  QVSocialShareUIEventHandler(IQVEICaller& caller, IQVSocialShareCallerSupport& support,
                              IQVSocialShareYtUIInterface& logic, QVSSYtUploadInfo& uploadInfo,
                              QVSSUserInfo& userInfo);
  virtual ~QVSocialShareUIEventHandler();
  QVSocialShareUIEventHandler(const QVSocialShareUIEventHandler&) = delete;
  QVSocialShareUIEventHandler& operator=(const QVSocialShareUIEventHandler&) = delete;

  // The dialog's calls.
  void ReadyAfterInitialization();
  // The name and password are written, the login started, and only then the flag set.
  void StartYtLogin(const QVString& userName, const QVString& password, bool rememberMe);
  void StartUpload(const QVString& title, const QVString& description, const QVString& tags,
                   bool isPrivate, const QVString& category);
  void CancelPendingOperation();
  void CloseDialog();
  void GetAuthUrl();
  void SetAccessPin(const QVString& pin);
  void UpdateStatus(const QVString& status);
  void LaunchEmailClient();
  void OpenHelpDoc(int helpId);
  void ResizeWindow(float width, float height);
  void OnVimeoAuthorized(const QVString& verifier);
  void OnVimeoLogout();

  // The message text of an error key, as the host gives it.
  QVString GetErrorText(const QVString& key);

  // The tag list of a tag text: segments ended by "," or ";", spaces trimmed at both ends;
  // empty segments and a lone ":" are dropped, "<", ">" and '"' removed from the others.
  static std::vector<QVString> ParseTags(const QVString& text);

  // Messages to the dialog; the reply is not used. Texts are XML-escaped, so the dialog
  // reads back exactly the text sent; an error key is sent as its message text.
  void SendInitializeResource(const QVString& texts);
  void SendInitializeUI(int vimeo);
  // Nothing is sent for an empty list.
  void SendCategoryDownloadSuccess(const std::vector<QVString>& categories);
  void SendCategoryDownloadFailure(const QVString& key);
  void SendLoginSuccess();
  void SendLoginFailure(const QVString& key);
  void SendUploadProgress(int percent);
  void SendUploadSuccess(const QVString& address, const QVString& secondText);
  void SendUploadFailure(const QVString& key);
  void SendUploadCancelled();
  void SendGetAuthUrlSuccess(const QVString& address);
  void SendGetAuthUrlFailure(const QVString& key);
  void SendSetAccessPinSuccess(const QVString& screenName);
  void SendSetAccessPinFailure(const QVString& key);
  void SendUpdateStatusSuccess();
  void SendUpdateStatusFailure(const QVString& key);
  void SendVimeoLoginSucceeded(const QVString& userName, const QVString& videoFileName);
  // The authorisation address, not a message text.
  void SendVimeoLoginFailed(const QVString& address);

 private:
  void SendText(const char* name, const QVString& text);
  void SendKey(const char* name, const QVString& key);

  IQVEICaller& m_caller;
  IQVSocialShareCallerSupport& m_support;
  IQVSocialShareYtUIInterface& m_logic;
  QVSSYtUploadInfo& m_uploadInfo;
  QVSSUserInfo& m_userInfo;
};
