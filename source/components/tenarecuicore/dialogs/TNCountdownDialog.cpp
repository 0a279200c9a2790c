/*
 * Sets up the countdown's dialog and ties the movie's closing call to its loop; the receiver is
 * registered in the constructor, ahead of any DoModal().
 */
#include "TNCountdownDialog.h"

#include "QVTNCountdownDialogExtIntCallable.h"

TNCountdownDialog::TNCountdownDialog(HINSTANCE instance, HWND parent)
    : m_dialog(QVString("TNCountdownDialog\\TNCountdownDialog.swf"), QVString(),
               kTNDialogTypeCountdown, parent, QVIntRect(400, 400, 800, 600), instance, nullptr),
      m_callable(std::make_unique<QVTNCountdownDialogExtIntCallable>(*this)) {
  m_dialog.SetEICallable(m_callable.get());
}

// Defined here because the unique_ptr needs the receiver's full type.
TNCountdownDialog::~TNCountdownDialog() = default;

bool QVTNCountdownDialogExtIntCallable::Call(const QVGQFunctionArgumentList& call, QVString&) {
  if (call.GetFunctionName() != "closeDialog") {
    return false;
  }
  m_dialog.EndModal();
  return true;
}
