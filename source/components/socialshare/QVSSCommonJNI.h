// What both Java publishers need of JNI: the check that turns a pending Java exception
// into a QVTNException with the system's message key, the Java error names' keys, texts
// and text lists made as Java strings, and the lookups of classes and methods. Used on the
// thread whose environment it holds.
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

  // A class held by a global reference (the local one is deleted); asserts "Unable to find
  // class <name>" and throws "kQVErrorInternal" when missing.
  jclass FindGlobalClass(const char* path, const char* name);
  // Asserts the method's name and throws "kQVErrorInternal" when missing.
  jmethodID GetMethod(jclass javaClass, const char* name, const char* signature);
  // The text of a Java string (null: empty); the local reference is deleted.
  QVString TakeString(jstring text);
  // A text argument; asserts "NewStringUTF(<name>.GetUTF8String().c_str())" and throws
  // "kQVErrorInternal" when it cannot be made.
  jstring NewNamedJavaString(const QVString& text, const char* name);
  // The enum name or the text a getter of `object` returns; a null result asserts
  // "<what> Method" and throws "kQVErrorInternal".
  QVString CallEnumGetter(jobject object, jmethodID getter, const char* what);
  QVString CallStringGetter(jobject object, jmethodID getter, const char* what);
  // A new publisher of `javaClass` held by a global reference, initialised with the
  // application's name and version and the Java log's path.
  jobject MakePublisher(jclass javaClass, jmethodID init, jmethodID initialize,
                        const char* className, const QVString& appName,
                        const QVString& appVersion);
  // The calling thread's environment; asserts "creating java env failed" and throws
  // "kQVSSErrorInsufficientHeap" without one.
  static JNIEnv* GetEnvOrThrow();
  // Sets the Java system properties the publishers' sharing service reads: its address from
  // the installation and the CA bundle that verifies it.
  void SetServiceProperties();
  // "<temp>/tenarec-share-<uid>/QvYtLog.txt" in a folder only this user may enter (made
  // 0700, refused when it is a link or another user's); empty when there is none.
  static QVString JavaLogFilePath();

  JNIEnv* Env() const { return m_env; }

 private:
  JNIEnv* m_env;
  jclass m_fatalRuntimeExceptionClass = nullptr;
  jmethodID m_getErrCode = nullptr;
  jclass m_errorCodesClass = nullptr;
  jmethodID m_name = nullptr;
};
