/*
 * Runs one share dialog for the application and owns the objects it needs. DoModal builds the
 * share logic, sizes a dialog window from it, connects the two and blocks until the dialog closes.
 * The share logic is kept afterwards so that the token getters can still read from it. For
 * YouTube, the stored account data is also sent to the dialog as a message through m_pSupport.
 */
#include "QVTNSSCaller.h"

#include "QVSocialShare.h"
#include "QVSocialShareStrings.h"
#include "QVTNSSCallerSupport.h"
#include "shell/TenarecUICoreInitTerminate.h"
#include "dialogs/QVSWFPlayerWrapper.h"
#include "dialogs/TNBasicDialog.h"
#include "shell/QVTNUICoreUtils.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/recording/QVTN.h"
#include "tenareccore/model/preferences/QVTNApplicationPreferences.h"
#include "tenareccore/model/records/QVTNRecordingParams.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVAssert.h"
#include "QVGQInvokeText.h"
#include "QVTNException.h"

namespace {

constexpr const char* kAppName = "Orvane Dolvera";
constexpr const char* kDialogTitle = "Share on Social";
// Projects recorded in HD are 1280 pixels wide; the Vimeo upload is marked HD for them.
constexpr unsigned kHDWidth = 1280;

}  // namespace

QVTNSSCaller::QVTNSSCaller(QVTN& controller, IQVCustomExceptionHandler& exceptionHandler,
                           const QVSSService& service, const QVString& storedOAuthToken,
                           const QVString& storedOAuthSecret)
    : m_controller(controller),
      m_service(service),
      m_exceptionHandler(exceptionHandler),
      m_storedOAuthToken(storedOAuthToken),
      m_storedOAuthSecret(storedOAuthSecret) {
  m_pSupport = new QVTNSSCallerSupport(*this);
}

QVTNSSCaller::~QVTNSSCaller() {
  delete m_pSupport;
  delete m_pSocialShare;
  delete m_pDialog;
}

void QVTNSSCaller::RegisterStrings() {
  // The null builder selects registration in the dictionary rather than filling a resource.
  RegisterSocialShareStrings(QVTNUtils::GetStringDictionary(), nullptr);
}

void QVTNSSCaller::DoModal(HWND owner, const QVIntRect& ownerRect) {
  if (m_used) {
    QV_ASSERT_FAILED("dlg already running");
    QVTN_THROW("kQVTNExceptionInvalidState");
  }
  m_ownerRect = ownerRect;
  // If an earlier DoModal threw, m_used is still false and its objects are still held; they are
  // deleted here before new ones replace them.
  CheckAndCleanup();
  const IQVTNContext& context = m_controller.GetContext();
  // An exact match: a width of 1280 sets the flag, 1920 doesn't. It is set before the share logic
  // is built, which receives its address.
  m_hd = context.GetProjectVideoSize().width == kHDWidth;
  // Comes before the window because the dialog's size and SWF name are both read from it.
  m_pSocialShare = new QVSocialShare(
      kAppName, QVTNUtils::GetFourDigitAppVersionNumber(), QVTNUtils::GetStringDictionary(),
      m_pSupport, m_exceptionHandler, context.GetDefaultPublishContentFile(), &m_service,
      m_storedOAuthToken, m_storedOAuthSecret, &m_hd);
  const QVIntRect bounds =
      QVTNUICoreUtils::CenterRect(m_ownerRect, m_pSocialShare->GetDialogRect());
  m_pDialog = new TNBasicDialog(m_pSocialShare->GetSWFName(), kDialogTitle, kTNDialogTypeChild,
                                owner, bounds, GetUICoreModuleInstance(), nullptr);
  m_pSocialShare->Init();
  // Must precede DoModal, which returns only once the dialog has closed; set later, the dialog's
  // calls would have no receiver while it runs.
  m_pDialog->SetEICallable(m_pSocialShare->GetEICallable());
  m_pDialog->DoModal();
  m_used = true;
}

const QVString& QVTNSSCaller::GetOAuthToken() const { return m_pSocialShare->GetOAuthToken(); }

const QVString& QVTNSSCaller::GetOAuthSecret() const { return m_pSocialShare->GetOAuthSecret(); }

// The pointers are nulled because a constructor in DoModal may throw before assigning a new
// object; the destructor would otherwise delete the old one twice.
void QVTNSSCaller::CheckAndCleanup() {
  delete m_pSocialShare;
  m_pSocialShare = nullptr;
  delete m_pDialog;
  m_pDialog = nullptr;
}

void QVTNSSCaller::SendDataToUI() {
  // For the other services this sends nothing.
  if (m_service == kQVSSServiceYouTube) SendYoutubeData();
}

void QVTNSSCaller::SendYoutubeData() {
  // Escaped like every text the dialog gets: a project name or password holding "&", "<" or
  // "</string>" would otherwise break the message or add arguments to it.
  const IQVTNContext& context = m_controller.GetContext();
  const QVTNApplicationPreferences& preferences = context.GetApplicationPreferences();
  // The dialog receives project name, user name, password and remember flag by position, so the
  // order of the appends below matters. With the flag set, the last element holds the word true.
  QVString message = "<invoke name=\"SetYoutubeUploadData\" returntype=\"void\"><arguments><string>";
  message += QVGQEscapeText(context.GetRecordingParams().m_projectName);
  message += "</string><string>";
  message += QVGQEscapeText(preferences.m_ytUserName);
  message += "</string><string>";
  message += QVGQEscapeText(preferences.m_ytPassword);
  message += "</string><Boolean>";
  // The dialog presets its remember-me box from this text.
  message += preferences.m_ytRememberMe ? "true" : "false";
  message += "</Boolean></arguments></invoke>";
  m_pSupport->CallEI(message);
}
