// The audio library's controller: the object importers and clips are made over. It holds
// nothing yet; clips, editing and playback come with the editing audio player.
#pragma once

#include "QVAudioCoreExport.h"

class QVAUDIOCORE_EXPORT QVAudioController {
 public:
  QVAudioController();
  ~QVAudioController();
  QVAudioController(const QVAudioController&) = delete;
  QVAudioController& operator=(const QVAudioController&) = delete;
};
