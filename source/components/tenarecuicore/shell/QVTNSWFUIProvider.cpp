/*
 * Runs the main interface movie inside a player window and relays the core's calls to it.
 * OnInitalizeUI creates the player and OpenMainUI prepares it; the state becomes 1 only when every
 * step has succeeded. Calls that need the movie throw in state 0, while the move, seen and
 * show-again calls do nothing or answer false. OnDestroyUI releases the player and returns the
 * state to 0.
 */
#include "QVTNSWFUIProvider.h"

#include "bridge/QVTNDOMHostObjectCommunicator.h"
#include "dialogs/QVSWFPlayerWrapper.h"

#include "QVAssert.h"
#include "QVFile.h"
#include "QVFileUtil.h"
#include "QVTNException.h"

QVTNSWFUIProvider::QVTNSWFUIProvider() = default;

QVTNSWFUIProvider::~QVTNSWFUIProvider() {
  if (m_pSWFPlayerWrapper != nullptr) {
    QV_ASSERT_FAILED("Not destoryed correctly");
  }
}

void QVTNSWFUIProvider::OnInitalizeUI(HWND window, bool logging,
                                      QVTNDOMHostObjectCommunicator& communicator,
                                      IQVExtInterfaceCallable& receiver) {
  if (!m_state.Validate(0)) QVTN_THROW("kQVErrorInternal");
  m_communicator = &communicator;
  m_receiver = &receiver;
  // Created outside the try block: if the constructor throws, the pointer is still null and there
  // is no player to delete.
  m_pSWFPlayerWrapper = new QVSWFPlayerWrapper(QVRect(0, 0, 640, 450), window, 0,
                                               QVSWFPlayerWrapper::kEngine1, logging);
  try {
    OpenMainUI(communicator, receiver);
  } catch (...) {
    // No destroy call follows a start that failed: the player goes now.
    OnDestroyUI();
    throw;
  }
  m_state.Set(1);
}

void QVTNSWFUIProvider::OpenMainUI(QVTNDOMHostObjectCommunicator& communicator,
                                   IQVExtInterfaceCallable& receiver) {
  // Hidden until the UI core shows its window.
  if (m_pSWFPlayerWrapper->Show(0) != kQVErrSuccess) {
    QV_ASSERT_FAILED("! m_pSWFPlayerWrapper->Show(kFalse)");
    QVTN_THROW("kQVErrorInternal");
  }
  m_pSWFPlayerWrapper->CreateAndOpenHostObjectConnection(communicator);
  // For a program at C:\App\Tool.exe this yields C:\App\swf_components\MainUI, whatever the
  // current directory is.
  QVPath component = QVFileUtil::GetCurrentExecutablePath().GetParentQVPath();
  component.Append(kMainUIComponent);
  if (m_pSWFPlayerWrapper->LoadPYXComponent(QVFile(component)) != kQVErrSuccess) {
    QV_ASSERT_FAILED("! LoadPYXComponent");
    QVTN_THROW("kQVErrorInternal");
  }
  if (!m_pSWFPlayerWrapper->RegisterForEICall(&receiver)) {
    QV_ASSERT_FAILED("! RegisterForEICall()");
    QVTN_THROW("kQVErrorInternal");
  }
}

QVString QVTNSWFUIProvider::OnCallUI(const QVString& invokeText) {
  if (!m_state.Validate(1)) QVTN_THROW("kQVErrorInternal");
  return m_pSWFPlayerWrapper->CallGlintscriptFunction(invokeText);
}

HWND QVTNSWFUIProvider::GetGraphicsParentWindow() {
  if (!m_state.Validate(1)) QVTN_THROW("kQVErrorInternal");
  return m_pSWFPlayerWrapper->GetStage();
}

void QVTNSWFUIProvider::OnShowUI() {
  if (!m_state.Validate(1)) QVTN_THROW("kQVErrorInternal");
  m_pSWFPlayerWrapper->Show(1);
}

bool QVTNSWFUIProvider::IsUISeen() {
  // The state is tested first, so the player pointer is not followed before start-up or after the
  // destroy.
  return m_state.Get() == 1 && m_pSWFPlayerWrapper->GetSwfPlayer()->IsMovieSeen();
}

void QVTNSWFUIProvider::OnShowUIAgain() {
  if (m_state.Get() != 1) return;
  m_pSWFPlayerWrapper->GetSwfPlayer()->ShowMovieAgain();
}

void QVTNSWFUIProvider::OnMoveUI(const QVRect& rect) {
  // The core creates its window before it initialises this provider, so a size change may come
  // while there is no player.
  if (m_state.Get() != 1) {
    return;
  }
  m_pSWFPlayerWrapper->Move(rect, 1);
}

void QVTNSWFUIProvider::OnDestroyUI() {
  // Also runs after a failed start, when the state is still 0. The pointer is cleared because the
  // destructor reports a player that is still held.
  delete m_pSWFPlayerWrapper;
  m_pSWFPlayerWrapper = nullptr;
  QVSWFPlayerWrapper::Terminate();
  m_communicator = nullptr;
  m_receiver = nullptr;
  m_state.Set(0);
}
