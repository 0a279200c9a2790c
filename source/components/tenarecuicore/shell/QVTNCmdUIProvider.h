// The headless modes' UI provider: parses each outgoing invoke message and hands it to the
// console front end, gives the front end a formatter that calls straight into the core's
// receiver, and ticks the front end once a second.
#pragma once

#include "IQVTNBaseUIProvider.h"
#include "IQVTNCmdUIBase.h"
#include "TenarecUICoreExport.h"

#include "QVStateMachine.h"

#include <cstdint>
#include <memory>

class TENARECUICORE_EXPORT QVTNCmdUIProvider : public IQVTNBaseUIProvider,
                                               public IQVTNCmdUICore {
 public:
  static constexpr uint32_t kUserActionTimerMS = 1000;

  explicit QVTNCmdUIProvider(IQVTNCmdUIBase& console);
  // Stops the front end's timer, then deletes the core caller.
  ~QVTNCmdUIProvider() override;
  QVTNCmdUIProvider(const QVTNCmdUIProvider&) = delete;
  QVTNCmdUIProvider& operator=(const QVTNCmdUIProvider&) = delete;

  // Refused ("kQVErrorInternal") before OnInitialized; the reply is always "".
  QVString OnCallUI(const QVString& invokeText) override;
  void OnDestroyUI() override;
  // Keeps the communicator and the receiver and starts the front end's timer; the window
  // and the logging flag are not used.
  void OnInitalizeUI(HWND window, bool logging, QVTNDOMHostObjectCommunicator& communicator,
                     IQVExtInterfaceCallable& receiver) override;
  // Makes the core caller over the context and the receiver, then tells the front end.
  void OnInitialized(IQVTNContext& context) override;
  void OnContextChange(IQVTNContext& context) override;

  IQVTNContext& GetContext() override;
  QVTNEIFormatter& GetCoreCaller() override;

 private:
  static void TimerTick(uint64_t timerID, void* userData);

  QVStateMachine m_state{0};
  QVTNDOMHostObjectCommunicator* m_communicator = nullptr;
  IQVExtInterfaceCallable* m_receiver = nullptr;
  IQVTNContext* m_context = nullptr;
  std::unique_ptr<QVTNEIFormatter> m_coreCaller;
  IQVTNCmdUIBase* m_console;

  // The front end's timer; written by the timer service when the timer is made.
  static uint64_t m_userActionTimer;
};
