/*
 * Pushes a new sample on and releases it once, whether or not it had a buffer.
 */
#include "QVSamplePush.h"

#include "IQVMediaSample.h"
#include "IQVPushSampleTarget.h"

namespace qvmedia_detail {

QVErrorCodeEnum PushNewSample(IQVPushSampleTarget& target, IQVMediaSample* sample) {
  if (sample == nullptr) {
    return kQVErrNoRoom;
  }
  if (sample->GetSampleBuffer() == nullptr) {
    sample->Release();
    return kQVErrNoRoom;
  }
  target.PushSample(sample);
  // Released only after the push, which still uses it.
  sample->Release();
  return kQVErrSuccess;
}

}  // namespace qvmedia_detail
