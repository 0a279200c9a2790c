// What both Java publishers need of JNI: the check that turns a pending Java exception
// into a QVTNException with the system's message key, the Java error names' keys, and texts
// and text lists made as Java strings. Used on the thread whose environment it holds.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVJavaBridge.h"
#include "QVString.h"

#include <vector>

class TENARECUICORE_EXPORT QVSSCommonJNI {
 public:
  // Throws "kQVErrorInternal" when the exception classes or their methods are missing.
  explicit QVSSCommonJNI(JNIEnv* env);
  virtual ~QVSSCommonJNI();
  QVSSCommonJNI(const QVSSCommonJNI&) = delete;
  QVSSCommonJNI& operator=(const QVSSCommonJNI&) = delete;

  // Clears a pending Java exception and throws its message key; nothing when none is pending.
  void CheckJavaException();
  // name() of a Java enum value.
  QVString GetEnumName(jobject value);
  jstring NewJavaString(const QVString& text);
  jobjectArray NewJavaStringArray(const std::vector<QVString>& texts);

  // The message key of a Java error name ("NETWORK_ERROR" -> "kQVSSErrorNetworkError");
  // "kQVErrorInternal" for a name it does not know.
  static QVString MapJavaErrorCode(const QVString& name);

 private:
  JNIEnv* m_env;
  jclass m_fatalRuntimeExceptionClass = nullptr;
  jmethodID m_getErrCode = nullptr;
  jclass m_errorCodesClass = nullptr;
  jmethodID m_name = nullptr;
};
