#include "tenareccore/model/timeline/QVTNTalkTime.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"

#include <cstdint>
#include <limits>

namespace {

using T = QVTNValueType;
using F = QVTNBoundFrom;
using R = QVTNOutsideRule;

constexpr char kMouseData[] = "SubRecordingVideo.mousedata";
// The file's times are 100 ns ticks of its recording.
constexpr int64_t kLongestTalkTicks = int64_t{kQVTNLongestTalkMS} * 10000;
constexpr int64_t kIntLow = std::numeric_limits<int32_t>::min();
constexpr int64_t kIntHigh = std::numeric_limits<int32_t>::max();

std::vector<QVTNOutsideValue> MakeRows() {
  return {
      // The mouse data beside a recording's video, read when the recording ends to find the
      // strokes drawn with the control key held.
      {kMouseData, "mouse_state@time", T::kWholeNumber, F::kFixed, 0, kLongestTalkTicks,
       R::kLineLeftOut,
       "a mouse position's time in 100 ns ticks of the recording (past the longest talk: "
       "the position is left out, and a stroke starting past the recording's end makes no "
       "annotation)"},
      {kMouseData, "mouse_state@x", T::kWholeNumber, F::kFixed, kIntLow, kIntHigh, R::kTaken,
       "the pointer's left on the screen in pixels (negative on a screen left of the first)"},
      {kMouseData, "mouse_state@y", T::kWholeNumber, F::kFixed, kIntLow, kIntHigh, R::kTaken,
       "the pointer's top on the screen in pixels"},
      {kMouseData, "ctrl_key@time", T::kWholeNumber, F::kFixed, 0, kLongestTalkTicks,
       R::kLineLeftOut,
       "a control-key state's time in 100 ns ticks of the recording (past the longest talk: "
       "left out)"},
      {kMouseData, "ctrl_key@pressed", T::kWholeNumber, F::kFixed, -32768, 32767, R::kTaken,
       "whether the control key is held (not 0: held)"},
      // A decoder's caches of one media's tables, binary despite their names. The media
      // decoder sits below this inventory's library and checks them itself
      // (QVMediaDecoder::ReadKeyFramesFromKeyFramesFile, ReadFrameTimeStampsFromFile): a
      // cache that is not what a scan of its media writes is made again from the media.
      {"KeyFrameNumbers.txt", "key_frame@number", T::kWholeNumber, F::kFixed, 0, kIntHigh,
       R::kRebuilt,
       "a key frame's number, 32 bits: from 0, ascending, below the media's frame count, one "
       "for each key frame time"},
      {"KeyFrameTimeStamps.txt", "key_frame@time", T::kWholeNumber, F::kFixed, 0,
       std::numeric_limits<int64_t>::max(), R::kRebuilt,
       "a key frame's time in 100 ns ticks, 64 bits: ascending, one for each key frame "
       "number"},
      {"FrameTimeStamps.txt", "frame@time", T::kWholeNumber, F::kFixed, 0,
       std::numeric_limits<int64_t>::max(), R::kRebuilt,
       "a frame's time in 100 ns ticks, 64 bits, of a media whose frames are unevenly spaced: "
       "ascending, no more than the media's frames"},
  };
}

}  // namespace

const std::vector<QVTNOutsideValue>& QVTNMediaFileValues() {
  static const std::vector<QVTNOutsideValue> rows = MakeRows();
  return rows;
}
