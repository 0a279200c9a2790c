/*
 * Links the UI core to a console front end in runs without a window. OnInitalizeUI keeps the
 * receiver and starts the tick timer; OnInitialized then builds the formatter from context and
 * receiver, moves the state from 0 to 1 and passes this object to the front end. Only from then on
 * does OnCallUI accept messages.
 */
#include "QVTNCmdUIProvider.h"

#include "bridge/QVTNEIFormatter.h"

#include "QVGQFunctionArgumentList.h"

#include "QVAssert.h"
#include "QVTNException.h"
#include "QVUITimer.h"

#include <memory>

uint64_t QVTNCmdUIProvider::m_userActionTimer = 0;

QVTNCmdUIProvider::QVTNCmdUIProvider(IQVTNCmdUIBase& console) : m_console(&console) {}

QVTNCmdUIProvider::~QVTNCmdUIProvider() {
  // The UI core has ended the libraries by now; killing a timer of a stopped service is
  // harmless. The core caller goes after the timer.
  QVKillUITimer(m_userActionTimer);
}

void QVTNCmdUIProvider::OnInitalizeUI(HWND, bool, QVTNDOMHostObjectCommunicator& communicator,
                                      IQVExtInterfaceCallable& receiver) {
  if (!m_state.Validate(0)) QVTN_THROW("kQVErrorInternal");
  m_communicator = &communicator;
  m_receiver = &receiver;
  // The state stays 0 until OnInitialized: the front end learns of the core only then.
  QVCreateUITimer(kUserActionTimerMS, &m_userActionTimer, &QVTNCmdUIProvider::TimerTick, this);
}

void QVTNCmdUIProvider::TimerTick(uint64_t timerID, void* userData) {
  if (userData == nullptr) {
    QV_ASSERT_FAILED("QVTNUICore:time userdata is Null");
    return;
  }
  // The callback is static, so the instance arrives through the user data; a tick with another
  // timer's id is ignored.
  if (timerID == m_userActionTimer) {
    static_cast<QVTNCmdUIProvider*>(userData)->m_console->OnTimerTick();
  }
}

void QVTNCmdUIProvider::OnInitialized(IQVTNContext& context) {
  OnContextChange(context);
  if (m_receiver == nullptr) QVTN_THROW("kQVErrorInternal");
  m_coreCaller = std::make_unique<QVTNEIFormatter>(context, *m_receiver);
  // Set before the front end is told, so an OnCallUI raised from inside its handler already passes
  // the state check.
  m_state.Set(1);
  m_console->OnInitialized(*this);
}

void QVTNCmdUIProvider::OnContextChange(IQVTNContext& context) {
  m_context = &context;
  // Null on the first call from OnInitialized, which passes the context to the constructor. Later
  // the same formatter is redirected, so references from GetCoreCaller stay valid.
  if (m_coreCaller != nullptr) {
    m_coreCaller->SetContext(&context);
  }
}

QVString QVTNCmdUIProvider::OnCallUI(const QVString& invokeText) {
  if (!m_state.Validate(1)) QVTN_THROW("kQVErrorInternal");
  QVGQFunctionArgumentList call(invokeText);
  m_console->OnCallUI(call);
  return QVString();
}

void QVTNCmdUIProvider::OnDestroyUI() {
  m_communicator = nullptr;
  m_receiver = nullptr;
  m_state.Set(0);
}

IQVTNContext& QVTNCmdUIProvider::GetContext() {
  if (m_context == nullptr) QVTN_THROW("kQVErrorInternal");
  return *m_context;
}

QVTNEIFormatter& QVTNCmdUIProvider::GetCoreCaller() {
  if (m_coreCaller == nullptr) QVTN_THROW("kQVErrorInternal");
  return *m_coreCaller;
}
