// The application's entry to sharing the published video: made on the stack by the UI core
// when the interface asks to share, it runs the share dialog modally over the main window
// and afterwards hands back the Vimeo token and secret the dialog ended with.
#pragma once

#include "TenarecUICoreExport.h"

#include "tenareccore/model/records/QVSSUserInfo.h"

#include "QVIntRect.h"
#include "QVString.h"
#include "QVWin32Types.h"

class IQVCustomExceptionHandler;
class QVSocialShare;
class QVTN;
class QVTNSSCallerSupport;
class TNBasicDialog;

class TENARECUICORE_EXPORT QVTNSSCaller {
 public:
  // Every reference is the caller's and must outlive the host.
  QVTNSSCaller(QVTN& controller, IQVCustomExceptionHandler& exceptionHandler,
               const QVSSService& service, const QVString& storedOAuthToken,
               const QVString& storedOAuthSecret);
  // Deletes the support, then the share logic, then the dialog window.
  virtual ~QVTNSSCaller();
  QVTNSSCaller(const QVTNSSCaller&) = delete;
  QVTNSSCaller& operator=(const QVTNSSCaller&) = delete;

  // The share dialog's keys with their English defaults, into the process's dictionary.
  static void RegisterStrings();

  // Runs the dialog centred in `ownerRect` until it closes. Once per host: a second call
  // raises "kQVTNExceptionInvalidState". Failures while building the dialog pass out; what
  // was made is kept for the destructor.
  void DoModal(HWND owner, const QVIntRect& ownerRect);

  // What the share logic ended with; valid from DoModal until the host is destroyed.
  const QVString& GetOAuthToken() const;
  const QVString& GetOAuthSecret() const;

 private:
  friend class QVTNSSCallerSupport;

  void CheckAndCleanup();
  void SendDataToUI();
  void SendYoutubeData();

  QVSocialShare* m_pSocialShare = nullptr;
  TNBasicDialog* m_pDialog = nullptr;
  QVTNSSCallerSupport* m_pSupport = nullptr;
  QVIntRect m_ownerRect{0, 0, 0, 0};
  bool m_used = false;
  // A member rather than a local of DoModal: the Vimeo uploader keeps its address for as
  // long as the share logic lives, which is past DoModal's return.
  bool m_hd = false;
  QVTN& m_controller;
  const QVSSService& m_service;
  IQVCustomExceptionHandler& m_exceptionHandler;
  const QVString& m_storedOAuthToken;
  const QVString& m_storedOAuthSecret;
};
