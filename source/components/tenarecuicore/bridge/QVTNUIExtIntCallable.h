// The single receiver of the UI's calls into the core (and of the console's, through the
// console form of the formatter): logs each call, checks and unpacks its values, runs the
// event handler's operation of that name, answers success or failure, and then keeps the
// undo snapshot and the project and preferences on disk in step with the edit. Holds no
// state of its own: the handler (not owned) reaches the current controller on each call.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVSWFPlayer.h"

#include <string>
#include <utility>
#include <vector>

class QVTNUIEventHandler;

class TENARECUICORE_EXPORT QVTNUIExtIntCallable : public IQVExtInterfaceCallable {
 public:
  explicit QVTNUIExtIntCallable(QVTNUIEventHandler* handler);
  ~QVTNUIExtIntCallable() override;
  QVTNUIExtIntCallable(const QVTNUIExtIntCallable&) = delete;
  QVTNUIExtIntCallable& operator=(const QVTNUIExtIntCallable&) = delete;

  // Always true; `reply` is "<string>success</string>" or "<string>failure</string>" after
  // the error was shown.
  bool Call(const QVGQFunctionArgumentList& call, QVString& reply) override;

  // Each call it takes, with how many values it unpacks (-1: none, whatever it carries), in
  // its table's order: the tests hold it against the inventory of the calls' values.
  static std::vector<std::pair<std::string, int>> CallsForTesting();

 private:
  void Dispatch(const QVGQFunctionArgumentList& call);
  void AfterCall(const QVString& name);

  QVTNUIEventHandler* m_handler;
};
