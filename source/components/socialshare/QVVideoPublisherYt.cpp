/*
 * Drives a Java object that signs in to YouTube, downloads the video categories and uploads a
 * file, through JNI. The constructor looks up classes and method ids and ends by making the Java
 * object, so each method can count on all of them. The methods that start an operation return at
 * once to a caller that then polls state, error and progress, and reads categories or the view
 * address when they are ready. The stored JNI environment belongs to the constructing thread,
 * which has to make the later calls as well.
 */
#include "QVVideoPublisherYt.h"

#include "QVSSCommonJNI.h"

#include "QVAssert.h"
#include "QVTNException.h"

#include <string>

namespace {

constexpr const char* kPublisher = "com/orvane/qv/video/PublishToYoutube";
constexpr const char* kStates = "com/orvane/qv/video/PublishToYoutubeStates";

// Reports the failed condition and then throws, so the code after a check may rely on that
// condition.
[[noreturn]] void Internal(const std::string& assertion, const char* file, int line) {
  QVAssertFailed(QVString(assertion.c_str()), file, line);
  throw QVTNException(QVString("kQVErrorInternal"), file, line);
}

}  // namespace

// The Java side: classes and object held by global references, so that they live exactly
// as long as this publisher whatever happens to the local frames of the thread.
struct QVVideoPublisherYtJava {
  JNIEnv* env = nullptr;
  std::unique_ptr<QVSSCommonJNI> common;
  // Method ids stay valid only while their class is loaded, which this global reference ensures
  // for as long as the ids are used.
  jclass publisherClass = nullptr;
  jmethodID init = nullptr;
  jmethodID initialize = nullptr;
  jmethodID authenticateAsynch = nullptr;
  jmethodID downloadCategoriesAsynch = nullptr;
  jmethodID uploadAsynch = nullptr;
  jmethodID getState = nullptr;
  jmethodID getAsynchError = nullptr;
  jmethodID getCategories = nullptr;
  jmethodID getUploadProgressPercent = nullptr;
  jmethodID getUploadedViewURL = nullptr;
  jmethodID cancelAsynchOperation = nullptr;
  jobject publisher = nullptr;
  jclass statesClass = nullptr;

  // Works for a half-built object too: when a lookup in the constructor throws, the references not
  // yet obtained are null and are skipped.
  ~QVVideoPublisherYtJava() {
    common.reset();
    if (publisher) env->DeleteGlobalRef(publisher);
    if (publisherClass) env->DeleteGlobalRef(publisherClass);
    if (statesClass) env->DeleteGlobalRef(statesClass);
  }
};

