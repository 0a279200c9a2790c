// The one exception type of the system: a string-dictionary key naming the failure, and
// where it was raised. The text the user sees is the key's dictionary entry.
#pragma once

#include "QVPublicExport.h"
#include "QVString.h"

#include <exception>
#include <string>

class QVPUBLIC_EXPORT QVTNException : public std::exception {
 public:
  QVTNException(const QVString& reason, const char* file, int line, bool flag = false);

  const QVString& GetReason() const { return m_reason; }
  const char* GetFile() const { return m_file.c_str(); }
  int GetLine() const { return m_line; }
  bool GetFlag() const { return m_flag; }
  const char* what() const noexcept override { return m_what.c_str(); }
  // The words of the system or library behind the failure ("write '/v/talk.mp4': No space
  // left on device"), for the log and for the user after the key's text; empty when none.
  const QVString& GetDetail() const { return m_detail; }
  void SetDetail(const QVString& detail);

  // With extended debugging on, every exception is logged where it is raised.
  static void SetExtendedDebuggingEnabled(bool enabled);
  static bool IsExtendedDebuggingEnabled();

 private:
  QVString m_reason;
  std::string m_file;
  int m_line;
  bool m_flag;
  QVString m_detail;
  std::string m_what;
};

#define QVTN_THROW(key) throw QVTNException((key), __FILE__, __LINE__)
