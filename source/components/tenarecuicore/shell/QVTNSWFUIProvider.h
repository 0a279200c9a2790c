// The desktop's UI provider: hosts the main interface movie in an animation player over the
// UI window, registers the core's receiver and host objects with that player and passes
// every outgoing invoke message to the movie. User-interface thread only.
#pragma once

#include "IQVTNBaseUIProvider.h"
#include "TenarecUICoreExport.h"

#include "QVStateMachine.h"

class QVSWFPlayerWrapper;

class TENARECUICORE_EXPORT QVTNSWFUIProvider : public IQVTNBaseUIProvider {
 public:
  // The movie, in the "swf_components" folder beside the program.
  static constexpr const char* kMainUIComponent = "swf_components\\MainUI";

  QVTNSWFUIProvider();
  // Reports "Not destoryed correctly" when the player is still held; does not delete it.
  ~QVTNSWFUIProvider() override;
  QVTNSWFUIProvider(const QVTNSWFUIProvider&) = delete;
  QVTNSWFUIProvider& operator=(const QVTNSWFUIProvider&) = delete;

  // The movie's reply to the text, unchanged.
  QVString OnCallUI(const QVString& invokeText) override;
  // Deletes the player and shuts the player engine down; allowed in any state.
  void OnDestroyUI() override;
  // Makes the hidden player, its host objects, loads the movie and registers the receiver;
  // a player failure raises "kQVErrorInternal" after deleting the player (no destroy call
  // follows a failed start).
  void OnInitalizeUI(HWND window, bool logging, QVTNDOMHostObjectCommunicator& communicator,
                     IQVExtInterfaceCallable& receiver) override;
  // The player's stage, so the graphics window sits inside the movie.
  HWND GetGraphicsParentWindow() override;
  void OnShowUI() override;
  // Nothing unless initialised.
  void OnMoveUI(const QVRect& rect) override;
  bool IsUISeen() override;
  void OnShowUIAgain() override;

 private:
  // The steps after the player is made; a failure raises "kQVErrorInternal".
  void OpenMainUI(QVTNDOMHostObjectCommunicator& communicator, IQVExtInterfaceCallable& receiver);

  QVStateMachine m_state{0};
  QVSWFPlayerWrapper* m_pSWFPlayerWrapper = nullptr;
  QVTNDOMHostObjectCommunicator* m_communicator = nullptr;
  IQVExtInterfaceCallable* m_receiver = nullptr;
};
