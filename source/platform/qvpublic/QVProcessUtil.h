// Whether another program runs, asked by its executable name ("POWERPNT.EXE") before the
// system drives it. An in-process stand-in of such a program registers the name while it
// runs, so that it looks running to the code that asks.
#pragma once

#include "QVPublicExport.h"
#include "QVString.h"

class QVPUBLIC_EXPORT QVProcessUtil {
 public:
  // True when a process of the user's system has this executable name (its kernel name,
  // the file name of its executable or of its first argument) or a stand-in registered it.
  // Names compare without regard to ASCII case and with or without a final ".exe", so
  // "POWERPNT.EXE" matches "powerpnt".
  static bool IsProcessRunning(const QVString& name);

  // Counted, from any thread: the name stays running until every registration is undone.
  // Undoing a name that is not registered does nothing.
  static void RegisterStandInProcess(const QVString& name);
  static void UnregisterStandInProcess(const QVString& name);

  // Forgets every registration.
  static void ResetForTesting();
};
