/*
 * Lets native sharing code call Java: it converts strings both ways, reads enum and string
 * getters, creates publisher objects and turns Java exceptions into QVTNException with an error
 * key. The constructor looks up the classes and methods that CheckJavaException and GetEnumName
 * later depend on. After a Java call the helpers first deal with a pending exception and then with
 * a null result, since JNI allows few calls while an exception is pending. LocalRef releases local
 * references during unwinding; global ones are released by the destructor or, for a publisher, by
 * whoever receives it.
 */
#include "QVSSCommonJNI.h"

#include "QVTNCurlHandleSetup.h"

#include "tenareccore/model/context/QVTNInstallationSettings.h"

#include "QVAssert.h"
#include "QVFileUtil.h"
#include "QVLogger.h"
#include "QVTNException.h"

#include <cerrno>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kFatalRuntimeException = "com/orvane/qv/exceptions/FatalRuntimeException";
constexpr const char* kErrorCodes = "com/orvane/qv/exceptions/ErrorCodes";
constexpr const char* kServiceAddressKey = "SHARE_SERVICE_ADDRESS";
constexpr const char* kDefaultServiceAddress = "https://share.invalid";

// Reports the assertion text and then throws the general internal error. File and line come from
// the caller so that both name the place of the failure, and noreturn lets callers use a pointer
// after their null check without an else.
[[noreturn]] void Internal(const std::string& assertion, const char* file, int line) {
  QVAssertFailed(QVString(assertion.c_str()), file, line);
  throw QVTNException(QVString("kQVErrorInternal"), file, line);
}

// Pairs the text that name() returns for a Java error code with the key that the native exception
// carries.
struct JavaErrorKey {
  const char* name;
  const char* key;
};

const JavaErrorKey kJavaErrors[] = {
    {"AUTH_ERROR", "kQVSSErrorLogin"},
    {"CAT_URL_ERROR", "kQVSSErrorCategoryDownloadURL"},
    {"CAT_DOWNLOAD_ERROR", "kQVSSErrorCategoryDownload"},
    {"CAT_PARSE_ERROR", "kQVSSErrorCategoryDownloadParse"},
    {"UPLOAD_URL_ERROR", "kQVSSErrorUploadURL"},
    {"UPLOAD_ERROR", "kQVSSErrorUpload"},
    {"UPLOAD_RESPONSE_ERROR", "kQVSSErrorUploadResponse"},
    {"INVALID_STATE", "kQVSSErrorInvaidState"},
    {"CLIENT_APP_NAME_NOT_PROVIDED", "kQVSSErrorClientName"},
    {"CLIENT_VERSION_NOT_PROVIDED", "kQVSSErrorClientVersion"},
    {"FILE_NOT_MP4_F4V", "kQVSSErrorFileFormat"},
    {"FILE_DOES_NOT_EXIST", "kQVSSErrorNoFile"},
    {"INTERNAL_ERROR", "kQVErrorInternal"},
    {"CANCEL_NOT_ALLOWED", "kQVSSErrorCannotCancel"},
    {"NETWORK_ERROR", "kQVSSErrorNetworkError"},
    {"YOUTUBE_ERROR", "kQVSSErrorYoutubeError"},
    {"CLIENT_APP_NAME_UNSUPPORTED", "kQVErrorInternal"},
    {"STATUS_UPDATE_ERROR", "kQVSSTwStatusUpdateError"},
    {"GET_AUTHORIZATION_URL_ERROR", "kQVErrorInternal"},
    {"SET_ACCESS_PIN_ERROR", "kQVSSErrorTwPIN"},
    {"SET_AUTHORIZATION_CREDENTIALS_ERROR", "kQVErrorInternal"},
    {"GET_USERNAME_ERROR", "kQVErrorInternal"},
    {"GET_SECRET_ERROR", "kQVErrorInternal"},
    {"GET_KEY_ERROR", "kQVErrorInternal"},
};

