// The share dialog's vocabulary: its keys in their fixed order, the texts it must carry
// exactly, and the two ways of registering it (defaults, or the texts now in force).
#include "QVSocialShareStrings.h"

#include "TestHome.h"

#include "IQVStringDictionary.h"
#include "QVStringDictionary.h"
#include "QVStringResourceXML.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Every key, in the order the dialog gets them.
const char kKeysInOrder[] =
    "kYtReadTermsMsg kSSError kTwitterAuthorizationMsg kFacebookAuthorizationMsg "
    "kFacebookLoginMsg kTwitterLoginMsg kVimeoLoginMsg kSSBackBtnTxt kTwitterEnterPinMsg "
    "kTwitterSetPinBtnTxt kSSCloseBtnTxt kSSWebUpdateSuccessMsg kSSWebTwUpdateViewMsg "
    "kSSWebFbUpdateViewMsg kSSEmailFriendsTip kSSEmailFriendsTxt kSSUpdateProgressTxt "
    "kYtUploadTitle kVimeoUploadTitle kYtLoginText kVimeoLoginText kVimeoLoggingIn "
    "kVimeoLoggingOut kYtPostSuccessGreetTxt kSSSuccessTxt kYtForgotPasswordLnkTxt "
    "kYtNewUserLnkTxt kYtLogInBtnTxt kYtCancelBtnTxt kYtCloseBtnTxt kYtRememberChkTxt "
    "kYtOrvanePrivacyPolicyPreText kYtOrvanePrivacyPolicy kYtRememberedUserTxt "
    "kYtRememberedPassTxt kYtPasswordLblTxt kYtUsernameLblTxt kYtPublishMediaLblTxt "
    "kYtPublishAssemblonLblTxt kYtPublishGlintLblTxt kSSHelpLnkTxt kYtUploadBtnTxt kYtTermsLblTxt "
    "kYtTermsCapLblTxt kYtTermsChkTxt kYtPrivacyPrivateRadioTxt kYtPrivacyPublicRadioTxt "
    "kVimeoPrivacyPrivateRadioTxt kVimeoPrivacyPublicRadioTxt kYtPrivacyLblTxt kYtCategoryLblTxt "
    "kYtTagLblTxt kYtDescLblTxt kYtTitleLblTxt kYtDefaultUserTxt kYtDefaultTitleTxt "
    "kYtUploadPathLblTxt kSSTwitterLblTxt kSSFacebookLblTxt kYtContinueBtnTxt kSSTwitterUsername "
    "kSSFacebookUsername kYtUploadSuccessTxt kYtSharenowBtnTxt kYtCopyLnkBtnTxt kYtViewBtnTxt "
    "kVimeoViewBtnTxt kYtUploadSuccessGreetTxt kYtTermsTxt kYtTermsOfUseLblTxt kYtCopyrightTipTxt "
    "kYtOkBtnTxt kYtFetchCategoryProgressTxt kYtLoginProgressTxt kYtUploadProgressTxt "
    "kVimeoUploadProgressTxt kYtPercentCompletedProgressTxt kYtUploadFailedAlertTxt kYtErrorTxt "
    "kYtUsernameunspecifiedErrorTxt kYtPasswordunspecifiedErrorTxt kYtTitleunspecifiedErrorTxt "
    "kYtBrowseBtnTxt kYtUploadSuccessInfoTxt kVimeoUploadSuccessInfoTxt kYtShareLinkTxt "
    "kYtIncorrectUserPassTxt kYtLoginPanelCloseError kSSContinueBtnTxt kSSSelectToPost "
    "kQVSSErrorTwWrongAccessPin kQVSSErrorLogin kQVSSErrorCategoryDownloadURL "
    "kQVSSErrorCategoryDownload kQVSSErrorCategoryDownloadParse kQVSSErrorUpload "
    "kQVSSErrorUploadURL kQVSSErrorUploadResponse kQVSSErrorInvaidState kQVSSErrorClientName "
    "kQVSSErrorClientVersion kQVSSErrorFileFormat kQVSSErrorNoFile kQVSSErrorCannotCancel "
    "kQVSSErrorNetworkError kQVSSErrorYoutubeError kQVSSErrorTwPIN kQVSSErrorInsufficientHeap "
    "kQVSSErrorTitleEmpty kQVSSErrorUsernameEmpty kQVSSErrorPasswordEmpty "
    "kQVSSErrorUnableToLaunchURL kQVSSErrorMail kQVSSTwStatusUpdateError kQVSSFbNoPermissionError "
    "kQVSSFbNoAuthError kQVSSFbStatusUpdateError kQVSSErrorVimeoInsufficientQuota "
    "kQVSSErrorVimeoInsufficientHDQuota kQVSSErrorVimeoUploadFailed kQVSSEmailBodyStart "
    "kQVSSEmailBodyEnd kQVSSEmailSubject kYtYes kYtNo kYtUsernameLogoutTxt";

