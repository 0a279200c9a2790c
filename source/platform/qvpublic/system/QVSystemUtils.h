// System helpers: GUIDs and per-user encryption of secrets. A secret is encrypted with a
// random key of the user's own, kept in a private file in the user's config folder, and
// bound to the caller's key text, so a store can be read back only by the same user and
// with the same key text.
#pragma once

#include "IQVStream.h"
#include "QVPath.h"
#include "QVPublicExport.h"
#include "QVString.h"

#include <string>

struct HWND__;

class QVPUBLIC_EXPORT QVSystemUtils {
 public:
  // A new random GUID, "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX" in upper-case hex.
  static QVString CreateGUID();
  // A stable identifier of this computer in GUID form: a keyed hash of the system's machine
  // id (never the id itself, which other programs use and must not leak). Without a machine
  // id, a random GUID kept in "<XDG config>/tenarec/machine-guid" (mode 0600).
  static QVString GetMachineGuid();

  // On success `*stream` is a new memory stream (the caller deletes it) holding the
  // encrypted text, positioned at its start. The user key is created on first use.
  static bool EncryptStringUsingSystemCredentials(const QVString& text, const std::string& keyUTF8,
                                                  IQVStream** stream);
  // Reads the rest of the stream and decrypts it; false, with `text` empty, when the data
  // is damaged, was written under another key text or another user key, or the user key
  // is missing.
  static bool DecryptStringUsingSystemCredentials(IQVStream* stream, const std::string& keyUTF8,
                                                  QVString& text);

  // The file that holds the user key: "<XDG config>/tenarec/credentials.key", mode 0600.
  static QVPath GetUserCredentialKeyPath();

  // Whether the caller runs on the user-interface thread, as the UI timers define it
  // (QVIsUIThread in QVTimerService.h).
  static bool IsMainThread();

  // Draws the user's attention to the application's window, as a finished background job
  // does. There is no task bar to bounce here: the request is logged and counted.
  static void BounceApplicationTrayIcon(HWND__* window);
  static int BounceCountForTesting();
};