// The UTF-8 characters of a Java string; false when they cannot be had.
bool ReadUTF(JNIEnv* env, jstring text, QVString& out) {
  // On each false return `out` keeps its earlier value, so callers can set a default before the
  // call.
  if (!text) return false;
  const char* chars = env->GetStringUTFChars(text, nullptr);
  if (!chars) {
    // A null result leaves a Java error pending, which has to go before the next JNI call.
    env->ExceptionClear();
    return false;
  }
  out = QVString(chars);
  env->ReleaseStringUTFChars(text, chars);
  return true;
}

// Local references of one check, deleted on every way out.
class LocalRef {
 public:
  // Takes over the reference, which may be null. The object must not also be deleted or returned
  // by the code that wraps it.
  LocalRef(JNIEnv* env, jobject object) : m_env(env), m_object(object) {}
  ~LocalRef() {
    if (m_object) m_env->DeleteLocalRef(m_object);
  }
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;
  jobject get() const { return m_object; }

 private:
  JNIEnv* m_env;
  jobject m_object;
};

}  // namespace

// Keeps `env`, which JNI ties to one thread, so the object has to be made, used and destroyed on
// that thread. Lookups that fail here are cleared and reported through Internal, because
// CheckJavaException needs the very members being filled in.
QVSSCommonJNI::QVSSCommonJNI(JNIEnv* env) : m_env(env) {
  m_fatalRuntimeExceptionClass = FindGlobalClass(kFatalRuntimeException, "FatalRuntimeException");
  m_errorCodesClass = FindGlobalClass(kErrorCodes, "ErrorCodes");
  m_getErrCode = m_env->GetMethodID(m_fatalRuntimeExceptionClass, "getErrCode",
                                    "()Lcom/orvane/qv/exceptions/ErrorCodes;");
  if (!m_getErrCode) {
    m_env->ExceptionClear();
    Internal("Unable to find method getErrCode() of FatalRuntimeException", __FILE__, __LINE__);
  }
  m_name = m_env->GetMethodID(m_errorCodesClass, "name", "()Ljava/lang/String;");
  if (!m_name) {
    m_env->ExceptionClear();
    Internal("Unable to find method name() of ErrorCodes", __FILE__, __LINE__);
  }
}

QVSSCommonJNI::~QVSSCommonJNI() {
  if (m_errorCodesClass) m_env->DeleteGlobalRef(m_errorCodesClass);
  if (m_fatalRuntimeExceptionClass) m_env->DeleteGlobalRef(m_fatalRuntimeExceptionClass);
}

// Returns a global reference that the caller owns; `name` only serves the assertion text.
jclass QVSSCommonJNI::FindGlobalClass(const char* path, const char* name) {
  jclass local = m_env->FindClass(path);
  if (!local) {
    m_env->ExceptionClear();
    // A global reference keeps the class for as long as this object lives, whatever becomes
    // of the caller's local frame.
    Internal(std::string("Unable to find class ") + name, __FILE__, __LINE__);
  }
  auto global = static_cast<jclass>(m_env->NewGlobalRef(local));
  // Deleted before the null check, so the local reference is released on the failing path as well.
  m_env->DeleteLocalRef(local);
  if (!global) Internal(std::string("Unable to find class ") + name, __FILE__, __LINE__);
  return global;
}

// Replaces Java's pending lookup error with an assertion naming the method. The returned id stays
// valid only while the class is loaded, so the caller must keep a reference to the class.
jmethodID QVSSCommonJNI::GetMethod(jclass javaClass, const char* name, const char* signature) {
  jmethodID method = m_env->GetMethodID(javaClass, name, signature);
  if (!method) {
    m_env->ExceptionClear();
    Internal(std::string("Unable to find method ") + name, __FILE__, __LINE__);
  }
  return method;
}

