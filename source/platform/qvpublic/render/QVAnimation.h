// A transform that moves through keyframes: before the first keyframe it stands at the
// first, between two it moves along the interpolator's curve, from the last on it stands
// at the last. Keyframes are kept ordered by time; one at a time already held is ignored.
#pragma once

#include "QVKeyframe.h"
#include "QVPublicExport.h"
#include "QVTransform.h"

#include <cstddef>
#include <map>

class QVPUBLIC_EXPORT QVAnimation {
 public:
  // False (and nothing changes) when a keyframe at that time is held already.
  bool AddKeyframe(const QVKeyframe& keyframe);
  size_t GetKeyframeCount() const { return m_keyframes.size(); }
  // The default transform when there is no keyframe.
  QVTransform GetTransform(int timeMS) const;

 private:
  std::map<int, QVTransform> m_keyframes;
};
