// Turns the strokes drawn with the control key held during a recording into the project's
// annotations. Stateless; the recording controller runs it once per finished recording.
#pragma once

#include "TenarecCoreExport.h"

#include <cstdint>

class IQVTNContext;
class QVMouseCoordinateHolder;

class TENARECCORE_EXPORT QVTNAnnotationGenerator {
 public:
  // Adds one annotation per accepted stroke of `holder` to the context's annotation
  // manager. `recordingAtMS` is where the recording starts on the timeline and
  // `recordingLengthMS` its length: for the project's first recording the list is
  // replaced, for a later one the existing annotations make room for it first.
  static void GenerateAnnotations(int recordingAtMS, unsigned recordingLengthMS,
                                  const QVMouseCoordinateHolder& holder, IQVTNContext& context);

  // How straight the stroke first to last is: the correlation of its samples' x and y
  // (in [-1, 1]; 0 for fewer than three samples or `last` past the end; not a number when
  // all samples are one point), also measured in axes turned by 45 degrees so that
  // horizontal and vertical strokes count. Sets `negativeSlope` when y falls as x grows
  // and `leftToRight` when the stroke mostly moves right; both false when it returns 0
  // early.
  static double GetStrokeLineCorrelation(const QVMouseCoordinateHolder& holder, uint64_t first,
                                         uint64_t last, bool& negativeSlope, bool& leftToRight);
};