// Returns quietly when no exception is pending; otherwise it clears the exception and throws a
// QVTNException. A FatalRuntimeException is asked for its error code and that code for its name,
// while other exceptions are asked for toString(). The text is logged and mapped to a key, and
// failures along the way end in kQVErrorInternal.
void QVSSCommonJNI::CheckJavaException() {
  const LocalRef exception(m_env, m_env->ExceptionOccurred());
  if (!exception.get()) return;
  // Cleared before anything else is asked of Java: the method calls below are not allowed while it
  // is pending. The local reference keeps the exception object usable.
  m_env->ExceptionClear();
  const LocalRef exceptionClass(m_env, m_env->GetObjectClass(exception.get()));
  if (!exceptionClass.get()) QVTN_THROW("kQVErrorInternal");
  QVString key("kQVErrorInternal");
  // Compares the exact class, so an object of a subclass takes the toString() path below.
  if (m_fatalRuntimeExceptionClass &&
      m_env->IsSameObject(exceptionClass.get(), m_fatalRuntimeExceptionClass)) {
    if (!m_getErrCode || !m_name) QVTN_THROW("kQVErrorInternal");
    const LocalRef code(m_env, m_env->CallObjectMethod(exception.get(), m_getErrCode));
    if (m_env->ExceptionCheck() || !code.get()) {
      // Clearing does no harm when the call merely returned null and nothing is pending.
      m_env->ExceptionClear();
      QVTN_THROW("kQVErrorInternal");
    }
    const LocalRef name(m_env, m_env->CallObjectMethod(code.get(), m_name));
    if (m_env->ExceptionCheck() || !name.get()) {
      m_env->ExceptionClear();
      QVTN_THROW("kQVErrorInternal");
    }
    QVString text;
    if (ReadUTF(m_env, static_cast<jstring>(name.get()), text)) {
      QV_LOG("Java exception: %s", text.GetUTF8String().c_str());
      key = MapJavaErrorCode(text);
    }
    throw QVTNException(key, __FILE__, __LINE__);
  }
  jmethodID toString = m_env->GetMethodID(static_cast<jclass>(exceptionClass.get()), "toString",
                                          "()Ljava/lang/String;");
  if (!toString) {
    m_env->ExceptionClear();
    QVTN_THROW("kQVErrorInternal");
  }
  const LocalRef text(m_env, m_env->CallObjectMethod(exception.get(), toString));
  // If toString() itself throws, the text is null, ReadUTF returns false and the key stays
  // kQVErrorInternal.
  if (m_env->ExceptionCheck()) m_env->ExceptionClear();
  QVString words;
  if (ReadUTF(m_env, static_cast<jstring>(text.get()), words)) {
    QV_LOG("Java exception: %s", words.GetUTF8String().c_str());
    key = MapJavaErrorCode(words);
  }
  throw QVTNException(key, __FILE__, __LINE__);
}

// Uses the name() id found through ErrorCodes for whatever enum value it gets, relying on name()
// being the method of java.lang.Enum. A null value skips the call and throws like a failed one.
// The reference to `value` stays with the caller.
QVString QVSSCommonJNI::GetEnumName(jobject value) {
  const LocalRef name(m_env, value ? m_env->CallObjectMethod(value, m_name) : nullptr);
  if (m_env->ExceptionCheck() || !name.get()) {
    m_env->ExceptionClear();
    QVTN_THROW("kQVErrorInternal");
  }
  QVString text;
  if (!ReadUTF(m_env, static_cast<jstring>(name.get()), text)) QVTN_THROW("kQVErrorInternal");
  return text;
}

// The result is a local reference that the caller must release, usually by wrapping it in a
// LocalRef.
jstring QVSSCommonJNI::NewJavaString(const QVString& text) {
  jstring result = m_env->NewStringUTF(text.GetUTF8String().c_str());
  CheckJavaException();
  if (!result) Internal("NewStringUTF(str.GetUTF8String().c_str())", __FILE__, __LINE__);
  return result;
}

