// The countdown movie's receiver: "closeDialog" ends the dialog's loop; every other call is
// answered false with the reply left as it was.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVSWFPlayer.h"

class TNCountdownDialog;

class TENARECUICORE_EXPORT QVTNCountdownDialogExtIntCallable : public IQVExtInterfaceCallable {
 public:
  explicit QVTNCountdownDialogExtIntCallable(TNCountdownDialog& dialog) : m_dialog(dialog) {}
  bool Call(const QVGQFunctionArgumentList& call, QVString& reply) override;

 private:
  TNCountdownDialog& m_dialog;
};
