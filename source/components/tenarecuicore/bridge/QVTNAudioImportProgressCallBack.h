// The progress callback of the editing audio's import: reports exactly as its base does and
// keeps the UI event handler that made it (not owned; the handler deletes it with itself).
#pragma once

#include "QVTNGeneralProgressCallBack.h"
#include "TenarecUICoreExport.h"

class QVTNUIEventHandler;

class TENARECUICORE_EXPORT QVTNAudioImportProgressCallBack : public QVTNGeneralProgressCallBack {
 public:
  explicit QVTNAudioImportProgressCallBack(QVTNUIEventHandler* eventHandler)
      : m_eventHandler(eventHandler) {}
  ~QVTNAudioImportProgressCallBack() override;

 private:
  // The handler it reports for; progress goes through the base, as the handler wants it.
  [[maybe_unused]] QVTNUIEventHandler* m_eventHandler;
};
