#include "QVVideoPublisherYt.h"

#include "QVTNException.h"

struct QVVideoPublisherYtJava {};

QVVideoPublisherYt::QVVideoPublisherYt(const QVString&, const QVString&) {
  QVTN_THROW("kQVSSErrorInsufficientHeap");
}
QVVideoPublisherYt::~QVVideoPublisherYt() = default;
void QVVideoPublisherYt::DownloadCategoriesAsynch() {}
void QVVideoPublisherYt::AuthenticateAsynch(const QVString&, const QVString&) {}
void QVVideoPublisherYt::UploadAsynch(const QVString&, bool, int, const QVString&, const QVString&,
                                      const QVString&, const std::vector<QVString>&) {}
void QVVideoPublisherYt::CancelAsynchOperation() {}
QVString QVVideoPublisherYt::GetState() { return QVString(); }
QVString QVVideoPublisherYt::GetAsynchError() { return QVString(); }
void QVVideoPublisherYt::GetCategories(std::vector<QVString>&) {}
int QVVideoPublisherYt::GetUploadProgressPercent() { return 0; }
QVString QVVideoPublisherYt::GetUploadedViewURL() { return QVString(); }
