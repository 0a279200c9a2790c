// Durations and recorded mouse data of media files, read through the generic video decoder.
#include "tenareccore/model/utils/QVTNUtils.h"
#include "tenareccore/model/values/QVTNOutsideValues.h"

#include "tenareccore/base/QVMouseCoordinateHolder.h"

#include "QVGenericVideoDecoder.h"
#include "QVLogger.h"

#include "IQVAudioDecoderData.h"
#include "IQVVideoDecoderData.h"

#include "QVRDMP4CtrlKeyData.h"
#include "QVRDMP4MouseData.h"

#include <algorithm>
#include <map>

namespace {

constexpr auto kDecoderMode = static_cast<IQVMediaDecoder::QVMediaDecoderMode>(2);

}  // namespace

int QVTNUtils::GetVideoDurationMS(const QVString& root, const QVString& file,
                                  QVVideoResourceTypeEnum type) {
  QVGenericVideoDecoder decoder(root, file, type, IQVMediaDecoder::kQVVideoFourCC24Bit,
                                kDecoderMode);
  IQVVideoDecoderData video;
  IQVAudioDecoderData audio;
  decoder.GetVideoDetails(&video, &audio);
  double seconds = video.m_durationSec;
  // A separate sound file whose length the decoder does not report (negative) cannot
  // shorten the video.
  const bool audioCounts =
      (audio.m_hasAudio || !audio.m_audioFilePath.IsEmpty()) && audio.m_durationSec >= 0.0;
  if (audioCounts) seconds = std::min(seconds, audio.m_durationSec);
  return static_cast<int>(seconds * 1000.0);
}

QVUINTSize QVTNUtils::GetVideoSize(const QVString& root, const QVString& file,
                                   QVVideoResourceTypeEnum type) {
  QVGenericVideoDecoder decoder(root, file, type, IQVMediaDecoder::kQVVideoFourCC24Bit,
                                kDecoderMode);
  IQVVideoDecoderData video;
  IQVAudioDecoderData audio;
  decoder.GetVideoDetails(&video, &audio);
  if (video.m_width <= 0 || video.m_height <= 0) return QVUINTSize(0, 0);
  return QVUINTSize(static_cast<unsigned>(video.m_width), static_cast<unsigned>(video.m_height));
}

void QVTNUtils::GetVideoMouseData(const QVString& root, const QVString& file,
                                  QVVideoResourceTypeEnum type, QVMouseCoordinateHolder& holder) {
  QVGenericVideoDecoder decoder(root, file, type, IQVMediaDecoder::kQVVideoFourCC24Bit,
                                kDecoderMode);
  std::map<int32_t, QVRDMP4MousePointerData*> cursors;
  std::map<uint64_t, QVRDMP4MouseData> positions;
  // A time past the longest talk (a mouse file damaged, or a clock gone wrong) would make an
  // annotation the project's file cannot hold, and the project would not open again: such a
  // sample is left out, the log says which.
  const auto inTalk = [](const char* name, uint64_t time) {
    const QVTNOutsideValue& row = QVTNRowToRead("SubRecordingVideo.mousedata", name);
    if (time <= static_cast<uint64_t>(row.high)) return true;
    QV_LOG("GetVideoMouseData: %s %llu (100 ns) is past the longest talk; left out", name,
           static_cast<unsigned long long>(time));
    return false;
  };
  if (decoder.GetMousePointerData(&cursors, &positions) == kQVErrSuccess) {
    QVTNRowToRead("SubRecordingVideo.mousedata", "mouse_state@x");
    QVTNRowToRead("SubRecordingVideo.mousedata", "mouse_state@y");
    for (const auto& [time, position] : positions) {
      if (!inTalk("mouse_state@time", time)) continue;
      std::vector<QVMouseSample>& samples = holder.m_mouseSamples;
      if (!samples.empty() && time <= samples.back().time) continue;
      samples.push_back({static_cast<double>(position.m_x), static_cast<double>(position.m_y),
                         time, static_cast<uint64_t>(samples.size())});
    }
  }
  std::map<uint64_t, QVRDMP4CtrlKeyData> keys;
  if (decoder.GetCtrlKeyData(&keys) == kQVErrSuccess) {
    QVTNRowToRead("SubRecordingVideo.mousedata", "ctrl_key@pressed");
    for (const auto& [time, key] : keys) {
      if (inTalk("ctrl_key@time", time)) holder.AddCtrlKeySample(key.m_pressed, time);
    }
  }
}
