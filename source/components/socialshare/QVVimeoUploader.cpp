#include "QVVimeoUploader.h"

#include "QVTNException.h"

class QVVimeoUploaderImpl {};

QVVimeoUploader::QVVimeoUploader(IQVVimeoUploaderCallback* callback, IQVCustomExceptionHandler*,
                                 const bool*, const QVPath&, const QVString&, const QVString&,
                                 const bool*)
    : m_callback(callback) {}

QVVimeoUploader::~QVVimeoUploader() = default;

void QVVimeoUploader::Authorize() { QVTN_THROW("kQVTNNotImplemented"); }
void QVVimeoUploader::SetVerifier(const QVString&) { QVTN_THROW("kQVTNNotImplemented"); }
void QVVimeoUploader::Upload(const QVString&, const QVString&, bool, const std::vector<QVString>&) {
  QVTN_THROW("kQVTNNotImplemented");
}
void QVVimeoUploader::CancelUpload() {}
void QVVimeoUploader::Logout() { QVTN_THROW("kQVTNNotImplemented"); }
