// Whether another program runs, asked by its executable name ("POWERPNT.EXE") before the
// system drives it. An in-process stand-in of such a program registers the name while it
// runs, so that it looks running to the code that asks.
#pragma once

#include "QVPublicExport.h"
#include "QVString.h"

#include <optional>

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

  // True when another process of this user runs an executable with this file name (the
  // name compared as IsProcessRunning compares it; this process never counts). A test may
  // fix the answer.
  static bool IsAnotherMeRunning(const QVString& executableFileName);
  // The main window of another process started from this executable path. Windows of other
  // processes cannot be reached here, so this is null unless a test set a window; the last
  // argument (top-level windows only) is accepted for the callers' sake.
  static void* GetProcessWidnowUsingProcessImagePath(const QVString& imagePath,
                                                     const QVString& windowClass,
                                                     bool topLevelOnly);

  static void SetAnotherMeRunningForTesting(std::optional<bool> answer);
  static void SetAnotherMeWindowForTesting(void* window);

  // Forgets every registration and both test answers.
  static void ResetForTesting();
};
