// The desktop's mail handler: a message (recipients, subject, body, attachments) handed to
// the user's mail client, which opens with it prepared (xdg-email). Nothing is sent by us.
#pragma once

#include "QVPublicExport.h"
#include "QVString.h"

#include <memory>
#include <vector>

class IQVStringDictionary;

class QVPUBLIC_EXPORT QVSendMail {
 public:
  // The handler, or null when the desktop has none (no xdg-email). The dictionary is the
  // caller's texts; the handler needs none of them.
  static std::unique_ptr<QVSendMail> GetSendMailHandler(const IQVStringDictionary& dictionary);

  void AddRecipient(const QVString& address);
  void SetSubject(const QVString& subject);
  void SetBody(const QVString& body);
  void AddAttachment(const QVString& path);

  // Starts the mail client with the message, each part one argument of its own (no shell
  // reads them), and waits a moment for its verdict. 0 when it handed the message on (or is
  // still running), kQVWin32LauncherFailed when it ended with a failure (no mail program),
  // else the reason it did not start (an errno value).
  int Send();

 private:
  QVSendMail() = default;

  std::vector<QVString> m_recipients;
  QVString m_subject;
  QVString m_body;
  std::vector<QVString> m_attachments;
};
