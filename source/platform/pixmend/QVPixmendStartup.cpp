/*
 * Both calls just log their name and report success; `lookup` is only tested for null.
 */
#include "QVPixmendStartup.h"

#include "QVWin32Testing.h"

#include <string>

bool InitializeQVPixmend(QVBindleAddressProc lookup) {
  QVWin32LogCall(std::string("InitializeQVPixmend(") + (lookup ? "lookup" : "null") + ")");
  return true;
}

bool TerminateQVPixmend() {
  QVWin32LogCall("TerminateQVPixmend");
  return true;
}
