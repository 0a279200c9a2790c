// The foundation's own exception: a reason text and where it was raised. Worker threads
// hand it to QVExceptionUtils::HandleException.
#pragma once

#include "QVPublicExport.h"
#include "QVString.h"

#include <exception>
#include <string>

// The reason of an exception that was not a QVException (wrapped in a QVFatalException).
QVPUBLIC_EXPORT extern const char* const kQVExceptionMsgStr;

class QVPUBLIC_EXPORT QVException : public std::exception {
 public:
  explicit QVException(const QVString& reason, const char* file = "", int line = 0);
  ~QVException() override;

  const QVString& GetReason() const { return m_reason; }
  const char* GetFile() const { return m_file.c_str(); }
  int GetLine() const { return m_line; }
  const char* what() const noexcept override { return m_what.c_str(); }

 private:
  QVString m_reason;
  std::string m_file;
  int m_line;
  std::string m_what;
};
