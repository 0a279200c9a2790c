#include "QVSendMail.h"

#include "IQVStringDictionary.h"
#include "QVLogger.h"

#include "QVWin32Launcher.h"

#include <chrono>
#include <string>

namespace {

constexpr const char* kMailLauncher = "xdg-email";

}  // namespace

std::unique_ptr<QVSendMail> QVSendMail::GetSendMailHandler(const IQVStringDictionary&) {
  if (!QVWin32HasLauncher(kMailLauncher)) {
    return nullptr;
  }
  return std::unique_ptr<QVSendMail>(new QVSendMail());
}

void QVSendMail::AddRecipient(const QVString& address) { m_recipients.push_back(address); }

void QVSendMail::SetSubject(const QVString& subject) { m_subject = subject; }

void QVSendMail::SetBody(const QVString& body) { m_body = body; }

void QVSendMail::AddAttachment(const QVString& path) { m_attachments.push_back(path); }

int QVSendMail::Send() {
  std::vector<std::string> arguments = {"--subject", m_subject.GetUTF8String(), "--body",
                                        m_body.GetUTF8String()};
  for (const QVString& path : m_attachments) {
    arguments.push_back("--attach");
    arguments.push_back(path.GetUTF8String());
  }
  for (const QVString& address : m_recipients) {
    arguments.push_back(address.GetUTF8String());
  }
  // xdg-email that finds no mail program ends at once with a status; one that handed the
  // message on may keep running, so its verdict is awaited briefly. Only a start counts as
  // sent: the person must be told when no mail program took the message.
  const int error =
      QVWin32StartLauncherAndWatch(kMailLauncher, arguments, std::chrono::seconds(3));
  if (error != 0) {
    QV_LOG("QVSendMail: %s did not hand the message on (error %d)", kMailLauncher, error);
  }
  return error;
}