QVVideoPublisherYt::QVVideoPublisherYt(const QVString& appName, const QVString& appVersion)
    : m_java(std::make_unique<QVVideoPublisherYtJava>()) {
  // From here on the member owns what is acquired, so an exception below still releases the
  // references already made.
  QVVideoPublisherYtJava& j = *m_java;
  j.env = QVSSCommonJNI::GetEnvOrThrow();
  j.common = std::make_unique<QVSSCommonJNI>(j.env);
  QVSSCommonJNI& common = *j.common;
  j.publisherClass = common.FindGlobalClass(kPublisher, "PublishToYoutube");
  j.statesClass = common.FindGlobalClass(kStates, "PublishToYoutubeStates");
  jclass c = j.publisherClass;
  j.init = common.GetMethod(c, "<init>", "()V");
  j.initialize = common.GetMethod(c, "initialize",
                                  "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
  j.authenticateAsynch =
      common.GetMethod(c, "authenticateAsynch", "(Ljava/lang/String;Ljava/lang/String;)V");
  j.downloadCategoriesAsynch = common.GetMethod(c, "downloadCategoriesAsynch", "()V");
  // The descriptor reads: text, boolean (Z), int (I), three texts, array of texts. UploadAsynch
  // has to pass its arguments in just this order and with these types, since CallVoidMethod is
  // variadic and the compiler cannot check them.
  j.uploadAsynch = common.GetMethod(c, "uploadAsynch",
                                    "(Ljava/lang/String;ZILjava/lang/String;Ljava/lang/String;"
                                    "Ljava/lang/String;[Ljava/lang/String;)V");
  j.getState = common.GetMethod(c, "getState", "()Lcom/orvane/qv/video/PublishToYoutubeStates;");
  j.getAsynchError =
      common.GetMethod(c, "getAsynchError", "()Lcom/orvane/qv/exceptions/ErrorCodes;");
  j.getCategories = common.GetMethod(c, "getCategories", "()[Ljava/lang/String;");
  j.getUploadProgressPercent = common.GetMethod(c, "getUploadProgressPercent", "()I");
  j.getUploadedViewURL = common.GetMethod(c, "getUploadedViewURL", "()Ljava/lang/String;");
  j.cancelAsynchOperation = common.GetMethod(c, "cancelAsynchOperation", "()V");
  j.publisher = common.MakePublisher(c, j.init, j.initialize, "PublishToYoutube", appName, appVersion);
}

// Has to stand where the Java structure is complete, because unique_ptr deletes it here.
QVVideoPublisherYt::~QVVideoPublisherYt() = default;

void QVVideoPublisherYt::DownloadCategoriesAsynch() {
  m_java->env->CallVoidMethod(m_java->publisher, m_java->downloadCategoriesAsynch);
  m_java->common->CheckJavaException();
}

void QVVideoPublisherYt::AuthenticateAsynch(const QVString& userID, const QVString& userPassword) {
  QVVideoPublisherYtJava& j = *m_java;
  jstring user = j.common->NewNamedJavaString(userID, "userID");
  jstring password = j.common->NewNamedJavaString(userPassword, "userPassword");
  j.env->CallVoidMethod(j.publisher, j.authenticateAsynch, user, password);
  // Both local references go before the exception check, which may throw and leave them in the
  // thread's local frame.
  j.env->DeleteLocalRef(user);
  j.env->DeleteLocalRef(password);
  j.common->CheckJavaException();
}

void QVVideoPublisherYt::UploadAsynch(const QVString& videoPath, bool isPrivate, int value,
                                      const QVString& title, const QVString& description,
                                      const QVString& category,
                                      const std::vector<QVString>& tags) {
  QVVideoPublisherYtJava& j = *m_java;
  QVSSCommonJNI& common = *j.common;
  // Held in one array so that a single loop can release them: 0 is the path, 1 the title, 2 the
  // description, 3 the category and 4 the tags.
  jobject args[] = {common.NewJavaString(videoPath), common.NewJavaString(title),
                    common.NewJavaString(description), common.NewJavaString(category),
                    common.NewJavaStringArray(tags)};
  // The two plain values stand between the path and the title, so the array's order is not the
  // whole argument order. The casts give the variadic call the JNI types it expects.
  j.env->CallVoidMethod(j.publisher, j.uploadAsynch, args[0], isPrivate ? JNI_TRUE : JNI_FALSE,
                        static_cast<jint>(value), args[1], args[2], args[3], args[4]);
  for (jobject arg : args) j.env->DeleteLocalRef(arg);
  common.CheckJavaException();
}

void QVVideoPublisherYt::CancelAsynchOperation() {
  m_java->env->CallVoidMethod(m_java->publisher, m_java->cancelAsynchOperation);
  m_java->common->CheckJavaException();
}

QVString QVVideoPublisherYt::GetState() { return m_java->common->CallEnumGetter(m_java->publisher, m_java->getState, "GetState()"); }

QVString QVVideoPublisherYt::GetAsynchError() {
  return m_java->common->CallEnumGetter(m_java->publisher, m_java->getAsynchError, "GetAsynchError()");
}

void QVVideoPublisherYt::GetCategories(std::vector<QVString>& categories) {
  QVVideoPublisherYtJava& j = *m_java;
  auto array = static_cast<jobjectArray>(j.env->CallObjectMethod(j.publisher, j.getCategories));
  // Checked before the array is touched: JNI forbids GetArrayLength and most other calls while an
  // exception is pending.
  j.common->CheckJavaException();
  // Null counts as an internal error, whereas an array of length 0 is a valid answer that appends
  // nothing.
  if (!array) Internal("GetCategories() Method", __FILE__, __LINE__);
  const jsize count = j.env->GetArrayLength(array);
  for (jsize i = 0; i < count; ++i) {
    auto element = static_cast<jstring>(j.env->GetObjectArrayElement(array, i));
    // Null elements are skipped, so fewer texts than `count` may be added. Entries already in the
    // caller's vector stay.
    if (element) categories.push_back(j.common->TakeString(element));
  }
  j.env->DeleteLocalRef(array);
}

int QVVideoPublisherYt::GetUploadProgressPercent() {
  const jint percent = m_java->env->CallIntMethod(m_java->publisher, m_java->getUploadProgressPercent);
  // If Java threw, the number just received means nothing, so the check comes before it is
  // returned.
  m_java->common->CheckJavaException();
  return static_cast<int>(percent);
}

QVString QVVideoPublisherYt::GetUploadedViewURL() {
  QVVideoPublisherYtJava& j = *m_java;
  return j.common->CallStringGetter(j.publisher, j.getUploadedViewURL, "GetUploadedViewURL()");
}
