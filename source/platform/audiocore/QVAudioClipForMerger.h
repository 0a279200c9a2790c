// One piece of a merged stream: a clip placed at a frame of the stream, with a gain.
#pragma once

#include "QVAudioCoreExport.h"

#include <cstdint>
#include <memory>

class QVAudioClipBase;

class QVAUDIOCORE_EXPORT QVAudioClipForMerger {
 public:
  // `positionFrame`: the 0-based frame of the stream where the clip's first frame plays.
  QVAudioClipForMerger(std::shared_ptr<const QVAudioClipBase> clip, int64_t positionFrame,
                       float gain);
  ~QVAudioClipForMerger();

  const QVAudioClipBase* GetClip() const { return m_clip.get(); }
  int64_t GetPosition() const { return m_position; }
  float GetGain() const { return m_gain; }
  int64_t GetEnd() const;  // the stream frame after the clip's last

 private:
  std::shared_ptr<const QVAudioClipBase> m_clip;
  int64_t m_position;
  float m_gain;
};
