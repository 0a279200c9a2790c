// The editor of a clip. Positions are 1-based frames of the edited clip: an insertion at
// position p puts the new frames before the clip's frame p, so p = frame count + 1
// appends. The edited clip must outlive the editor. Edits move stretches, not samples:
// silence is a length, inserted frames of another clip share its sources.
#pragma once

#include "QVAudioCoreExport.h"

#include <cstdint>

class QVAudioClip;
class QVAudioClipBase;

class QVAUDIOCORE_EXPORT QVAudioEditableClip {
 public:
  explicit QVAudioEditableClip(QVAudioClip* clip);
  ~QVAudioEditableClip();
  QVAudioEditableClip(const QVAudioEditableClip&) = delete;
  QVAudioEditableClip& operator=(const QVAudioEditableClip&) = delete;

  // Inserts frames [fromFrame, toFrame) of `source` (0-based, clipped to the source) at
  // `position`: the number of frames inserted, or -1 when the position lies outside
  // 1..count + 1 or toFrame < fromFrame.
  int64_t InsertAt(int64_t position, const QVAudioClipBase& source, int64_t fromFrame,
                   int64_t toFrame);
  // Inserts `frames` silent frames at `position`; false for a position outside
  // 1..count + 1 or a negative count.
  bool InsertSilenceAt(int64_t position, int64_t frames);
  // Deletes positions first..last, both included; false when they do not lie in the clip.
  bool DeleteFrames(int64_t first, int64_t last);

 private:
  bool IsInsertPosition(int64_t position) const;

  QVAudioClip* m_clip;
};
