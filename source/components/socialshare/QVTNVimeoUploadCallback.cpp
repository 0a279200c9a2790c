/*
 * Passes the uploader's results on to the share object and the dialog's event handler, so that the
 * stored tokens, state and view address agree with what the dialog has been told.
 */
#include "QVTNVimeoUploadCallback.h"

#include "QVSocialShare.h"
#include "QVSocialShareUIEventHandler.h"

#include "QVTNException.h"

void QVTNVimeoUploadCallback::OnAuthorized(const QVString& userName, const QVString& token,
                                           const QVString& secret) {
  m_share->m_eventHandler->SendVimeoLoginSucceeded(userName,
                                                   m_share->m_videoFile.GetBaseFileName());
  m_share->m_oauthToken = token;
  m_share->m_oauthSecret = secret;
}

void QVTNVimeoUploadCallback::OnAuthorizationNeeded(const QVString& address) {
  m_share->m_eventHandler->SendVimeoLoginFailed(address);
  // Both halves are emptied together, so no pair that failed stays behind in the share object.
  m_share->m_oauthToken = QVString();
  m_share->m_oauthSecret = QVString();
}

void QVTNVimeoUploadCallback::OnUploadProgress(int percent) {
  m_share->m_eventHandler->SendUploadProgress(percent);
}

void QVTNVimeoUploadCallback::OnUploadFinished(const QVString& pageAddress, const QVString& title) {
  // State and address are set before the message goes out, so they are already in place for
  // whatever follows from it.
  m_share->m_state.Set(6);
  m_share->m_viewAddress = pageAddress;
  m_share->m_eventHandler->SendUploadSuccess(pageAddress, title);
}

void QVTNVimeoUploadCallback::OnUploadCancelled() {
  m_share->m_eventHandler->SendUploadCancelled();
}

void QVTNVimeoUploadCallback::OnUploadFailed(const QVTNException& exception) {
  m_share->m_eventHandler->SendUploadFailure(exception.GetReason());
}