// Texts fixed to the character, chosen for their traps: line feeds and carriage returns
// ("\n", "\r"), a trailing space, a space before a question mark, a missing space.
const QVSocialShareString kFixedTexts[] = {
    {"kQVSSEmailSubject", "Sharing: "},
    {"kYtUsernameunspecifiedErrorTxt", "Username field is empty. Specify the username and retry. "},
    {"kQVSSErrorUploadResponse", "Application encountered an internal error (Error in upload response from the server). Check your network connection or firewall settings, and retry.\n\nIf the problem persists, please report on product support forums or contact the support team."},
    {"kYtIncorrectUserPassTxt", "Login to YouTube failed. Specify the correct username and password \n and try again."},
    {"kQVSSEmailBodyEnd", "\n\r \n\rThank You!"},
    {"kYtLoginPanelCloseError", "Are you sure you want to close ?"},
    {"kQVSSErrorInsufficientHeap", "Failure due to insufficient memory.\nTo troubleshoot this issue, add the environment variable, JAVA_TOOL_OPTIONS with the value -Xmx256M. Restart Orvane Dolvera Reelmaker and try again."},
    {"kYtDefaultUserTxt", "..."},
    {"kQVSSErrorLogin", "Login failed. Specify the correct username and password, and try again."},
    {"kYtRememberedPassTxt", "dobmint847"},
    {"kYtLogInBtnTxt", "Log in"},
    {"kYtCategoryLblTxt", "Category:"},
    {"kVimeoViewBtnTxt", "View on Vimeo"},
};

std::vector<std::string> Words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    words.push_back(word);
  }
  return words;
}

class SocialShareStringsTest : public qvtest::TestHome {
 protected:
  static IQVStringDictionary& Dictionary() { return *QVStringDictionary::GetStringDictionary(); }
  static std::string Text(const std::string& key) {
    return Dictionary().GetKeyValue(key.c_str()).GetUTF8String();
  }
};

TEST_F(SocialShareStringsTest, RegistersEveryKeyInOrderWithTheFixedTextsAndAPhraseForTheRest) {
  const std::vector<std::string> keys = Words(kKeysInOrder);
  ASSERT_EQ(keys.size(), 126u);
  size_t count = 0;
  const QVSocialShareString* table = QVSocialShareStringTable(&count);
  ASSERT_EQ(count, keys.size());
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(table[i].key, keys[i]) << i;
  }

  RegisterSocialShareStrings(Dictionary(), nullptr);
  for (const QVSocialShareString& fixed : kFixedTexts) {
    EXPECT_EQ(Text(fixed.key), fixed.text) << fixed.key;
  }
  for (const std::string& key : keys) {
    EXPECT_FALSE(Text(key).empty()) << key;
  }
  EXPECT_EQ(Text("kQVSSEmailBodyStart"),
            "Hello ! \n\rI would like to share the following with you:\n\r ");
}

TEST_F(SocialShareStringsTest, ALanguagePacksTextIsKeptAndIsTheOneTheBuilderRecords) {
  Dictionary().RegisterKeyValue("kQVSSEmailSubject", "Partage : ");
  RegisterSocialShareStrings(Dictionary(), nullptr);
  EXPECT_EQ(Text("kQVSSEmailSubject"), "Partage : ") << "registration keeps a text already there";
  EXPECT_EQ(Text("kQVSSErrorMail"), "Unable to launch the email application.");

  Dictionary().RegisterKeyValue("kSSError", "Fehler");
  QVStringResourceXML builder(Dictionary());
  RegisterSocialShareStrings(Dictionary(), &builder);
  EXPECT_EQ(builder.GetItemCount(), 126u);
  const std::string xml = builder.GetResourceXMLString().GetUTF8String();
  EXPECT_EQ(xml.rfind("<resources><string key=\"kYtReadTermsMsg\">Please read the terms", 0), 0u)
      << xml.substr(0, 80);
  EXPECT_NE(xml.find("<string key=\"kSSError\">Fehler</string>"), std::string::npos);
  EXPECT_NE(xml.find("<string key=\"kQVSSEmailSubject\">Partage : </string>"), std::string::npos);
  EXPECT_NE(xml.find("<string key=\"kYtUsernameLogoutTxt\">(Not you?)</string></resources>"),
            std::string::npos);
}

}  // namespace
