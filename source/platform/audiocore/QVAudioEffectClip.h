// A clip seen through an effect: a linear fade in or fade out over a stretch of it.
#pragma once

#include "QVAudioClipBase.h"
#include "QVAudioCoreExport.h"

#include <cstdint>
#include <memory>

enum QVAudioEffectEnum : int {
  kQVAudioEffectFadeIn = 2,
  kQVAudioEffectFadeOut = 3,
  kQVAudioEffectNone = 4,
};

class QVAUDIOCORE_EXPORT QVAudioEffectClip : public QVAudioClipBase {
 public:
  // The effect covers frames [effectStart, effectEnd) of the source; -1 as the end means
  // the source's end. Outside that stretch the source plays unchanged.
  QVAudioEffectClip(std::shared_ptr<const QVAudioClipBase> source, QVAudioEffectEnum effect,
                    int64_t effectStart, int64_t effectEnd);
  ~QVAudioEffectClip() override;

  int64_t GetFrameCount() const override;
  void ReadFrames(int64_t first, int64_t count, int16_t* out) const override;
  QVAudioEffectEnum GetEffect() const { return m_effect; }

 private:
  std::shared_ptr<const QVAudioClipBase> m_source;
  QVAudioEffectEnum m_effect;
  int64_t m_effectStart;
  int64_t m_effectEnd;
};
