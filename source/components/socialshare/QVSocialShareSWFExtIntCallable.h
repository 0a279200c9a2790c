// Receives the share dialog's calls: checks each call's members, hands it to the event
// handler and answers the dialog with success or with the message text of what failed.
// Owns nothing; user-interface thread only.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVSWFPlayer.h"

class QVSocialShareUIEventHandler;

class TENARECUICORE_EXPORT QVSocialShareSWFExtIntCallable : public IQVExtInterfaceCallable {
 public:
  explicit QVSocialShareSWFExtIntCallable(QVSocialShareUIEventHandler& handler)
      : m_handler(handler) {}

  // "<string>success</string>" and true; a QVTNException gives its key's message text and
  // false, any other exception the internal-error text and false. A name the dialog does not
  // use runs nothing and is answered as a success.
  bool Call(const QVGQFunctionArgumentList& call, QVString& reply) override;

 private:
  void Dispatch(const QVGQFunctionArgumentList& call);

  QVSocialShareUIEventHandler& m_handler;
};
