#include "QVVideoPublisherTw.h"

#include "QVTNException.h"

struct QVVideoPublisherTwJava {};

QVVideoPublisherTw::QVVideoPublisherTw(const QVString&, const QVString&) {
  QVTN_THROW("kQVSSErrorInsufficientHeap");
}
QVVideoPublisherTw::~QVVideoPublisherTw() = default;
void QVVideoPublisherTw::GetAuthorizationURLAsynch() {}
void QVVideoPublisherTw::SetAccessPinAsynch(const QVString&) {}
void QVVideoPublisherTw::UpdateStatusAsynch(const QVString&) {}
QVString QVVideoPublisherTw::GetState() { return QVString(); }
QVString QVVideoPublisherTw::GetError() { return QVString(); }
QVString QVVideoPublisherTw::GetAuthorizationURL() { return QVString(); }
QVString QVVideoPublisherTw::GetScreenName() { return QVString(); }
