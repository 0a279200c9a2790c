// The native side of the Java publisher that shares a video on YouTube: one Java
// PublishToYoutube object whose ...Asynch operations run inside Java while the caller polls
// its state and error. Made, used and deleted on the user-interface thread.
#pragma once

#include "TenarecUICoreExport.h"

#include "QVString.h"

#include <memory>
#include <vector>

struct QVVideoPublisherYtJava;

class TENARECUICORE_EXPORT QVVideoPublisherYt {
 public:
  // Throws "kQVSSErrorInsufficientHeap" when no Java virtual machine can be had, a
  // mapped key when Java fails.
  QVVideoPublisherYt(const QVString& appName, const QVString& appVersion);
  virtual ~QVVideoPublisherYt();
  QVVideoPublisherYt(const QVVideoPublisherYt&) = delete;
  QVVideoPublisherYt& operator=(const QVVideoPublisherYt&) = delete;

  void DownloadCategoriesAsynch();
  void AuthenticateAsynch(const QVString& userID, const QVString& userPassword);
  void UploadAsynch(const QVString& videoPath, bool isPrivate, int value, const QVString& title,
                    const QVString& description, const QVString& category,
                    const std::vector<QVString>& tags);
  void CancelAsynchOperation();
  // Names of the Java enums: the state ("UPLOAD_COMPLETE", ...) and the last operation's
  // error ("NO_ERROR" for none).
  QVString GetState();
  QVString GetAsynchError();
  // Appends the downloaded categories to `categories`.
  void GetCategories(std::vector<QVString>& categories);
  int GetUploadProgressPercent();
  QVString GetUploadedViewURL();

 private:
  std::unique_ptr<QVVideoPublisherYtJava> m_java;
};
