#include "QVSSCommonJNI.h"

#include "QVTNException.h"

QVSSCommonJNI::QVSSCommonJNI(JNIEnv* env) : m_env(env) {}
QVSSCommonJNI::~QVSSCommonJNI() = default;
void QVSSCommonJNI::CheckJavaException() {}
QVString QVSSCommonJNI::GetEnumName(jobject) { QVTN_THROW("kQVErrorInternal"); }
jstring QVSSCommonJNI::NewJavaString(const QVString&) { QVTN_THROW("kQVErrorInternal"); }
jobjectArray QVSSCommonJNI::NewJavaStringArray(const std::vector<QVString>&) {
  QVTN_THROW("kQVErrorInternal");
}
QVString QVSSCommonJNI::MapJavaErrorCode(const QVString&) { return QVString("kQVErrorInternal"); }
