// The console contract of the headless modes: the console front end implements
// IQVTNCmdUIBase and the console UI provider drives it; the front end reaches back into the
// core through IQVTNCmdUICore. Neither interface is deleted through its own pointer, so
// neither has a destructor slot.
#pragma once

#include "TenarecUICoreExport.h"

class IQVTNContext;
class QVGQFunctionArgumentList;
class QVTNEIFormatter;

class TENARECUICORE_EXPORT IQVTNCmdUICore {
 public:
  // The current project context; "kQVErrorInternal" before the core is initialised.
  virtual IQVTNContext& GetContext() = 0;
  // Its SendFunctionCall delivers a call into the core at once; "kQVErrorInternal" before
  // the core is initialised.
  virtual QVTNEIFormatter& GetCoreCaller() = 0;

 protected:
  ~IQVTNCmdUICore() = default;
};

class TENARECUICORE_EXPORT IQVTNCmdUIBase {
 public:
  // Once, when the core is ready; the core interface stays valid until the provider goes.
  virtual void OnInitialized(IQVTNCmdUICore& core) = 0;
  // Every call the core makes to its interface, parsed, in the order sent.
  virtual void OnCallUI(QVGQFunctionArgumentList& call) = 0;
  // Every 1000 ms on the user-interface thread, also inside the core's nested loops.
  virtual void OnTimerTick() = 0;

 protected:
  ~IQVTNCmdUIBase() = default;
};