// Builds a String[] in the order of `texts`; an empty vector gives an array of length 0. The array
// is returned as a local reference owned by the caller.
jobjectArray QVSSCommonJNI::NewJavaStringArray(const std::vector<QVString>& texts) {
  const LocalRef stringClass(m_env, m_env->FindClass("java/lang/String"));
  CheckJavaException();
  if (!stringClass.get()) Internal("FindClass(java/lang/String)", __FILE__, __LINE__);
  jobjectArray array = m_env->NewObjectArray(static_cast<jsize>(texts.size()),
                                             static_cast<jclass>(stringClass.get()), nullptr);
  CheckJavaException();
  if (!array) Internal("NewObjectArray(java/lang/String)", __FILE__, __LINE__);
  for (size_t i = 0; i < texts.size(); ++i) {
    // Released on each turn, because the array holds its own reference to the element; otherwise a
    // long list would pile up local references.
    const LocalRef text(m_env, m_env->NewStringUTF(texts[i].GetUTF8String().c_str()));
    CheckJavaException();
    if (!text.get()) Internal("NewStringUTF(str)", __FILE__, __LINE__);
    m_env->SetObjectArrayElement(array, static_cast<jsize>(i), text.get());
    CheckJavaException();
  }
  return array;
}

// Compares the whole text, including case: "AUTH_ERROR" gives kQVSSErrorLogin, while "AUTH_ERROR:
// denied" matches no row and gives kQVErrorInternal.
QVString QVSSCommonJNI::MapJavaErrorCode(const QVString& name) {
  const std::string text = name.GetUTF8String();
  for (const JavaErrorKey& row : kJavaErrors) {
    if (text == row.name) return QVString(row.key);
  }
  return QVString("kQVErrorInternal");
}

// Consumes the local reference, so the caller must not use `text` afterwards. A null or unreadable
// string gives a default QVString rather than an exception.
QVString QVSSCommonJNI::TakeString(jstring text) {
  const LocalRef owned(m_env, text);
  QVString result;
  ReadUTF(m_env, text, result);
  return result;
}

// Works as NewJavaString does, but puts `name` into the assertion text so that a failure tells
// which argument was concerned.
jstring QVSSCommonJNI::NewNamedJavaString(const QVString& text, const char* name) {
  jstring result = m_env->NewStringUTF(text.GetUTF8String().c_str());
  CheckJavaException();
  if (!result) {
    Internal(std::string("NewStringUTF(") + name + ".GetUTF8String().c_str())", __FILE__,
             __LINE__);
  }
  return result;
}

// A null result without a Java exception counts as an internal error, with `what` naming the
// getter in the assertion.
QVString QVSSCommonJNI::CallEnumGetter(jobject object, jmethodID getter, const char* what) {
  const LocalRef value(m_env, m_env->CallObjectMethod(object, getter));
  CheckJavaException();
  if (!value.get()) Internal(std::string(what) + " Method", __FILE__, __LINE__);
  return GetEnumName(value.get());
}

QVString QVSSCommonJNI::CallStringGetter(jobject object, jmethodID getter, const char* what) {
  auto text = static_cast<jstring>(m_env->CallObjectMethod(object, getter));
  CheckJavaException();
  if (!text) Internal(std::string(what) + " Method", __FILE__, __LINE__);
  // TakeString releases the reference, so this method has no LocalRef of its own.
  return TakeString(text);
}

// Constructs the Java object and runs its initialize method with name, version and log path. The
// result is a global reference that the caller must delete.
jobject QVSSCommonJNI::MakePublisher(jclass javaClass, jmethodID init, jmethodID initialize,
                                     const char* className, const QVString& appName,
                                     const QVString& appVersion) {
  jobject local = m_env->NewObject(javaClass, init);
  CheckJavaException();
  if (!local) Internal(std::string("Unable to construct ") + className, __FILE__, __LINE__);
  // A global reference: a weak one would let the collector take the publisher once the
  // local reference is gone.
  jobject publisher = m_env->NewGlobalRef(local);
  m_env->DeleteLocalRef(local);
  try {
    // The properties are set before initialize runs, so that they are already in place for it.
    SetServiceProperties();
    const LocalRef name(m_env, NewNamedJavaString(appName, "appName"));
    const LocalRef version(m_env, NewNamedJavaString(appVersion, "appVersion"));
    // When no log folder can be used, JavaLogFilePath returns a default QVString, and initialize
    // still runs with it.
    const LocalRef log(m_env, NewJavaString(JavaLogFilePath()));
    m_env->CallVoidMethod(publisher, initialize, name.get(), version.get(), log.get());
    CheckJavaException();
  } catch (...) {
    // The global reference has no owning object here, so it is deleted by hand before the error
    // travels on.
    m_env->DeleteGlobalRef(publisher);
    throw;
  }
  return publisher;
}

