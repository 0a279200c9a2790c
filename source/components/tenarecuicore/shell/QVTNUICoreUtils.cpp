/*
 * Gives the UI core a cached application name, message display, mail and browser launching, and
 * small geometry and console helpers. Texts come from the string dictionary by key, so the
 * dictionary has to be filled before these functions are used. Both ShowErrorMessage overloads log
 * first and then meet in ShowMessageToUser, which picks a message box or, through PrintOnConsole,
 * standard error.
 */
#include "QVTNUICoreUtils.h"

#include "tenareccore/model/utils/QVTNUtils.h"

#include "IQVStringDictionary.h"
#include "QVSendMail.h"
#include "QVAssert.h"
#include "QVLogger.h"
#include "QVTNException.h"
#include "shellapi.h"

#include <iostream>
#include <memory>

namespace {

// Null means not fetched yet. Once set, the name no longer follows the dictionary, so texts loaded
// after the first GetApplicationName call do not change it.
std::unique_ptr<QVString> gApplicationName;

}  // namespace

const QVString& QVTNUICoreUtils::GetApplicationName() {
  if (!gApplicationName) {
    gApplicationName =
        std::make_unique<QVString>(QVTNUtils::GetStringDictionary().GetKeyValue("kQVTNDvAppName"));
  }
  return *gApplicationName;
}

void QVTNUICoreUtils::ResetForTesting() { gApplicationName.reset(); }

void QVTNUICoreUtils::LaunchURL(QVString address) {
  ShellExecuteW(nullptr, u"open", address.GetUTF16String().c_str(), nullptr, nullptr, SW_SHOW);
}

void QVTNUICoreUtils::LaunchEmailClientToSendDiagLogs(const QVString& attachmentPath) {
  const IQVStringDictionary& dictionary = QVTNUtils::GetStringDictionary();
  std::unique_ptr<QVSendMail> mail = QVSendMail::GetSendMailHandler(dictionary);
  if (!mail) {
    QV_ASSERT_FAILED("QVSendMail::GetSendMailHandler() == NULL");
    QVTN_THROW("kQVTNEmailClientLaunchError");
  }
  mail->AddRecipient(QVString(kSupportMailbox));
  mail->SetSubject(dictionary.GetKeyValue("kQVTNWyTitle") + " " +
                   dictionary.GetKeyValue("kQVTNDiagLogEmailSubject"));
  mail->SetBody(dictionary.GetKeyValue("kQVTNDiagnosticsEmailBody"));
  mail->AddAttachment(attachmentPath);
  // Any result other than 0 counts as a failed launch and ends in the same error key as a missing
  // mail handler.
  if (mail->Send() != 0) {
    QV_ASSERT_FAILED("QVTNUICoreUtils::LaunchEmailClientToSendDiagLogs");
    QVTN_THROW("kQVTNEmailClientLaunchError");
  }
}

void QVTNUICoreUtils::ShowErrorMessage(HWND owner, const QVString& key, QVTNAppMode mode) {
  QV_LOG("ShowErrorMessage: %s", key.GetUTF8String().c_str());
  ShowMessageToUser(owner, key, QVString(), mode);
}

void QVTNUICoreUtils::ShowErrorMessage(HWND owner, const QVTNException& exception,
                                       QVTNAppMode mode) {
  QV_LOG("ShowErrorMessage: %s in %s:%d", exception.GetReason().GetUTF8String().c_str(),
         exception.GetFile(), exception.GetLine());
  ShowMessageToUser(owner, exception.GetReason(), exception.GetDetail(), mode);
}

void QVTNUICoreUtils::ShowMessageToUser(HWND owner, const QVString& key, const QVString& detail,
                                        QVTNAppMode mode) {
  const QVString title = QVTNUtils::GetDictErr("kQVTNErrorTitle");
  QVString message = QVTNUtils::GetDictErr(key);
  if (!detail.IsEmpty()) message = message + QVString("\n\n") + detail;
  if (QVTNUtils::IsHeadlessMode(mode)) {
    std::stringstream line;
    line << title.GetUTF8String() << ": " << message.GetUTF8String() << "\n";
    // The text already ends in a line feed; the second `true` adds another, which makes the empty
    // line after the message.
    PrintOnConsole(line, true, true);
    return;
  }
  MessageBoxW(owner, message.GetUTF16String().c_str(), title.GetUTF16String().c_str(),
              MB_ICONERROR);
}

QVIntRect QVTNUICoreUtils::CenterRect(const QVIntRect& outer, const QVIntRect& inner) {
  if (inner.Width() > outer.Width() || inner.Height() > outer.Height()) {
    QV_ASSERT_FAILED("CenterRect - Inner rect > outer ?");
  }
  // For an outer width of 100 from left 0 and an inner width of 41, (100 - 41) / 2 gives left 29
  // and right 70. An inner width of 105 gives -5 / 2 = -2, so it sticks out on both sides.
  const int left = outer.left + (outer.Width() - inner.Width()) / 2;
  const int top = outer.top + (outer.Height() - inner.Height()) / 2;
  return QVIntRect(left, top, left + inner.Width(), top + inner.Height());
}

void QVTNUICoreUtils::PrintOnConsole(std::stringstream& stream, bool toStandardError,
                                     bool addLineEnd) {
  // The line end goes into the caller's stream and stays there, so printing the same stream again
  // repeats the whole text with it.
  if (addLineEnd) {
    stream << "\n";
  }
  std::ostream& out = toStandardError ? std::cerr : std::cout;
  out << stream.str();
  out.flush();
}
