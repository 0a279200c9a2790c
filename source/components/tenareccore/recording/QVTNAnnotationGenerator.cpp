#include "tenareccore/recording/QVTNAnnotationGenerator.h"

#include "tenareccore/IQVTNContext.h"
#include "tenareccore/base/QVMouseCoordinateHolder.h"
#include "tenareccore/model/records/QVTNAnnotationParams.h"
#include "tenareccore/model/records/QVTNBrandingInfo.h"

#include "QVRect.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace {

// Coordinates, sizes and correlations within this distance count as equal.
const double kEpsilon = 0.00001;

// The stroke is drawn from left to right when its x mostly grows: one vote per step,
// settled once either side leads by more than five.
bool IsLeftToRight(const std::vector<QVMouseSample>& samples, size_t first, size_t last) {
  int counter = samples[first + 1].x > samples[first].x + kEpsilon ? 1 : -1;
  for (size_t i = first + 1; i < last; ++i) {
    if (counter > 5 || counter < -5) break;
    counter += samples[i + 1].x > samples[i].x + kEpsilon ? 1 : -1;
  }
  return counter > 0;
}

// Control-key runs as {first sample index, last sample index}, in time order.
std::map<size_t, size_t> CtrlKeyRuns(const std::vector<QVCtrlKeySample>& keys) {
  std::map<size_t, size_t> runs;
  bool inRun = false;
  size_t start = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    const bool held = keys[i].state != 0;
    if (held && !inRun) start = i;
    if (!held && inRun) runs[start] = i - 1;
    inRun = held;
  }
  if (inRun) runs[start] = keys.size() - 1;
  return runs;
}

}  // namespace

double QVTNAnnotationGenerator::GetStrokeLineCorrelation(const QVMouseCoordinateHolder& holder,
                                                         uint64_t first, uint64_t last,
                                                         bool& negativeSlope, bool& leftToRight) {
  negativeSlope = false;
  leftToRight = false;
  const std::vector<QVMouseSample>& samples = holder.m_mouseSamples;
  if (last <= first + 1 || last >= samples.size()) return 0.0;

  const float weight = 1.0f / static_cast<float>(last - first + 1);
  double mx = 0.0;
  double my = 0.0;
  for (size_t i = first; i <= last; ++i) {
    mx += samples[i].x * weight;
    my += samples[i].y * weight;
  }
  const double halfRoot2 = std::sqrt(2.0) / 2.0;
  const double mu = (mx - my) * halfRoot2;
  const double mv = (mx + my) * halfRoot2;
  double sxx = 0.0, syy = 0.0, sxy = 0.0, suu = 0.0, svv = 0.0, suv = 0.0;
  for (size_t i = first; i <= last; ++i) {
    const double dx = samples[i].x - mx;
    const double dy = samples[i].y - my;
    const double du = (samples[i].x - samples[i].y) * halfRoot2 - mu;
    const double dv = (samples[i].x + samples[i].y) * halfRoot2 - mv;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
    suu += du * du;
    svv += dv * dv;
    suv += du * dv;
  }
  // A horizontal or vertical stroke leaves c1 not a number (0/0), a stroke on a 45-degree
  // diagonal c2; the other measure then decides.
  const double c1 = sxy / std::sqrt(sxx * syy);
  const double c2 = suv / std::sqrt(suu * svv);

  negativeSlope = c1 < 0.0;
  leftToRight = IsLeftToRight(samples, first, last);
  if (std::isnan(c2) || std::fabs(c1) > std::fabs(c2)) return c1;
  return c2;
}

