/*
 * Lets the share code act on the host's window and application: it forwards each request to the
 * caller object given at construction and reads that object's dialog, controller or owner
 * rectangle at the moment of the call. The operations that reach into the dialog check first that
 * there is one, because the pointer can be null.
 */
#include "QVTNSSCallerSupport.h"

#include "QVSSYtShareData.h"
#include "QVTNSSCaller.h"
#include "shell/QVTNUICoreUtils.h"
#include "dialogs/QVSWFPlayerWrapper.h"
#include "dialogs/TNBasicDialog.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/recording/QVTN.h"
#include "tenareccore/model/utils/QVTNUtils.h"

#include "QVAssert.h"
#include "QVRect.h"
#include "QVTNException.h"

namespace {

constexpr int kHelpIdYoutube = 1153;
constexpr int kHelpIdVimeo = 2017;
constexpr const char* kHelpPageYoutube =
    "/dolvera/using/record-video-presentations.html#publish_to_youtube";
constexpr const char* kHelpPageVimeo =
    "/dolvera/using/record-video-presentations.html#publish_to_vimeo";

// Throws after reporting, so the code behind each null check can use the dialog.
void Internal(const char* condition) {
  QV_ASSERT_FAILED(condition);
  QVTN_THROW("kQVErrorInternal");
}

}  // namespace

QVString QVTNSSCallerSupport::CallEI(const QVString& xml) {
  if (m_caller.m_pDialog == nullptr) Internal("CallEI not expected now");
  return m_caller.m_pDialog->GetSWFPlayer().CallGlintscriptFunction(xml);
}

void QVTNSSCallerSupport::CloseDialog() {
  if (m_caller.m_pDialog == nullptr) Internal("close not expected now");
  m_caller.m_pDialog->EndModal();
}

void QVTNSSCallerSupport::SendDataToUI() { m_caller.SendDataToUI(); }

void QVTNSSCallerSupport::StoreYtLogin(const QVSSYtShareData& data) {
  m_caller.m_controller.ChangeSocialSharePreferences(data.m_userInfo);
}

void QVTNSSCallerSupport::OpenHelp(int helpId) {
  // The base address depends on the context's language; the page constants start with "/" and are
  // appended to it unchanged.
  QVString address =
      QVTNUtils::ConstructHelpBaseURL(m_caller.m_controller.GetContext().GetLanguageID());
  if (helpId == kHelpIdYoutube) {
    address += kHelpPageYoutube;
  } else if (helpId == kHelpIdVimeo) {
    address += kHelpPageVimeo;
  }
  QVTNUICoreUtils::LaunchURL(address);
}

void QVTNSSCallerSupport::ResizeWindow(float width, float height) {
  if (m_caller.m_pDialog == nullptr) Internal("ResizeWindow not expected now");
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  // Window and player get the same whole-number size: 640.9 by 480.5 becomes 640 by 480 for both,
  // with the player placed at the window's corner.
  m_caller.m_pDialog->SetBounds(
      QVTNUICoreUtils::CenterRect(m_caller.m_ownerRect, QVIntRect(0, 0, w, h)));
  m_caller.m_pDialog->GetSWFPlayer().Move(QVRect(0, 0, w, h), 1);
}

QVString QVTNSSCallerSupport::GetErrorText(QVString key) { return QVTNUtils::GetDictErr(key); }