JNIEnv* QVSSCommonJNI::GetEnvOrThrow() {
  JNIEnv* env = QVJavaBridge::GetQVJavaBridge()->GetEnv(1);
  if (!env) {
    QVAssertFailed("creating java env failed", __FILE__, __LINE__);
    QVTN_THROW("kQVSSErrorInsufficientHeap");
  }
  return env;
}

// Hands the service address, the certificate file and the timeout to Java as system properties.
// These belong to the whole virtual machine, so each publisher made sets them again over the
// earlier values.
void QVSSCommonJNI::SetServiceProperties() {
  const LocalRef system(m_env, m_env->FindClass("java/lang/System"));
  CheckJavaException();
  if (!system.get()) Internal("Unable to find class System", __FILE__, __LINE__);
  jmethodID setProperty = m_env->GetStaticMethodID(
      static_cast<jclass>(system.get()), "setProperty",
      "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
  CheckJavaException();
  if (!setProperty) Internal("Unable to find method setProperty", __FILE__, __LINE__);
  const QVString service =
      QVTNInstallationSettings::GetText(kServiceAddressKey, QVString(kDefaultServiceAddress));
  const QVString caFile = QVFileUtil::GetSSLCACertificatePath().GetPathString();
  // The Java service ends a request that stalls as the native sharing clients do.
  const QVString timeout(std::to_string(QVTNCurlResponseTimeoutMS()).c_str());
  // The pairs hold references to QVString, so the three values are named locals that outlive the
  // loop.
  for (const auto& [name, value] : {std::pair<const char*, const QVString&>{"com.orvane.qv.service", service},
                                    {"com.orvane.qv.caFile", caFile},
                                    {"com.orvane.qv.responseTimeoutMS", timeout}}) {
    const LocalRef javaName(m_env, NewJavaString(QVString(name)));
    const LocalRef javaValue(m_env, NewJavaString(value));
    // setProperty returns the previous value as a local reference; it is held only so that it gets
    // released.
    const LocalRef old(m_env, m_env->CallStaticObjectMethod(static_cast<jclass>(system.get()),
                                                            setProperty, javaName.get(),
                                                            javaValue.get()));
    CheckJavaException();
  }
}

// Gives a log path in a folder of its own per user: user id 501 gets a folder named
// tenarec-share-501 under the temporary folder.
QVString QVSSCommonJNI::JavaLogFilePath() {
  QVPath folder = QVFileUtil::GetSystemTempFolder();
  folder.Append(QVString(("tenarec-share-" + std::to_string(getuid())).c_str()));
  const std::string path = folder.GetPathString().GetUTF8String();
  // A folder that already exists is accepted at this point, since an earlier run may have made it;
  // the checks below decide whether it is used.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    QV_LOG("QVSSCommonJNI: no folder for the Java log at '%s'", path.c_str());
    return QVString();
  }
  // The shared temporary folder is open to everyone: a link or another user's folder
  // planted under this name would receive the log, so only our own 0700 folder is used.
  struct stat info = {};
  // lstat looks at the name itself, so a link fails the directory test instead of being followed.
  // The mask refuses rights for group or others: 0755 & 0077 leaves 0055, while 0700 leaves 0.
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & 0077) != 0) {
    QV_LOG("QVSSCommonJNI: '%s' is not a private folder of this user; no Java log", path.c_str());
    return QVString();
  }
  folder.Append(QVString("QvYtLog.txt"));
  return folder.GetPathString();
}
