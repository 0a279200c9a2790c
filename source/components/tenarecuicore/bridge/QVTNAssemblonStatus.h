// The UI event handler's listener of the web-conferencing upload: hands progress and
// failures back to the handler and tells the interface how the upload ended. The handler
// makes one at its first upload and keeps it for its own life.
#pragma once

#include "IQVAssemblonUploadProgressListener.h"
#include "TenarecUICoreExport.h"

class QVTNUIEventHandler;

class TENARECUICORE_EXPORT QVTNAssemblonStatus : public IQVAssemblonUploadProgressListener {
 public:
  explicit QVTNAssemblonStatus(QVTNUIEventHandler& handler) : m_handler(handler) {}
  virtual ~QVTNAssemblonStatus() = default;

  void OnUploadProgress(int percent) override;
  void OnUploadFailed(const QVTNException& exception) override;
  // setAssemblonUploadInfo with the content's address, then its place in the library.
  void OnUploadFinished(const QVString& contentURL, const QVString& contentPath) override;
  // setAssemblonUploadCancelled.
  void OnUploadCancelled() override;

 private:
  QVTNUIEventHandler& m_handler;
};
