// The native side of the Java publisher that posts a status on Twitter: one Java
// PublishToTwitter object whose ...Asynch operations run inside Java while the caller polls
// its state and error. Made, used and deleted on the user-interface thread.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVString.h"

#include <memory>

struct QVVideoPublisherTwJava;

class TENARECUICORE_EXPORT QVVideoPublisherTw {
 public:
  // Throws "kQVSSErrorInsufficientHeap" when no Java virtual machine can be had, a
  // mapped key when Java fails.
  QVVideoPublisherTw(const QVString& appName, const QVString& appVersion);
  virtual ~QVVideoPublisherTw();
  QVVideoPublisherTw(const QVVideoPublisherTw&) = delete;
  QVVideoPublisherTw& operator=(const QVVideoPublisherTw&) = delete;

  void GetAuthorizationURLAsynch();
  void SetAccessPinAsynch(const QVString& aPin);
  void UpdateStatusAsynch(const QVString& aStatus);
  // Names of the Java enums: the state and the last operation's error ("NO_ERROR" for none).
  QVString GetState();
  QVString GetError();
  QVString GetAuthorizationURL();
  QVString GetScreenName();

 private:
  std::unique_ptr<QVVideoPublisherTwJava> m_java;
};
