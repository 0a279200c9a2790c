/*
 * Drives a Java object that authorises with Twitter and posts a status, through JNI. The
 * constructor looks up the classes and method ids once, then makes and initialises the Java
 * object; later calls use these stored handles. A call that starts an operation only checks for a
 * Java exception, and the outcome is read afterwards through the state, error and text getters.
 * The JNI environment is taken on the constructing thread and JNI ties it to that thread, so the
 * calls have to be made there too.
 */
#include "QVVideoPublisherTw.h"

#include "QVSSCommonJNI.h"

namespace {

constexpr const char* kPublisher = "com/orvane/qv/twitter/PublishToTwitter";
constexpr const char* kStates = "com/orvane/qv/twitter/PublishToTwitterStates";

}  // namespace

// The Java side: classes and object held by global references, so that they live exactly
// as long as this publisher whatever happens to the local frames of the thread.
struct QVVideoPublisherTwJava {
  JNIEnv* env = nullptr;
  std::unique_ptr<QVSSCommonJNI> common;
  // The global reference also keeps the method ids below usable: JNI ids lapse when their class is
  // unloaded.
  jclass publisherClass = nullptr;
  jmethodID init = nullptr;
  jmethodID initialize = nullptr;
  jmethodID getAuthorizationURLAsynch = nullptr;
  jmethodID setAccessPinAsynch = nullptr;
  jmethodID updateStatusAsynch = nullptr;
  jmethodID getState = nullptr;
  jmethodID getAsynchError = nullptr;
  jmethodID getAccessKey = nullptr;
  jmethodID getAccessSecret = nullptr;
  jmethodID getScreenName = nullptr;
  jmethodID setAuthorizationCredentialsAsynch = nullptr;
  jmethodID whatIsAuthUrl = nullptr;
  jobject publisher = nullptr;
  jclass statesClass = nullptr;

  // A constructor that threw part-way leaves the later references null; the checks release just
  // those that were obtained.
  ~QVVideoPublisherTwJava() {
    common.reset();
    if (publisher) env->DeleteGlobalRef(publisher);
    if (publisherClass) env->DeleteGlobalRef(publisherClass);
    if (statesClass) env->DeleteGlobalRef(statesClass);
  }

  void CallWithText(jmethodID method, const QVString& text, const char* name) {
    jstring argument = common->NewNamedJavaString(text, name);
    env->CallVoidMethod(publisher, method, argument);
    // Released before the exception check, because that check may throw and would skip the
    // release. JNI permits DeleteLocalRef while a Java exception is pending.
    env->DeleteLocalRef(argument);
    common->CheckJavaException();
  }
};

QVVideoPublisherTw::QVVideoPublisherTw(const QVString& appName, const QVString& appVersion)
    : m_java(std::make_unique<QVVideoPublisherTwJava>()) {
  // The member already owns the structure here, so its destructor runs even when a lookup below
  // throws.
  QVVideoPublisherTwJava& j = *m_java;
  j.env = QVSSCommonJNI::GetEnvOrThrow();
  j.common = std::make_unique<QVSSCommonJNI>(j.env);
  QVSSCommonJNI& common = *j.common;
  j.publisherClass = common.FindGlobalClass(kPublisher, "PublishToTwitter");
  j.statesClass = common.FindGlobalClass(kStates, "PublishToTwitterStates");
  jclass c = j.publisherClass;
  const char* kText = "()Ljava/lang/String;";
  // "<init>" is JNI's name for a constructor and "()V" means no arguments and no result. JNI
  // matches name and descriptor together, so a changed Java signature has to be changed here as
  // well.
  j.init = common.GetMethod(c, "<init>", "()V");
  j.initialize = common.GetMethod(c, "initialize",
                                  "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
  j.getAuthorizationURLAsynch = common.GetMethod(c, "getAuthorizationURLAsynch", "()V");
  j.setAccessPinAsynch = common.GetMethod(c, "setAccessPinAsynch", "(Ljava/lang/String;)V");
  j.updateStatusAsynch = common.GetMethod(c, "updateStatusAsynch", "(Ljava/lang/String;)V");
  j.getState =
      common.GetMethod(c, "getState", "()Lcom/orvane/qv/twitter/PublishToTwitterStates;");
  j.getAsynchError =
      common.GetMethod(c, "getAsynchError", "()Lcom/orvane/qv/exceptions/ErrorCodes;");
  // Never called, but part of the Java side this code is written for.
  j.getAccessKey = common.GetMethod(c, "getAccessKey", kText);
  j.getAccessSecret = common.GetMethod(c, "getAccessSecret", kText);
  j.getScreenName = common.GetMethod(c, "getScreenName", kText);
  j.setAuthorizationCredentialsAsynch = common.GetMethod(
      c, "setAuthorizationCredentialsAsynch", "(Ljava/lang/String;Ljava/lang/String;)V");
  j.whatIsAuthUrl = common.GetMethod(c, "whatIsAuthUrl", kText);
  j.publisher = common.MakePublisher(c, j.init, j.initialize, "PublishToTwitter", appName, appVersion);
}

// Defined here, where the Java structure is complete; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
QVVideoPublisherTw::~QVVideoPublisherTw() = default;

void QVVideoPublisherTw::GetAuthorizationURLAsynch() {
  m_java->env->CallVoidMethod(m_java->publisher, m_java->getAuthorizationURLAsynch);
  m_java->common->CheckJavaException();
}

void QVVideoPublisherTw::SetAccessPinAsynch(const QVString& aPin) {
  m_java->CallWithText(m_java->setAccessPinAsynch, aPin, "aPin");
}

void QVVideoPublisherTw::UpdateStatusAsynch(const QVString& aStatus) {
  m_java->CallWithText(m_java->updateStatusAsynch, aStatus, "aStatus");
}

QVString QVVideoPublisherTw::GetState() { return m_java->common->CallEnumGetter(m_java->publisher, m_java->getState, "GetState()"); }

QVString QVVideoPublisherTw::GetError() {
  return m_java->common->CallEnumGetter(m_java->publisher, m_java->getAsynchError, "GetError()");
}

QVString QVVideoPublisherTw::GetAuthorizationURL() {
  return m_java->common->CallStringGetter(m_java->publisher, m_java->whatIsAuthUrl, "GetAuthorizationURL()");
}

QVString QVVideoPublisherTw::GetScreenName() {
  return m_java->common->CallStringGetter(m_java->publisher, m_java->getScreenName, "GetScreenName()");
}
