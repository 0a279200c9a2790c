// Hands a sample that a sampler has just made to its target and drops the sampler's
// reference. A sample (or its buffer) that could not be allocated gives 37; the target's
// own result is ignored, as the samplers' callers go on regardless.
#pragma once

#include "QVErrorCodeEnum.h"

class IQVMediaSample;
class IQVPushSampleTarget;

namespace qvmedia_detail {

QVErrorCodeEnum PushNewSample(IQVPushSampleTarget& target, IQVMediaSample* sample);

}  // namespace qvmedia_detail
