// The mix of several placed clips: each frame is the sum of the pieces that cover it,
// with their gains, saturated to 16 bits; silence where no piece plays. The stream ends
// where the last piece ends.
#pragma once

#include "QVAudioClipBase.h"
#include "QVAudioCoreExport.h"

#include <cstdint>
#include <memory>
#include <vector>

class QVAudioClipForMerger;
class QVAudioController;

class QVAUDIOCORE_EXPORT QVMultiAudioClipMergedStream : public QVAudioClipBase {
 public:
  using Pieces = std::vector<std::shared_ptr<const QVAudioClipForMerger>>;

  // `outputChannels` 0 keeps the clips' two channels (the only output there is).
  QVMultiAudioClipMergedStream(QVAudioController& controller, Pieces pieces,
                               int outputChannels);
  ~QVMultiAudioClipMergedStream() override;

  int64_t GetFrameCount() const override { return m_frameCount; }
  void ReadFrames(int64_t first, int64_t count, int16_t* out) const override;
  const Pieces& GetPieces() const { return m_pieces; }

 private:
  Pieces m_pieces;
  int64_t m_frameCount = 0;
};
