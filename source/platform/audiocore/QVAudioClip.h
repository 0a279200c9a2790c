// A clip that holds its frames in memory: what imports give, the editing audio's master
// clip and every cut stretch. Edited through QVAudioEditableClip; it also computes the
// waveform thumbnail shown under the timeline.
#pragma once

#include "QVAudioClipBase.h"
#include "QVAudioCoreExport.h"

#include <cstdint>
#include <vector>

class QVAudioController;

class QVAUDIOCORE_EXPORT QVAudioClip : public QVAudioClipBase {
 public:
  // Frames per byte of the thumbnail: one peak value per 10 ms.
  static constexpr int kThumbnailFramesPerByte = 441;

  QVAudioClip() = default;
  explicit QVAudioClip(std::vector<int16_t> interleavedStereo);
  ~QVAudioClip() override;

  int64_t GetFrameCount() const override;
  void ReadFrames(int64_t first, int64_t count, int16_t* out) const override;

  // Computes the thumbnail: per 441 frames the largest magnitude of either channel,
  // scaled to 0..255.
  void LoadThumbnail();
  // A copy of the thumbnail in a buffer from malloc (the receiver frees it with free) and
  // its length in bytes; null and 0 before LoadThumbnail or for an empty clip.
  void GetAudioThumbnail(void** buffer, int* count) const;

 private:
  friend class QVAudioEditableClip;
  friend class QVAudioController;

  std::vector<int16_t> m_samples;
  std::vector<uint8_t> m_thumbnail;
  QVAudioController* m_owner = nullptr;  // set for clips made by GetNewClip
};
