// Base of the audio library's importers: a file in, a clip of the controller out.
#pragma once

#include "QVAudioCoreExport.h"

class IQVGeneralProgressCallBack;
class QVString;

class QVAUDIOCORE_EXPORT QVAudioImporter {
 public:
  virtual ~QVAudioImporter();

  // Reported to while importing: the percentage read, and asked whether to stop. Not owned;
  // null for none.
  void SetProgressCallBack(IQVGeneralProgressCallBack* callback) { m_progress = callback; }
  IQVGeneralProgressCallBack* GetProgressCallBack() const { return m_progress; }

  // Imports the file into a new clip of the controller at `sampleRate` (the clips' rate,
  // 44100): the clip's id, or -1 when the file cannot be imported or the import was
  // cancelled.
  virtual int Import(const QVString& file, int sampleRate) = 0;

 protected:
  IQVGeneralProgressCallBack* m_progress = nullptr;
};
