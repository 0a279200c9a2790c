/*
 * Passes each operation on to the QVSocialShare behind m_share, which is used unchecked and must
 * outlive this object. Most calls reach a method of the same name there. Closing and resizing go
 * directly to the host's support, and the Vimeo calls directly to the uploader.
 */
#include "QVSocialShareUIInterfaceImpl.h"

#include "IQVSocialShareCallerSupport.h"
#include "QVSocialShare.h"
#include "QVSocialShareParts.h"

void QVSocialShareUIInterfaceImpl::ReadyAfterInitialization() {
  m_share->ReadyAfterInitialization();
}
void QVSocialShareUIInterfaceImpl::CancelPendingOperation() { m_share->CancelPendingOperation(); }
void QVSocialShareUIInterfaceImpl::StartYtLogin() { m_share->StartYtLogin(); }
void QVSocialShareUIInterfaceImpl::StartUpload() { m_share->StartUpload(); }
void QVSocialShareUIInterfaceImpl::CloseDialog() { m_share->m_support->CloseDialog(); }
void QVSocialShareUIInterfaceImpl::SetRememberMe(bool rememberMe) {
  // Only stores the flag. The event handler calls this after StartYtLogin, so the login starts
  // with the earlier value.
  m_share->m_userInfo.m_rememberMe = rememberMe;
}
void QVSocialShareUIInterfaceImpl::GetAuthUrl() { m_share->GetAuthUrl(); }
void QVSocialShareUIInterfaceImpl::SetAccessPin(QVString pin) { m_share->SetAccessPin(pin); }
void QVSocialShareUIInterfaceImpl::UpdateStatus(QVString status) {
  m_share->UpdateStatus(status);
}
void QVSocialShareUIInterfaceImpl::LaunchEmailClient() { m_share->LaunchEmailClient(); }
void QVSocialShareUIInterfaceImpl::ResizeWindow(float width, float height) {
  m_share->m_support->ResizeWindow(width, height);
}
void QVSocialShareUIInterfaceImpl::OnVimeoAuthorized(QVString verifier) {
  // The uploader must already exist when this or OnVimeoLogout is called.
  m_share->m_vimeoUploader->SetVerifier(verifier);
}
void QVSocialShareUIInterfaceImpl::OnVimeoLogout() { m_share->m_vimeoUploader->Logout(); }
