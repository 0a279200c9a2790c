// A clip of the audio library: what imports give, the editing audio's master clip and
// every cut stretch. Edited through QVAudioEditableClip; it also computes the waveform
// thumbnail shown under the timeline.
//
// A clip is a row of stretches: silence, held as its length alone, or frames of a source
// (samples in memory, or a WAV file's samples read from the file as they are asked for).
// Edits and cut copies rearrange stretches and share the sources, so what a clip takes
// in memory follows the sound its sources really hold, however long it says it is.
#pragma once

#include "QVAudioClipBase.h"
#include "QVAudioCoreExport.h"

#include <cstdint>
#include <memory>
#include <vector>

class QVAudioController;
class QVAudioFrameSource;

class QVAUDIOCORE_EXPORT QVAudioClip : public QVAudioClipBase {
 public:
  // Frames per byte of the thumbnail: one peak value per 10 ms.
  static constexpr int kThumbnailFramesPerByte = 441;

  QVAudioClip();
  explicit QVAudioClip(std::vector<int16_t> interleavedStereo);
  // All frames of the source (the library's importers make these).
  explicit QVAudioClip(std::shared_ptr<const QVAudioFrameSource> source);
  ~QVAudioClip() override;

  int64_t GetFrameCount() const override { return m_frameCount; }
  void ReadFrames(int64_t first, int64_t count, int16_t* out) const override;

  // Computes the thumbnail: per 441 frames the largest magnitude of either channel,
  // scaled to 0..255. Silent stretches are skipped, not read.
  void LoadThumbnail();
  // A copy of the thumbnail in a buffer from malloc (the receiver frees it with free) and
  // its length in bytes; null and 0 before LoadThumbnail or for an empty clip.
  void GetAudioThumbnail(void** buffer, int* count) const;

 private:
  friend class QVAudioEditableClip;
  friend class QVAudioController;

  struct Stretch {
    std::shared_ptr<const QVAudioFrameSource> source;  // null: silence
    int64_t sourceFirst = 0;                            // the source's frame it starts at
    int64_t frames = 0;
  };
  // Thumbnail bytes from block `firstBlock` on; the blocks between runs lie in silence
  // and are 0.
  struct ThumbnailRun {
    int64_t firstBlock = 0;
    std::vector<uint8_t> bytes;
  };

  // The stretches covering frames [first, first + count) of this clip, cut to them.
  std::vector<Stretch> StretchesIn(int64_t first, int64_t count) const;
  // Replaces stretches: frames [first, first + removed) give way to `inserted`.
  void Splice(int64_t first, int64_t removed, std::vector<Stretch> inserted);
  // The index of the stretch holding frame `frame` (0 <= frame < count).
  size_t StretchAt(int64_t frame) const;

  std::vector<Stretch> m_stretches;
  std::vector<int64_t> m_starts;  // the clip frame each stretch starts at
  int64_t m_frameCount = 0;
  std::vector<ThumbnailRun> m_thumbnail;
  int64_t m_thumbnailBlocks = 0;
  QVAudioController* m_owner = nullptr;  // set for clips made by GetNewClip
};
