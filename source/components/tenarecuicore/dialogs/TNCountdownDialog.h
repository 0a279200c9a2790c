// The recording-countdown dialog: a layered topmost popup at (400, 400), 400 by 200, that
// plays the countdown movie until the movie calls "closeDialog".
#pragma once

#include "TNBasicDialog.h"
#include "TenarecUICoreExport.h"

#include <memory>

class QVTNCountdownDialogExtIntCallable;

class TENARECUICORE_EXPORT TNCountdownDialog {
 public:
  TNCountdownDialog(HINSTANCE instance, HWND parent);
  virtual ~TNCountdownDialog();
  TNCountdownDialog(const TNCountdownDialog&) = delete;
  TNCountdownDialog& operator=(const TNCountdownDialog&) = delete;

  bool DoModal() { return m_dialog.DoModal(); }
  void EndModal() { m_dialog.EndModal(); }
  TNBasicDialog& GetDialog() { return m_dialog; }

 private:
  TNBasicDialog m_dialog;
  std::unique_ptr<QVTNCountdownDialogExtIntCallable> m_callable;
};