void QVTNAnnotationGenerator::GenerateAnnotations(int recordingAtMS, unsigned recordingLengthMS,
                                                  const QVMouseCoordinateHolder& holder,
                                                  IQVTNContext& context) {
  const QVTNAnnotationParams& params = context.GetAnnotationParams();
  // Every size limit is a share of the presentation's width, the height ones too.
  const double width = context.GetPresentationVideoSize().width;
  const double maxW = width * params.m_maxWidthPercentage / 100.0;
  const double maxH = width * params.m_maxHeightPercentage / 100.0;
  const double minW = width * params.m_minWidthPercentage / 100.0;
  const double minH = width * params.m_minHeightPercentage / 100.0;
  const double lineThreshold = 1.0 - params.m_lineCorrelationTolerancePercentage / 100.0;
  const bool linesOn = context.IsLineAnnotationEnabled();

  QVTNAnnotationManager& manager = context.GetAnnotationManager();
  const bool firstRecording = context.GetSubRecordingCount() == 1;
  int64_t offsetNS100 = 0;
  uint64_t insertAt = 0;
  if (firstRecording) {
    manager.clear();
  } else {
    // Sample times count from the recording's start; the annotation list counts from the
    // end of the begin branding clip, whether or not that clip is on.
    const int offsetMS =
        recordingAtMS - static_cast<int>(context.GetBrandingInfo().m_beginBrandVideo.m_durationMS);
    insertAt = manager.AdjustTimingsAfterAdditionalRecording(offsetMS, recordingLengthMS);
    offsetNS100 = static_cast<int64_t>(offsetMS) * 10000;
  }

  const std::vector<QVCtrlKeySample>& keys = holder.m_ctrlKeySamples;
  const std::vector<QVMouseSample>& mouse = holder.m_mouseSamples;
  std::map<size_t, size_t> runs = CtrlKeyRuns(keys);
  size_t w = 0;
  while (!runs.empty() && w < mouse.size()) {
    const uint64_t runStart = keys[runs.begin()->first].time;
    const uint64_t runEnd = keys[runs.begin()->second].time;
    runs.erase(runs.begin());

    while (w < mouse.size() && mouse[w].time < runStart) ++w;
    if (w == mouse.size()) break;
    const size_t first = w;
    size_t last = first;
    while (last + 1 < mouse.size() && mouse[last + 1].time <= runEnd) ++last;
    w = mouse[first].time > runEnd ? first : last + 1;

    // Two samples make no shape, so such a stroke keeps the empty box.
    QVRect rect(0, 0, 0, 0);
    if (last > first + 1) holder.GetBoundingRect(first, last, rect);
    const double rectW = rect.Width();
    const double rectH = rect.Height();

    bool negativeSlope = false;
    bool leftToRight = false;
    const double correlation =
        linesOn ? GetStrokeLineCorrelation(holder, first, last, negativeSlope, leftToRight) : 0.0;

    QVTNAnnotationDirection direction;
    if (std::fabs(correlation) > lineThreshold + kEpsilon) {
      if (leftToRight) {
        direction = negativeSlope ? kQVTNAnnotationLine2 : kQVTNAnnotationLine3;
      } else {
        direction = negativeSlope ? kQVTNAnnotationLine4 : kQVTNAnnotationLine5;
      }
      // A line is thin across its run, so it fails only when both sides are out of range.
      const bool tooSmall = rectW < minW - kEpsilon && rectH < minH - kEpsilon;
      const bool tooLarge = rectW > maxW + kEpsilon && rectH > maxH + kEpsilon;
      if (tooSmall || tooLarge) continue;
    } else {
      direction = last > first + 1
                      ? static_cast<QVTNAnnotationDirection>(holder.IsClockwiseStroke(first, last))
                      : kQVTNAnnotationAntiClockwise;
      if (rectW < minW - kEpsilon || rectW > maxW + kEpsilon || rectH < minH - kEpsilon ||
          rectH > maxH + kEpsilon) {
        continue;
      }
    }

    const uint64_t start = mouse[first].time;
    // A stroke that starts past the recording's end (a mouse file's time its video never
    // reached) would show over the next recording, or past the talk: it makes none.
    if (start >= uint64_t{recordingLengthMS} * 10000) continue;
    uint64_t duration = mouse[last].time - start;
    if (duration < params.m_minDuration) duration = params.m_minDuration;
    // Annotations never overlap: a run that starts while this one shows makes none.
    while (!runs.empty() && keys[runs.begin()->first].time < start + duration) {
      runs.erase(runs.begin());
    }

    if (firstRecording) {
      manager.push_back(QVTNAnnotation(rect, start, duration, direction));
      continue;
    }
    const QVTNAnnotation annotation(rect, start + static_cast<uint64_t>(offsetNS100), duration,
                                    direction);
    if (manager.GetAnnotationList().size() > insertAt) {
      manager.insert(insertAt, annotation);
    } else {
      manager.push_back(annotation);
    }
    ++insertAt;
  }
}
