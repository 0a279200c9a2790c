// The UI core library's small shared helpers: the application name, the error display that
// works with and without a window, centring a rectangle and console output. Only the
// application name keeps state.
#pragma once

#include "tenareccore/base/QVTNTypes.h"

#include "QVIntRect.h"
#include "QVString.h"
#include "TenarecUICoreExport.h"
#include "windows.h"

#include <sstream>

class QVTNException;

class TENARECUICORE_EXPORT QVTNUICoreUtils {
 public:
  QVTNUICoreUtils() = delete;

  // Where the diagnostic logs are mailed.
  static constexpr const char* kSupportMailbox = "support@tenarec.invalid";

  // Opens the address with the desktop's handler (its browser); whether it opened is not
  // reported.
  static void LaunchURL(QVString address);

  // Opens the user's mail client with a message to the support mailbox that carries the
  // file; "kQVTNEmailClientLaunchError" when there is no mail client or it cannot start.
  static void LaunchEmailClientToSendDiagLogs(const QVString& attachmentPath);

  // The dictionary's "kQVTNDvAppName", fetched on the first call and kept.
  static const QVString& GetApplicationName();

  // The key's text under the error title: in a message box owned by `owner` in the desktop
  // mode, on standard error (followed by an empty line) in the headless modes. An
  // exception's detail (what failed, in words: a path, the system's reason) follows the
  // key's text after an empty line.
  static void ShowErrorMessage(HWND owner, const QVString& key, QVTNAppMode mode);
  static void ShowErrorMessage(HWND owner, const QVTNException& exception, QVTNAppMode mode);

  // `inner` moved to the middle of `outer` (halves truncated toward zero); an inner rectangle
  // larger than the outer one is reported and still centred.
  static QVIntRect CenterRect(const QVIntRect& outer, const QVIntRect& inner);

  // Writes the stream's whole text (with a line end added when asked) to standard error or
  // standard output; the stream keeps its text.
  static void PrintOnConsole(std::stringstream& stream, bool toStandardError, bool addLineEnd);

  // Forgets the kept application name.
  static void ResetForTesting();

 private:
  static void ShowMessageToUser(HWND owner, const QVString& key, const QVString& detail,
                                QVTNAppMode mode);
};
